// Standard input on Linux, byte by byte. Redirected input is read through the program's own
// buffer (held_input); a terminal's lines as its one choice for each line gives them
// (terminal_line): the editor's, or the kernel's own line's through the terminal's key buffer.
#include "platform/console_input.h"
#include "platform/console_input_read_error.h"
#include "platform/input_start.h"
#include "platform/linux/held_input.h"
#include "platform/linux/standard_streams.h"
#include "platform/linux/terminal/key_queue.h"
#include "platform/linux/terminal/terminal_line.h"
#include "platform/linux/terminal/terminal_session.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

static constexpr int READING = 0;

static int g_state = READING;
static bool g_startChecked = false;  // how redirected input begins was looked at

static void EndWithError(int error)
{
    NoteConsoleReadError({error, 0});
    g_state = CONSOLE_READ_ERROR;
}

static bool Fill();

// Redirected input's first bytes: a UTF-8 byte order mark goes, a UTF-16 one is refused.
static void CheckInputStart()
{
    g_startChecked = true;
    if (StandardInputIsTerminal()) return;
    InputStart start = INPUT_START_UNDECIDED;
    for (;;) {
        size_t held = 0;
        const unsigned char *bytes = RedirectedBytes(&held);
        start = ClassifyInputStart(bytes, held, g_state != READING);
        size_t room = 0;
        RedirectedRoom(&room);
        if (start != INPUT_START_UNDECIDED || room == 0 || !Fill()) break;
    }
    if (start == INPUT_START_UTF8_MARK) SkipRedirected(UTF8_MARK_SIZE);
    if (start != INPUT_START_UTF16_MARK) return;
    ForgetRedirected();
    NoteUtf16Input();
    g_state = CONSOLE_READ_ERROR;
}

static void BeginLine();

// A terminal's next read, through its key buffer. A continue while the kernel's line reads chooses
// the line again: the user may have turned echo on while the program was stopped.
static bool FillFromTerminal()
{
    int error = 0;
    for (;;) {
        if (QueueEndSeen()) {
            g_state = CONSOLE_END_OF_INPUT;
            return false;
        }
        if (QueueNextRead(&error)) return QueuedLine();
        if (error != EINTR) break;
        BeginLine();
        if (g_state != READING) return false;
        if (HeldLine()) return true;
    }
    if (error != 0)
        EndWithError(error);
    else
        g_state = CONSOLE_END_OF_INPUT;
    return false;
}

// Waits for more input. A non-blocking descriptor left by the parent is waited on, not taken for
// an end. False at the end of input or on an error, which then stays.
static bool Fill()
{
    if (g_state != READING) return false;
    if (StandardInputIsTerminal()) return FillFromTerminal();
    while (g_state == READING) {
        size_t room = 0;
        unsigned char *into = RedirectedRoom(&room);
        ssize_t got = read(STDIN_FILENO, into, room);
        if (got > 0) {
            RedirectedRead(static_cast<size_t>(got));
            return true;
        }
        if (got == 0) {
            g_state = CONSOLE_END_OF_INPUT;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd request = {STDIN_FILENO, POLLIN, 0};
            poll(&request, 1, -1);
        } else if (errno != EINTR) {
            EndWithError(errno);
        }
    }
    return false;
}

// A terminal's line begins with the choice made for it.
static void BeginLine()
{
    if (g_state != READING || !StandardInputIsTerminal()) return;
    const char *edited = nullptr;
    size_t length = 0;
    switch (BeginTerminalLine(&edited, &length)) {
    case TERMINAL_LINE_EDITED:
        HoldEditedLine(edited, length);
        return;
    case TERMINAL_LINE_ENDED:
        g_state = CONSOLE_END_OF_INPUT;
        return;
    case TERMINAL_LINE_FAILED:
        EndWithError(errno);
        return;
    case TERMINAL_LINE_HELD:
        return;
    }
}

static bool Available()
{
    if (!g_startChecked) CheckInputStart();
    return HeldLine() || Fill();
}

static int TakeByte()
{
    if (!Available()) return g_state;
    const int c = PeekHeldByte();
    AdvanceHeld();
    return c;
}

int ConsoleReadByte()
{
    CountConsoleRead();
    if (!HeldLine()) BeginLine();
    int c = TakeByte();
    // "\r\n" is one line end, as the Windows build's text-mode input makes it.
    if (c != '\r' || !Available() || PeekHeldByte() != '\n') return c;
    AdvanceHeld();
    return '\n';
}

void ConsoleInputReset()
{
    ForgetHeldInput();
    TerminalSessionReset();
    ForgetConsoleReadError();
    g_state = READING;
    g_startChecked = false;
}
