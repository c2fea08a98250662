// Key-press test on Linux: is a key waiting on a terminal, even on a line not yet ended?
#include "platform/keypress.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

// Asking the terminal costs several system calls (about 15 microseconds), far more than the board
// calls of a loopback cycle: within this interval the last answer stands. A typed key is seen at
// most this much later, which no one can tell from at once.
static constexpr int64_t CHECK_INTERVAL_NS = 1000000;
static constexpr int64_t NS_PER_SECOND = 1000000000;

enum TerminalKind { INPUT_UNKNOWN, INPUT_TERMINAL, INPUT_REDIRECTED };
static TerminalKind g_input = INPUT_UNKNOWN;  // what standard input is does not change during a run
static int64_t g_lastCheckNs = 0;
static bool g_lastAnswer = false;
static bool g_checkedOnce = false;

// Bytes that stdio already holds are waiting too, though the kernel no longer sees them.
static bool StdioHoldsInput()
{
#if defined(__GLIBC__)
    return stdin->_IO_read_ptr < stdin->_IO_read_end;
#else
    return false;
#endif
}

static const int HELD_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

static bool KernelHoldsInput(int fd)
{
    pollfd request = {fd, POLLIN, 0};
    return poll(&request, 1, 0) > 0 && (request.revents & POLLIN) != 0;
}

static bool AskTerminal(int fd)
{
    // Changing the terminal's settings from a background job would stop the program.
    if (tcgetpgrp(fd) != getpgrp()) return false;

    // A signal while the settings are changed would leave the terminal without line editing:
    // hold those signals until the settings are back, then let them act as usual.
    sigset_t held;
    sigset_t previous;
    sigemptyset(&held);
    for (int sig : HELD_SIGNALS) sigaddset(&held, sig);
    sigprocmask(SIG_BLOCK, &held, &previous);

    bool waiting = false;
    termios saved;
    if (tcgetattr(fd, &saved) == 0) {
        // Only without canonical mode does poll see a line that is not yet ended. TCSANOW keeps
        // the typed key; a flushing change would throw it away.
        termios immediate = saved;
        immediate.c_lflag &= ~static_cast<tcflag_t>(ICANON);
        immediate.c_cc[VMIN] = 0;
        immediate.c_cc[VTIME] = 0;
        if (tcsetattr(fd, TCSANOW, &immediate) == 0) {
            waiting = KernelHoldsInput(fd);
            tcsetattr(fd, TCSANOW, &saved);
        }
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return waiting;
}

static int64_t MonotonicNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * NS_PER_SECOND + now.tv_nsec;
}

bool ConsoleKeyPressWaiting()
{
    const int fd = STDIN_FILENO;
    // Redirected input never holds a key press, as on the Windows console.
    if (g_input == INPUT_UNKNOWN) g_input = isatty(fd) ? INPUT_TERMINAL : INPUT_REDIRECTED;
    if (g_input == INPUT_REDIRECTED) return false;
    if (StdioHoldsInput()) return true;
    const int64_t now = MonotonicNs();
    if (g_checkedOnce && now - g_lastCheckNs < CHECK_INTERVAL_NS) return g_lastAnswer;
    g_lastAnswer = AskTerminal(fd);
    g_lastCheckNs = MonotonicNs();
    g_checkedOnce = true;
    return g_lastAnswer;
}
