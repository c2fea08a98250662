// Standard input on Linux, read through the program's own buffer. The key-press test can move the
// keys of a terminal's unfinished line into that buffer, so nothing is left in the kernel when
// canonical mode returns: a pending key there would be sealed into a line of its own. When a line
// read begins with such keys, they go back to the terminal, to be shown and edited at the prompt.
#include "platform/console_input.h"
#include "platform/linux/held_input.h"
#include "platform/linux/returned_keys.h"
#include "platform/system_error.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

// A terminal holds at most 4096 bytes of input; the buffer takes all of them at once.
static constexpr size_t HELD_INPUT_SIZE = 4096;
static constexpr int READING = 0;
static constexpr size_t REASON_SIZE = 256;

static unsigned char g_held[HELD_INPUT_SIZE];
static size_t g_start = 0;  // the next byte to hand out
static size_t g_end = 0;    // one past the last byte held
static int g_state = READING;
static SystemError g_error = {0, 0};
static unsigned long g_readCount = 0;
static bool g_heldKeysFromTerminal = false;  // what is held was typed, not yet shown at a prompt

bool ConsoleInputHeld() { return g_start < g_end; }

unsigned long ConsoleInputReadCount() { return g_readCount; }

static void StartOverWhenEmpty()
{
    if (g_start == g_end) g_start = g_end = 0;
}

// Waits for more input. A non-blocking descriptor left by the parent is waited on, not taken for
// an end. False at the end of input or on an error, which then stays.
static bool Fill()
{
    StartOverWhenEmpty();
    while (g_state == READING) {
        ssize_t got = read(STDIN_FILENO, g_held + g_end, sizeof g_held - g_end);
        if (got > 0) {
            g_end += static_cast<size_t>(got);
            return true;
        }
        if (got == 0) {
            g_state = CONSOLE_END_OF_INPUT;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd request = {STDIN_FILENO, POLLIN, 0};
            poll(&request, 1, -1);
        } else if (errno != EINTR) {
            g_error = {errno, 0};
            g_state = CONSOLE_READ_ERROR;
        }
    }
    return false;
}

bool HoldWaitingInput()
{
    StartOverWhenEmpty();
    while (g_end < sizeof g_held) {
        ssize_t got = read(STDIN_FILENO, g_held + g_end, sizeof g_held - g_end);
        if (got > 0)
            g_end += static_cast<size_t>(got);
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break;  // nothing more now; an error shows again at the next blocking read
    }
    g_heldKeysFromTerminal = ConsoleInputHeld();
    return g_heldKeysFromTerminal;
}

// The terminal takes back what it can, in order; what it refuses stays held, shown at the prompt.
static void ReturnHeldKeys()
{
    g_heldKeysFromTerminal = false;
    g_start += ReturnKeysToTerminal(g_held + g_start, g_end - g_start);
    if (ConsoleInputHeld()) ShowKeysAtPrompt(g_held + g_start, g_end - g_start);
}

static int TakeByte()
{
    if (!ConsoleInputHeld() && !Fill()) return g_state;
    return g_held[g_start++];
}

int ConsoleReadByte()
{
    ++g_readCount;
    if (g_heldKeysFromTerminal) ReturnHeldKeys();
    int c = TakeByte();
    // "\r\n" is one line end, as the Windows build's text-mode input makes it.
    if (c != '\r') return c;
    if (!ConsoleInputHeld() && !Fill()) return c;
    if (g_held[g_start] == '\n') return g_held[g_start++];
    return c;
}

const char *ConsoleReadErrorText()
{
    static char text[REASON_SIZE];
    if (g_state != CONSOLE_READ_ERROR) return nullptr;
    SystemErrorText(g_error, "standard input", text, sizeof text);
    return text;
}

void ConsoleInputReset()
{
    g_start = g_end = 0;
    g_state = READING;
    g_error = {0, 0};
    g_heldKeysFromTerminal = false;
}
