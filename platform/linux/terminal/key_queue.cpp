// The one queue of the bytes taken from a Linux terminal: their taking (the only reads of the
// terminal), their kinds, their order, and their return to the terminal.
#include "platform/linux/terminal/key_queue.h"
#include "platform/linux/terminal/core/characters.h"
#include "platform/linux/terminal/core/line_render.h"
#include "platform/console_input.h"
#include "platform/linux/standard_streams.h"
#include "platform/linux/terminal/terminal_modes.h"
#include "platform/linux/terminal/terminal_output.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// A terminal holds at most 4096 bytes of input; the queue takes all of them at once.
static constexpr size_t QUEUE_SIZE = 4096;
static constexpr int NO_LINE_BYTE = -1;

// [g_start, g_keysStart) is a line's, [g_keysStart, g_end) keys.
static unsigned char g_bytes[QUEUE_SIZE];
static bool g_quotedLineEnd[QUEUE_SIZE];
static size_t g_start = 0;
static size_t g_keysStart = 0;
static size_t g_end = 0;
static bool g_endSeen = false;
static bool g_readBefore = false;  // the terminal has been read since the program started
// The lines the kernel's line gave since the editor's history last took them. The terminal holds
// 4096 bytes at most between two lines read: what would not fit is not kept.
static unsigned char g_linesRead[QUEUE_SIZE];
static size_t g_linesReadLength = 0;

bool QueuedLine() { return g_start < g_keysStart; }
bool QueuedKeys() { return g_keysStart < g_end; }
bool QueueEmpty() { return g_start == g_end; }
bool QueueEndSeen() { return g_endSeen; }

void ResetKeyQueue()
{
    g_linesReadLength = 0;
    g_start = g_keysStart = g_end = 0;
    g_endSeen = false;
    g_readBefore = false;
}

// Moves what is queued to the buffer's start: the room there is all the room there is.
static size_t Room()
{
    if (g_start > 0) {
        const size_t queued = g_end - g_start;
        memmove(g_bytes, g_bytes + g_start, queued);
        memmove(g_quotedLineEnd, g_quotedLineEnd + g_start, queued * sizeof g_quotedLineEnd[0]);
        g_keysStart -= g_start;
        g_end = queued;
        g_start = 0;
    }
    return sizeof g_bytes - g_end;
}

int PeekQueuedLineByte()
{
    if (!QueuedLine()) return NO_LINE_BYTE;
    return g_quotedLineEnd[g_start] ? CONSOLE_QUOTED_LINE_END : g_bytes[g_start];
}

int TakeQueuedLineByte()
{
    const int byte = PeekQueuedLineByte();
    if (byte != NO_LINE_BYTE) ++g_start;
    return byte;
}

bool TakeQueuedKey(unsigned char *key)
{
    if (!QueuedKeys() || QueuedLine()) return false;
    *key = g_bytes[g_start++];
    g_keysStart = g_start;
    return true;
}

// Lines the kernel's line gave end a row on the screen, and are kept for the editor's history,
// which takes them before the next line is read (the queue calls nothing of the editor).
static void NoteLinesRead(const unsigned char *bytes, size_t count)
{
    const size_t kept =
        count < sizeof g_linesRead - g_linesReadLength ? count : sizeof g_linesRead - g_linesReadLength;
    memcpy(g_linesRead + g_linesReadLength, bytes, kept);
    g_linesReadLength += kept;
    NoteKernelEcho(bytes, count);
}

size_t TakeLinesRead(const unsigned char **bytes)
{
    *bytes = g_linesRead;
    const size_t count = g_linesReadLength;
    g_linesReadLength = 0;
    return count;
}

static bool Canonical(termios *settings)
{
    return StandardInputIsTerminal() && tcgetattr(STDIN_FILENO, settings) == 0 &&
           (settings->c_lflag & ICANON) != 0;
}

// The terminal's other line ends (stty eol, and eol2 with iexten): the kernel's line ends a read
// with one and keeps it in the line, with no line end after it.
static bool OtherLineEnd(unsigned char byte, const termios &settings)
{
    const bool eol2 = (settings.c_lflag & IEXTEN) != 0 && byte == settings.c_cc[VEOL2];
    return byte != '\n' && byte != _POSIX_VDISABLE && (byte == settings.c_cc[VEOL] || eol2);
}

