// Every read of the Linux terminal, and the one policy for how it ends.
#include "platform/linux/terminal/terminal_read.h"
#include "platform/linux/terminal/terminal_modes.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

// A signal the dialogue acts on: the editor draws again, or takes the user's settings again.
static bool SignalAsksToAct() { return EditorHoldsTerminal() && (RedrawPending() || SettingsPending()); }

TerminalRead ReadTerminal(unsigned char *into, size_t room, TerminalWait wait)
{
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, into, room);
        if (got > 0) return {TERMINAL_BYTES, static_cast<size_t>(got), 0};
        if (got == 0) return {wait == READ_HELD_OPEN ? TERMINAL_NOTHING : TERMINAL_ENDED, 0, 0};
        const int error = errno;
        if (error == EIO) return {TERMINAL_ENDED, 0, 0};
        if (error == EINTR) {
            if (SignalAsksToAct() || (wait == READ_WAITING && TakeContinueOnKernelsLine()))
                return {TERMINAL_NOTHING, 0, 0};
            continue;
        }
        if (error != EAGAIN && error != EWOULDBLOCK) return {TERMINAL_FAILED, 0, error};
        if (wait != READ_WAITING) return {TERMINAL_NOTHING, 0, 0};
        pollfd request = {STDIN_FILENO, POLLIN, 0};
        poll(&request, 1, -1);
    }
}

bool TerminalInputWaiting()
{
    pollfd request = {STDIN_FILENO, POLLIN, 0};
    return poll(&request, 1, 0) > 0 && (request.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

bool WaitForForeground()
{
    while (!InForeground()) {
        char none = 0;
        const ssize_t got = read(STDIN_FILENO, &none, 0);
        if (got < 0 && errno == EIO) return false;
        if (got == 0 && !InForeground()) return true;  // no job control on this terminal
    }
    return true;
}
