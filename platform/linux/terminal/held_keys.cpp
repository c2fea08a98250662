// Keys taken from a Linux terminal ahead of the dialogue's reads: their taking at the key-press
// test, their holding, and their return.
#include "platform/linux/terminal/held_keys.h"
#include "platform/linux/held_input.h"
#include "platform/linux/standard_streams.h"
#include "platform/linux/terminal/terminal_modes.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// A terminal holds at most 4096 bytes of input; this takes all of them at once.
static constexpr size_t HELD_KEYS_SIZE = 4096;
static constexpr unsigned char FIRST_PRINTABLE = 0x20;
static constexpr unsigned char DELETE_KEY = 0x7f;
static constexpr unsigned char CARET_OFFSET = 0x40;  // Ctrl-A (0x01) shows as ^A
static constexpr size_t CARET_FORM_SIZE = 2;

static unsigned char g_keys[HELD_KEYS_SIZE];
static size_t g_count = 0;

bool KeysHeld() { return g_count > 0; }
size_t HeldKeyCount() { return g_count; }
const unsigned char *HeldKeys() { return g_keys; }
void ForgetHeldKeys() { g_count = 0; }

void HoldKeys(const unsigned char *keys, size_t count)
{
    const size_t room = sizeof g_keys - g_count;
    const size_t taken = count < room ? count : room;
    memcpy(g_keys + g_count, keys, taken);
    g_count += taken;
}

bool LineOrEndWaiting()
{
    pollfd request = {STDIN_FILENO, POLLIN, 0};
    return poll(&request, 1, 0) > 0 && (request.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// Reads what the terminal has ready as keys, asking before each read so that nothing waits. An
// end of input found there (a Ctrl-D just typed) stays, after the keys.
static bool HoldReadyInput(bool askFirst)
{
    while (g_count < sizeof g_keys && ConsoleInputReading()) {
        if (askFirst && !LineOrEndWaiting()) break;
        const ssize_t got = read(STDIN_FILENO, g_keys + g_count, sizeof g_keys - g_count);
        if (got > 0)
            g_count += static_cast<size_t>(got);
        else if (got == 0 && askFirst)
            ConsoleInputEndSeen();
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break;  // nothing more now; an error shows again at the dialogue's next read
    }
    return ConsoleInputHeld() || !ConsoleInputReading();
}

bool TakeHandedOverInput()
{
    static unsigned char chunk[HELD_KEYS_SIZE];
    if (!ConsoleInputReading() || !StandardInputIsTerminal() || !LineOrEndWaiting()) return false;
    const size_t room = sizeof g_keys - g_count;
    if (room == 0) return false;
    const ssize_t got = read(STDIN_FILENO, chunk, room);
    if (got == 0) ConsoleInputEndSeen();
    if (got <= 0) return got == 0;
    const size_t count = static_cast<size_t>(got);
    const bool unfinished = chunk[count - 1] != '\n' && !LineOrEndWaiting();
    // Once keys are held, whatever comes after them comes after them, a whole line too.
    if (unfinished || KeysHeld())
        HoldKeys(chunk, count);
    else
        ConsoleInputTakeLine(chunk, count, true);
    if (!unfinished) ConsoleInputNoteLinesRead(chunk, count);
    return true;
}

// Only without canonical mode can an unfinished line be seen. Any change of canonical mode wipes
// the marks of what waits (line ends, Ctrl-D), so the terminal is asked first, right before the
// change would be made, and canonical mode goes off only when nothing but an unfinished line can
// be waiting; all of that is taken.
bool TakeWaitingKeys()
{
    // A background job must not touch the settings of its controlling terminal, nor count the
    // keys typed for the foreground.
    if (!InForeground()) return false;
    // A signal while canonical mode is off would leave the terminal without line editing: every
    // signal that can be held waits until the settings are back, then acts as usual.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);

    termios saved;
    const bool settingsRead = tcgetattr(STDIN_FILENO, &saved) == 0;
    bool waiting = settingsRead && LineOrEndWaiting();
    // What waits is read as the terminal gives it: a line handed over unfinished is then the keys
    // of the next line, shown at its prompt.
    if (waiting) TakeHandedOverInput();
    if (settingsRead && !waiting) {
        if (OpenImmediateInput(saved)) {
            waiting = HoldReadyInput(false);
            CloseImmediateInput(saved);
            // A key typed since the last read is now sealed into a line of its own: it is taken
            // as a key of the unfinished line, as the ones before it were.
            waiting = HoldReadyInput(true) || waiting;
        }
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return waiting;
}

// TIOCSTI needs the controlling terminal (or privilege), and Linux 6.2 and later can refuse it
// altogether (dev.tty.legacy_tiocsti). The same checks decide every push, so the terminal takes
// all of the keys or none.
static size_t ReturnKeysToTerminal(const unsigned char *keys, size_t count)
{
    size_t pushed = 0;
    while (pushed < count && ioctl(STDIN_FILENO, TIOCSTI, &keys[pushed]) == 0) ++pushed;
    return pushed;
}

// A control key in the caret form a terminal echoes it in (^@ for a NUL); others as they are.
static size_t EchoForm(unsigned char key, unsigned char *form)
{
    if (key == '\t' || key == '\n' || (key >= FIRST_PRINTABLE && key != DELETE_KEY)) {
        form[0] = key;
        return 1;
    }
    form[0] = '^';
    form[1] = static_cast<unsigned char>(key ^ CARET_OFFSET);
    return CARET_FORM_SIZE;
}

// Writes the keys after the prompt as the terminal would echo them, so that the line on screen is
// the line that will be read: only where the prompt is on screen and the terminal shows what is
// typed.
static void ShowKeysAtPrompt(const unsigned char *keys, size_t count)
{
    termios settings;
    if (!StandardOutputIsTerminal() || tcgetattr(STDIN_FILENO, &settings) != 0 ||
        (settings.c_lflag & ECHO) == 0)
        return;
    for (size_t i = 0; i < count; ++i) {
        unsigned char form[CARET_FORM_SIZE];
        // What cannot be shown is still read: the screen is all that is lost.
        if (write(STDOUT_FILENO, form, EchoForm(keys[i], form)) < 0) return;
    }
}

void GiveHeldKeysBack()
{
    const size_t returned = ReturnKeysToTerminal(g_keys, g_count);
    if (returned < g_count) {
        ShowKeysAtPrompt(g_keys + returned, g_count - returned);
        ConsoleInputTakeLine(g_keys + returned, g_count - returned, false);
    }
    g_count = 0;
}
