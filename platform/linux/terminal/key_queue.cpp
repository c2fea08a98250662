// The taking of the terminal's bytes into the session's key buffer: when each read is made, what
// the bytes are, and the key-press test's hold on the kernel's line.
#include "platform/linux/terminal/key_queue.h"
#include "platform/console_input.h"
#include "platform/linux/standard_streams.h"
#include "platform/linux/terminal/core/key_buffer.h"
#include "platform/linux/terminal/core/terminal_keys.h"
#include "platform/linux/terminal/line_editor.h"
#include "platform/linux/terminal/terminal_modes.h"
#include "platform/linux/terminal/terminal_output.h"
#include "platform/linux/terminal/terminal_read.h"
#include "platform/linux/terminal/terminal_session.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <termios.h>
#include <unistd.h>

static KeyBuffer &Buffer() { return Session().buffer; }

bool QueuedLine() { return KeyBufferHasLine(Buffer()); }
bool QueuedKeys() { return KeyBufferHasKeys(Buffer()); }
bool QueueEmpty() { return KeyBufferEmpty(Buffer()); }
bool QueueEndSeen() { return Session().endSeen; }

int PeekQueuedLineByte()
{
    bool quoted = false;
    const int byte = KeyBufferPeekLineByte(Buffer(), &quoted);
    return quoted ? CONSOLE_QUOTED_LINE_END : byte;
}

int TakeQueuedLineByte()
{
    bool quoted = false;
    const int byte = KeyBufferTakeLineByte(&Buffer(), &quoted);
    return quoted ? CONSOLE_QUOTED_LINE_END : byte;
}

static const termios &LineSettings() { return Session().lineSettings; }
static const TerminalKeys &LineKeys() { return Session().lineKeys; }

static void UseLineSettings(const termios &settings)
{
    Session().lineSettings = settings;
    Session().lineKeys = TerminalKeysForTakenBytes(settings);
}

void ReadLineSettings()
{
    termios settings;
    if (!StandardInputIsTerminal() || tcgetattr(STDIN_FILENO, &settings) != 0) settings = {};
    UseLineSettings(settings);
}

void NoteLinesRead(const unsigned char *bytes, size_t count)
{
    NoteKernelEcho(bytes, count, (LineSettings().c_lflag & (ECHO | ECHONL)) != 0);
    LineEditorRemember(bytes, count);
}

bool QueueNextRead(int *error)
{
    *error = 0;
    size_t room = 0;
    unsigned char *into = KeyBufferRoom(&Buffer(), &room);
    if (room == 0) return false;
    const bool wholeLine = (LineSettings().c_lflag & ICANON) != 0;
    // A byte kept for the line end that may go after the line.
    const TerminalRead read = ReadTerminal(into, wholeLine && room > 1 ? room - 1 : room, READ_WAITING);
    Session().continuedMidLine = read.end == TERMINAL_NOTHING;
    if (read.end != TERMINAL_BYTES) {
        *error = read.end == TERMINAL_FAILED ? read.error : read.end == TERMINAL_NOTHING ? EINTR : 0;
        return false;
    }
    Session().readBefore = true;
    NoteLinesRead(into, read.count);
    KeyBufferAddLine(&Buffer(), read.count, LineKeys(), AS_LINE_BEING_READ, wholeLine);
    return true;
}

// Reads what the terminal has ready as keys. With canonical mode held off a read that finds
// nothing gives 0; with it on, the terminal is asked before each read (askFirst), so that nothing
// waits, and an end of input found there (a Ctrl-D on an empty line just typed) is seen.
static bool QueueReadyInput(bool askFirst)
{
    while (!Session().endSeen) {
        size_t room = 0;
        unsigned char *into = KeyBufferRoom(&Buffer(), &room);
        if (room == 0 || (askFirst && !TerminalInputWaiting())) break;
        const TerminalRead read = ReadTerminal(into, room, askFirst ? READ_READY : READ_HELD_OPEN);
        if (read.end == TERMINAL_BYTES) {
            Session().readBefore = true;
            KeyBufferAddKeys(&Buffer(), read.count);
            continue;
        }
        if (read.end == TERMINAL_ENDED) Session().endSeen = true;
        break;  // nothing more now; an error shows again at the dialogue's next read
    }
    return !QueueEmpty() || Session().endSeen;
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

bool TakeHandedOverInput()
{
    TerminalSession &session = Session();
    if (session.endSeen || !StandardInputIsTerminal() || !TerminalInputWaiting()) return false;
    size_t room = 0;
    unsigned char *into = KeyBufferRoom(&Buffer(), &room);
    if (room == 0) return false;
    const TerminalKeys &keys = LineKeys();
    const TerminalRead read = ReadTerminal(into, room > 1 ? room - 1 : room, READ_READY);
    if (read.end == TERMINAL_ENDED) session.endSeen = true;
    if (read.end != TERMINAL_BYTES) return read.end == TERMINAL_ENDED;
    const size_t count = read.count;
    const bool unfinished = !EndsTypedLine(keys, into[count - 1]) && !TerminalInputWaiting();
    // Keys typed before the program started, while another program's own editor held the
    // terminal, come all at once in its first read: a line end inside them was typed as a key,
    // not quoted (canonical mode gives a line end typed so only at a read's end).
    const bool typedBeforeTheStart = !session.readBefore && (memchr(into, '\n', count - 1) != nullptr ||
                                                             memchr(into, '\r', count - 1) != nullptr);
    session.readBefore = true;
    if (unfinished || typedBeforeTheStart) {
        KeyBufferAddKeys(&Buffer(), count);
        return true;
    }
    NoteLinesRead(into, count);
    KeyBufferAddLine(&Buffer(), count, keys, AS_LINE_AFTER_KEYS);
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
        if (settingsRead) UseLineSettings(saved);  // the settings the keys of this look are read in
        waiting = settingsRead && TerminalInputWaiting();
        // What waits is read as the terminal gives it: a line handed over unfinished is then the
        // keys of the next line, shown at its prompt.
        if (waiting) TakeHandedOverInput();
        if (settingsRead && !waiting && HoldImmediateInput(saved)) waiting = QueueReadyInput(false);
    }
    ReleaseSignals(previous);
    return waiting;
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
    ReadLineSettings();  // the kernel's line is back: the line begins in its settings
    KeyBufferDropHandingOverEnds(&Buffer(), LineKeys());
    ReleaseSignals(previous);
}

void RequeueKeys(const unsigned char *keys, size_t count) { KeyBufferRequeue(&Buffer(), keys, count); }
