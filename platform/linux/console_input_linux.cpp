// Standard input on Linux. Redirected input is read through the program's own buffer; a
// terminal's bytes only through the one queue of the keys taken from it (key_queue). Where the line
// editor runs, it reads every line from its first on, its keys from that queue. On the kernel's own
// line the queued keys go back to the terminal when the next line begins, to be shown and edited at
// the prompt, and lines are read as the kernel gives them. Whole lines and the end of input that
// wait in the terminal before the editor holds it are read as the kernel gives them.
#include "platform/console_input.h"
#include "platform/input_start.h"
#include "platform/linux/held_input.h"
#include "platform/linux/standard_streams.h"
#include "platform/linux/terminal/key_queue.h"
#include "platform/linux/terminal/line_editor.h"
#include "platform/linux/terminal/terminal_modes.h"
#include "platform/system_error.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <unistd.h>

// Redirected input is read in reads of this size.
static constexpr size_t HELD_INPUT_SIZE = 4096;
static constexpr int READING = 0;
static constexpr size_t REASON_SIZE = 256;

static unsigned char g_held[HELD_INPUT_SIZE];  // redirected input
static size_t g_start = 0;                     // the next byte to hand out
static size_t g_end = 0;                       // one past the last byte held
static const char *g_edited = nullptr;         // what is left of the line the editor gave
static size_t g_editedLeft = 0;
static int g_state = READING;
static SystemError g_error = {0, 0};
static bool g_utf16 = false;         // the input began with a UTF-16 byte order mark
static bool g_startChecked = false;  // how redirected input begins was looked at
static unsigned long g_readCount = 0;

static bool LineHeld() { return g_editedLeft > 0 || g_start < g_end || QueuedLine(); }

bool ConsoleInputHeld() { return LineHeld() || !QueueEmpty() || QueueEndSeen(); }

unsigned long ConsoleInputReadCount() { return g_readCount; }

static void StartOverWhenEmpty()
{
    if (g_start == g_end) g_start = g_end = 0;
}

static void EndWithError(int error)
{
    g_error = {error, 0};
    g_state = CONSOLE_READ_ERROR;
}

static bool Fill();

// Redirected input's first bytes: a UTF-8 byte order mark goes, a UTF-16 one is refused.
static void CheckInputStart()
{
    g_startChecked = true;
    if (StandardInputIsTerminal()) return;
    InputStart start = INPUT_START_UNDECIDED;
    while ((start = ClassifyInputStart(g_held + g_start, g_end - g_start, g_state != READING)) ==
               INPUT_START_UNDECIDED &&
           g_end < sizeof g_held && Fill()) {}
    if (start == INPUT_START_UTF8_MARK) g_start += UTF8_MARK_SIZE;
    if (start != INPUT_START_UTF16_MARK) return;
    g_utf16 = true;
    g_start = g_end = 0;
    g_state = CONSOLE_READ_ERROR;
}

// Lines the kernel's line gave join the editor's history, in the order read.
static void RememberLinesRead()
{
    const unsigned char *lines = nullptr;
    const size_t count = TakeLinesRead(&lines);
    if (count > 0) LineEditorRemember(lines, count);
}

// A terminal's next read, through the queue.
static bool FillFromTerminal()
{
    if (QueueEndSeen()) {
        g_state = CONSOLE_END_OF_INPUT;
        return false;
    }
    const TerminalRead read = QueueNextRead();
    RememberLinesRead();
    switch (read) {
    case TERMINAL_READ:
    case TERMINAL_NOTHING_READY:
        return QueuedLine();
    case TERMINAL_ENDED:
        g_state = CONSOLE_END_OF_INPUT;
        return false;
    case TERMINAL_FAILED:
        EndWithError(errno);
        return false;
    }
    return false;
}

// Waits for more input. A non-blocking descriptor left by the parent is waited on, not taken for
// an end. False at the end of input or on an error, which then stays.
static bool Fill()
{
    if (g_state != READING) return false;
    if (StandardInputIsTerminal()) return FillFromTerminal();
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
            EndWithError(errno);
        }
    }
    return false;
}