// A line the kernel's line ended with one of the other line ends is an answer of its own: a line
// end goes after it, there being room kept for it.
static size_t WithLineEnd(size_t count, const termios &settings)
{
    if (count == 0 || !OtherLineEnd(g_bytes[g_end + count - 1], settings) || g_end + count >= sizeof g_bytes)
        return count;
    g_bytes[g_end + count] = '\n';
    return count + 1;
}

// How bytes just read join the queue: as keys; as a line after the keys (all after keys is keys);
// or as the line being read, which the kernel gives before the keys still queued for later lines.
enum Arrival { AS_KEYS, AS_LINE_AFTER_KEYS, AS_LINE_BEING_READ };

// The bytes just read at g_end, count of them, join the queue.
static void Queue(size_t count, Arrival arrival, bool wholeLine)
{
    g_readBefore = true;
    const bool line = arrival == AS_LINE_BEING_READ || (arrival == AS_LINE_AFTER_KEYS && !QueuedKeys());
    if (line && QueuedKeys()) {
        std::rotate(g_bytes + g_keysStart, g_bytes + g_end, g_bytes + g_end + count);
        std::rotate(g_quotedLineEnd + g_keysStart, g_quotedLineEnd + g_end, g_quotedLineEnd + g_end + count);
    }
    const size_t from = line ? g_keysStart : g_end;
    for (size_t at = from; at < from + count; ++at)
        g_quotedLineEnd[at] = line && wholeLine && at + 1 < from + count && g_bytes[at] == '\n';
    g_end += count;
    if (line) g_keysStart += count;
}

TerminalRead QueueNextRead()
{
    for (;;) {
        const size_t room = Room();
        if (room == 0) return TERMINAL_NOTHING_READY;
        termios settings;
        const bool wholeLine = Canonical(&settings);
        // A byte kept for the line end that may go after the line.
        const ssize_t got = read(STDIN_FILENO, g_bytes + g_end, wholeLine && room > 1 ? room - 1 : room);
        if (got > 0) {
            NoteLinesRead(g_bytes + g_end, static_cast<size_t>(got));
            const size_t count =
                wholeLine ? WithLineEnd(static_cast<size_t>(got), settings) : static_cast<size_t>(got);
            Queue(count, AS_LINE_BEING_READ, wholeLine);
            return TERMINAL_READ;
        }
        if (got == 0) return TERMINAL_ENDED;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd request = {STDIN_FILENO, POLLIN, 0};
            poll(&request, 1, -1);
        } else if (errno != EINTR) {
            return TERMINAL_FAILED;
        }
    }
}

TerminalRead QueueReadyKeys()
{
    const size_t room = Room();
    if (room == 0) return TERMINAL_NOTHING_READY;
    const ssize_t got = read(STDIN_FILENO, g_bytes + g_end, room);
    if (got > 0) {
        Queue(static_cast<size_t>(got), AS_KEYS, false);
        return TERMINAL_READ;
    }
    if (got == 0 || errno == EIO) return TERMINAL_ENDED;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? TERMINAL_NOTHING_READY
                                                                     : TERMINAL_FAILED;
}