// The editor reads the line, its first keys those queued, as typed; the keys after its line end
// stay queued for the lines after it.
static void ReadEditedLine()
{
    const char *line = nullptr;
    size_t length = 0;
    switch (LineEditorRead(&line, &length)) {
    case EDITED_LINE:
        g_edited = line;
        g_editedLeft = length;
        return;
    case EDITED_END_OF_INPUT:
        g_state = CONSOLE_END_OF_INPUT;
        return;
    case EDITED_READ_ERROR:
        EndWithError(errno);
        return;
    case EDITOR_UNAVAILABLE:
        if (QueuedKeys()) GiveKeysBack();
        return;
    case EDITED_LET_GO:
        RequeueKeys(reinterpret_cast<const unsigned char *>(line), length);
        GiveKeysBack();
        return;
    }
}

// A line read begins: a line queued is read as it stands; otherwise through the editor once it
// holds the terminal, or where it can be used and no whole line or end-of-input mark waits (its
// settings would turn the mark into a byte); otherwise the queued keys go back to the terminal and
// the kernel's line is read. Keys the terminal handed over without a line end (Ctrl-D after them,
// or typed before the program's first read) are the keys of this line and the next ones, shown and
// edited at the prompt; a whole line waiting is read as typed.
static void BeginLine()
{
    EndKeyHold();
    RememberLinesRead();  // those the key-press test took
    if (g_state != READING || QueuedLine() || QueueEndSeen()) return;
    if (EditorHoldsTerminal()) {
        ReadEditedLine();
        return;
    }
    // Decided first: lines the kernel's line gives join the editor's history from the start.
    const bool editorUsable = LineEditorUsable();
    // A whole line or the end read here is the dialogue's as it stands.
    const bool handedOver = !QueuedKeys() && TakeHandedOverInput();
    RememberLinesRead();
    if (handedOver && !QueuedKeys()) return;
    if (editorUsable && !LineOrEndWaiting())
        ReadEditedLine();
    else if (QueuedKeys())
        GiveKeysBack();
    RememberLinesRead();
}

static bool AtLineStart() { return !LineHeld(); }

static bool Available()
{
    if (!g_startChecked) CheckInputStart();
    return LineHeld() || Fill();
}

// The editor's line ends at its last byte: a line end before it was quoted into the line.
static int PeekByte()
{
    if (g_editedLeft > 0)
        return *g_edited == '\n' && g_editedLeft > 1 ? CONSOLE_QUOTED_LINE_END
                                                     : static_cast<unsigned char>(*g_edited);
    if (g_start < g_end) return g_held[g_start];
    return PeekQueuedLineByte();
}

static void Advance()
{
    if (g_editedLeft > 0) {
        ++g_edited;
        --g_editedLeft;
    } else if (g_start < g_end) {
        ++g_start;
    } else {
        TakeQueuedLineByte();
    }
}

static int TakeByte()
{
    if (!Available()) return g_state;
    const int c = PeekByte();
    Advance();
    return c;
}

int ConsoleReadByte()
{
    ++g_readCount;
    if (AtLineStart()) BeginLine();
    int c = TakeByte();
    // "\r\n" is one line end, as the Windows build's text-mode input makes it.
    if (c != '\r' || !Available() || PeekByte() != '\n') return c;
    Advance();
    return '\n';
}

const char *ConsoleReadErrorText()
{
    static char text[REASON_SIZE];
    if (g_state != CONSOLE_READ_ERROR) return nullptr;
    if (g_utf16) return UTF16_INPUT_REASON;
    SystemErrorText(g_error, "standard input", text, sizeof text);
    return text;
}

const char *ConsoleReadErrorSubject() { return g_utf16 ? UTF16_INPUT_SUBJECT : "standard input"; }

void ConsoleInputReset()
{
    g_start = g_end = 0;
    ResetKeyQueue();
    g_edited = nullptr;
    g_editedLeft = 0;
    g_state = READING;
    g_error = {0, 0};
    g_utf16 = false;
    g_startChecked = false;
}