bool LineOrEndWaiting()
{
    pollfd request = {STDIN_FILENO, POLLIN, 0};
    return poll(&request, 1, 0) > 0 && (request.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// Reads what the terminal has ready as keys. With canonical mode held off a read that finds
// nothing gives 0; with it on, the terminal is asked before each read (askFirst), so that nothing
// waits, and an end of input found there (a Ctrl-D on an empty line just typed) is seen.
static bool QueueReadyInput(bool askFirst)
{
    while (!g_endSeen) {
        const size_t room = Room();
        if (room == 0 || (askFirst && !LineOrEndWaiting())) break;
        const ssize_t got = read(STDIN_FILENO, g_bytes + g_end, room);
        if (got > 0)
            Queue(static_cast<size_t>(got), AS_KEYS, false);
        else if (got == 0 && askFirst)
            g_endSeen = true;
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break;  // nothing more now; an error shows again at the dialogue's next read
    }
    return !QueueEmpty() || g_endSeen;
}

// A change of the settings and the reads around it, with every signal that can be held waiting
// until they are made: a signal in between would find them half made. Then it acts as usual.
static sigset_t HoldSignals()
{
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
    return previous;
}

static void ReleaseSignals(const sigset_t &previous) { sigprocmask(SIG_SETMASK, &previous, nullptr); }

// A key that ends a line as the terminal takes it: a line end, or a carriage return with icrnl.
static bool EndsLine(unsigned char key, const termios &settings)
{
    return key == '\n' || (key == '\r' && (settings.c_iflag & ICRNL) != 0);
}

bool TakeHandedOverInput()
{
    if (g_endSeen || !StandardInputIsTerminal() || !LineOrEndWaiting()) return false;
    const size_t room = Room();
    if (room == 0) return false;
    termios settings;
    if (tcgetattr(STDIN_FILENO, &settings) != 0) settings = {};
    const ssize_t got = read(STDIN_FILENO, g_bytes + g_end, room > 1 ? room - 1 : room);
    if (got == 0) g_endSeen = true;
    if (got <= 0) return got == 0;
    size_t count = static_cast<size_t>(got);
    const unsigned char last = g_bytes[g_end + count - 1];
    const bool unfinished = last != '\n' && !OtherLineEnd(last, settings) && !LineOrEndWaiting();
    // Keys typed before the program started, while another program's own editor held the
    // terminal, come all at once in its first read: a line end inside them was typed as a key,
    // not quoted (canonical mode gives a line end typed so only at a read's end).
    const bool typedBeforeTheStart = !g_readBefore && (memchr(g_bytes + g_end, '\n', count - 1) != nullptr ||
                                                       memchr(g_bytes + g_end, '\r', count - 1) != nullptr);
    const bool keys = unfinished || typedBeforeTheStart;
    if (!keys) {
        NoteLinesRead(g_bytes + g_end, count);
        count = WithLineEnd(count, settings);
    }
    Queue(count, keys ? AS_KEYS : AS_LINE_AFTER_KEYS, true);
    return true;
}

// Only without canonical mode can an unfinished line be seen, and only with it off until the next
// line read do the keys typed meanwhile keep their order: a line end or Ctrl-D typed after a key
// taken would otherwise be the kernel's line's alone (an empty line, an end of input), read before
// the key. So the first look of a run takes what waits as the terminal gives it, and where only an
// unfinished line can be waiting, holds canonical mode off from then on; every look after it takes
// what has come. Any change of canonical mode wipes the marks of what waits (line ends, Ctrl-D), so
// the terminal is asked first, right before the change is made.
bool TakeWaitingKeys()
{
    // A background job must not touch the settings of its controlling terminal, nor count the
    // keys typed for the foreground.
    if (!InForeground()) return false;
    const sigset_t previous = HoldSignals();
    bool waiting = false;
    if (ImmediateInputHeld()) {
        waiting = QueueReadyInput(false);
    } else {
        termios saved;
        const bool settingsRead = tcgetattr(STDIN_FILENO, &saved) == 0;
        waiting = settingsRead && LineOrEndWaiting();
        // What waits is read as the terminal gives it: a line handed over unfinished is then the
        // keys of the next line, shown at its prompt.
        if (waiting) TakeHandedOverInput();
        if (settingsRead && !waiting && HoldImmediateInput(saved)) waiting = QueueReadyInput(false);
    }
    ReleaseSignals(previous);
    return waiting;
}

// A Ctrl-D typed after keys of a line, while canonical mode was held off, handed those keys over
// as it does on the kernel's line: it is no end of input, and goes. One at a line's start is the
// end of input, and stays for the kernel's line to act on.
static void DropHandingOverEnds(const termios &settings)
{
    const cc_t endOfInput = settings.c_cc[VEOF];
    if (endOfInput == _POSIX_VDISABLE) return;
    size_t kept = g_keysStart;
    bool lineStart = true;
    for (size_t at = g_keysStart; at < g_end; ++at) {
        const unsigned char key = g_bytes[at];
        if (key == endOfInput && !lineStart) continue;
        g_bytes[kept++] = key;
        lineStart = EndsLine(key, settings) || key == endOfInput;
    }
    g_end = kept;
}

void EndKeyHold()
{
    if (!ImmediateInputHeld()) return;
    const sigset_t previous = HoldSignals();
    QueueReadyInput(false);
    ReleaseImmediateInput();
    // A key that came between the last read and the switch is sealed now, as a line of its own
    // that the terminal can no longer edit: it is taken as a key, after the others, as typed.
    QueueReadyInput(true);
    termios settings;
    if (tcgetattr(STDIN_FILENO, &settings) == 0) DropHandingOverEnds(settings);
    ReleaseSignals(previous);
}

void RequeueKeys(const unsigned char *keys, size_t count)
{
    if (QueuedLine()) return;  // a line is never queued while the editor reads
    const size_t room = Room();
    if (count > room) count = room;
    memmove(g_bytes + count, g_bytes, g_end);
    memcpy(g_bytes, keys, count);
    g_end += count;
}

// The keys up to the first line end, as the terminal takes them (a carriage return is one with
// icrnl): one past the last of them.
static size_t FirstLineEnd(const termios &settings)
{
    size_t at = g_keysStart;
    bool lineEnd = false;
    while (at < g_end && !lineEnd) {
        const unsigned char key = g_bytes[at++];
        lineEnd = EndsLine(key, settings) || OtherLineEnd(key, settings);
    }
    return at;
}

// TIOCSTI needs the controlling terminal (or privilege), and Linux 6.2 and later can refuse it
// altogether (dev.tty.legacy_tiocsti). The same checks decide every push, so the terminal takes
// all of the keys or none.
static void ReturnKeysToTerminal(size_t end)
{
    size_t pushed = g_keysStart;
    while (pushed < end && ioctl(STDIN_FILENO, TIOCSTI, &g_bytes[pushed]) == 0) ++pushed;
    memmove(g_bytes + g_keysStart, g_bytes + pushed, g_end - pushed);
    g_end -= pushed - g_keysStart;
}

// A control key in the caret form a terminal echoes it in (^@ for a NUL), as the editor draws it;
// a tab, a line end and others as they are.
static size_t EchoForm(unsigned char key, char (&form)[DRAWN_FORM_SIZE])
{
    if (key == '\t' || key == '\n' || key >= FIRST_NON_ASCII) {
        form[0] = static_cast<char>(key);
        return 1;
    }
    return DrawnForm(AsciiCharacter(key), form);
}

// Writes the keys after the prompt as the terminal would echo them, so that the line on screen is
// the line that will be read: only where the prompt is on screen and the terminal shows what is
// typed.
static void ShowKeysAtPrompt(const unsigned char *keys, size_t count, const termios &settings)
{
    if (!StandardOutputIsTerminal() || (settings.c_lflag & ECHO) == 0) return;
    for (size_t i = 0; i < count; ++i) {
        char form[DRAWN_FORM_SIZE];
        // What cannot be shown is still read: the screen is all that is lost.
        if (write(STDOUT_FILENO, form, EchoForm(keys[i], form)) < 0) return;
    }
}

// Keys the terminal refused become the line being read, as it would have echoed and read them.
static void ReadKeysAsTheLine(size_t end, const termios &settings)
{
    for (size_t at = g_keysStart; at < end; ++at) {
        if (g_bytes[at] == '\r' && (settings.c_iflag & ICRNL) != 0) g_bytes[at] = '\n';
        g_quotedLineEnd[at] = false;
    }
    ShowKeysAtPrompt(g_bytes + g_keysStart, end - g_keysStart, settings);
    const bool otherLineEnd = OtherLineEnd(g_bytes[end - 1], settings);
    if (g_bytes[end - 1] == '\n' || otherLineEnd) NoteLinesRead(g_bytes + g_keysStart, end - g_keysStart);
    // After one of the other line ends, the line end that makes it an answer of its own.
    if (otherLineEnd && g_end < sizeof g_bytes) {
        memmove(g_bytes + end + 1, g_bytes + end, g_end - end);
        memmove(g_quotedLineEnd + end + 1, g_quotedLineEnd + end, (g_end - end) * sizeof g_quotedLineEnd[0]);
        g_bytes[end] = '\n';
        g_quotedLineEnd[end] = false;
        ++g_end;
        ++end;
    }
    g_keysStart = end;
}

// One line at a time, so that the kernel echoes each line's keys after its own prompt.
void GiveKeysBack()
{
    termios settings;
    if (!QueuedKeys()) return;
    if (tcgetattr(STDIN_FILENO, &settings) != 0) settings = {};
    const size_t lineEnd = FirstLineEnd(settings);
    const size_t queued = g_end;
    ReturnKeysToTerminal(lineEnd);
    if (g_end == queued) ReadKeysAsTheLine(lineEnd, settings);
}
