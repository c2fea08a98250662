// The line editor of a Linux terminal, the part that touches it: it reads the terminal's bytes into
// the session's key reader, hands each key to the line's edit, and writes what the renderer makes
// of the result through the terminal's one writer. It waits out stops and resizes and draws the
// line again after them; the terminal's modes belong to terminal_modes, its state to the session.
#include "platform/linux/terminal/line_editor.h"
#include "platform/linux/standard_streams.h"
#include "platform/linux/terminal/core/characters.h"
#include "platform/linux/terminal/core/key_reader.h"
#include "platform/linux/terminal/core/line_edit.h"
#include "platform/linux/terminal/core/line_render.h"
#include "platform/console_output.h"
#include "platform/console_output_platform.h"
#include "platform/linux/terminal/screen_row.h"
#include "platform/linux/terminal/terminal_locale.h"
#include "platform/linux/terminal/terminal_modes.h"
#include "platform/linux/terminal/terminal_output.h"
#include "platform/linux/terminal/terminal_read.h"
#include "platform/linux/terminal/terminal_session.h"
#include "platform/linux/terminal/terminal_size.h"
#include "platform/linux/terminal/terminal_type.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <unistd.h>

static constexpr size_t DRAWING_SIZE = LongestDrawing(SCREEN_ROW_SIZE, LINE_BYTES);

// EDITOR_INPUT_ENDED: the terminal would never let the program read in the foreground. Whether
// the editor holds the terminal is for terminal_modes alone to say.
enum EditorState { EDITOR_UNDECIDED, EDITOR_STARTED, EDITOR_NOT_USED, EDITOR_INPUT_ENDED };
// BYTE_LET_GO: the user turned echo off while the program was stopped; the line goes to the
// kernel's line as it stands.
enum ByteRead { BYTE_READ, BYTE_TIMED_OUT, BYTE_END, BYTE_ERROR, BYTE_LET_GO };

static EditorState g_state = EDITOR_UNDECIDED;
static locale_t g_locale = static_cast<locale_t>(nullptr);

static unsigned char g_lineText[LINE_BYTES + 1];  // the line read, until the next

static TerminalSession &S() { return Session(); }

// The terminal's own keys as the user set them, read once for the line.
static void UseTerminalKeys(const termios &user)
{
    KeyReaderUseTerminalKeys(&Session().reader, TerminalKeysForTakenBytes(user));
}

// A signal key whose signal the program was started ignoring (a shell's `trap '' INT`) still
// acts on the kernel's line, which echoes it and drops the line typed (but with noflsh); the
// editor would see neither the key nor a signal.
static bool IgnoredSignalHasItsKey(const termios &settings)
{
    struct SignalKey {
        int key;
        int signal;
    };
    static const SignalKey SIGNAL_KEYS[] = {{VINTR, SIGINT}, {VQUIT, SIGQUIT}, {VSUSP, SIGTSTP}};
    if ((settings.c_lflag & ISIG) == 0) return false;
    for (const SignalKey &signalKey : SIGNAL_KEYS) {
        struct sigaction action = {};
        if (settings.c_cc[signalKey.key] != _POSIX_VDISABLE &&
            sigaction(signalKey.signal, nullptr, &action) == 0 && (action.sa_flags & SA_SIGINFO) == 0 &&
            action.sa_handler == SIG_IGN)
            return true;
    }
    return false;
}

// The settings a line starts in take the editor: canonical mode with echo, and output processed
// with a line end that returns the cursor (opost, onlcr), as every drawing expects: with -opost or
// -onlcr the program's own line ends leave the cursor mid-row, and the kernel's line is read. So
// it is where the kernel's line reads or draws what the editor does not: capitals folded (iuclc,
// which folds Latin-1's too, the lead bytes of UTF-8 among them), a line end turned into a
// carriage return that no line end then ends (inlcr: the editor reads the bytes the kernel turned
// and could not tell it from Enter), a carriage return written as a line end (ocrnl: every drawing
// would start on a new row), and a signal key whose signal is ignored.
static bool SettingsTakeEditor(const termios &settings)
{
    return (settings.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO) &&
           (settings.c_oflag & (OPOST | ONLCR)) == (OPOST | ONLCR) && (settings.c_oflag & OCRNL) == 0 &&
           (settings.c_iflag & (IUCLC | INLCR)) == 0 && !IgnoredSignalHasItsKey(settings);
}

static bool EditorWouldHold()
{
    termios now;
    return EditorHoldsTerminal() || (tcgetattr(STDIN_FILENO, &now) == 0 && SettingsTakeEditor(now));
}

// On one terminal of a type it can draw on, in the foreground. The settings are looked at for
// each line, and at each continue: one who starts the program with echo off and turns it on while
// it is stopped gets the editor at fg.
static EditorState Decide(const char *type)
{
    termios user;
    if (tcgetattr(STDIN_FILENO, &user) != 0) return EDITOR_NOT_USED;
    if (!TerminalLocaleReadsOutput() || !TerminalTypeEditable(type)) return EDITOR_NOT_USED;
    g_locale = TerminalLocale();
    if (g_locale == static_cast<locale_t>(nullptr)) return EDITOR_NOT_USED;
    WatchStops();
    return EDITOR_STARTED;
}

bool LineEditorUsable()
{
    if (g_state == EDITOR_UNDECIDED) {
        // The choice is made in the foreground, where the terminal's settings are the user's.
        const char *type = EditableTerminalType();
        if (!InputAndOutputOnOneTerminal() || type == nullptr) {
            g_state = EDITOR_NOT_USED;
            return false;
        }
        if (!InForeground() && !WaitForForeground()) {
            g_state = EDITOR_INPUT_ENDED;  // a read from the background fails: the input's end
            return true;
        }
        if (!InForeground()) return false;
        g_state = Decide(type);
    }
    return g_state == EDITOR_INPUT_ENDED || (g_state == EDITOR_STARTED && EditorWouldHold());
}

// The line's first `count` characters shown in the session's shown text: the first `unchanged`
// as they stand there where it holds just those, as the last drawing left it, so that a key at a
// line's end costs the same at any length.
static size_t ShownText(size_t unchanged, size_t count)
{
    TerminalSession &s = S();
    size_t i = unchanged == s.shownChars && unchanged <= count ? unchanged : 0;
    size_t length = i == 0 ? 0 : s.shownLength;
    for (; i < count; ++i) {
        char form[DRAWN_FORM_SIZE];
        const LineCharacter &character = s.edit.line[i];
        const size_t formLength = character.form == FORM_TAB ? 1 : DrawnForm(character, form);
        if (character.form == FORM_TAB) form[0] = '\t';
        if (length + formLength > sizeof s.shown) break;
        memcpy(s.shown + length, form, formLength);
        length += formLength;
    }
    s.shownChars = i;
    s.shownLength = length;
    return length;
}

// Writes the editor's drawing through the terminal's one writer, after what the dialogue holds,
// the line showing its first `shownCount` characters, of which the first `unchanged` are shown as
// at the last drawing. False, with the failure noted as any failed output is, when it cannot be
// written. The record of the row keeps at most its last SCREEN_ROW_SIZE - 1 bytes: only those go.
static bool WriteDrawing(const char *bytes, size_t length, size_t shownCount, size_t unchanged = 0)
{
    if (!ConsoleFlush()) return false;
    SystemError error = {0, 0};
    const size_t shownLength = ShownText(unchanged, shownCount);
    const size_t kept = shownLength < SCREEN_ROW_SIZE ? shownLength : SCREEN_ROW_SIZE - 1;
    if (WriteEditorDrawing(bytes, length, S().shown + shownLength - kept, kept, &error)) return true;
    NoteStandardOutputFailure(error);
    return false;
}

static size_t ShownCount() { return S().shownCleared ? 0 : S().edit.count; }

// The line's end as the kernel echoes Enter: a new row.
static bool WriteLineEnd()
{
    if (!ConsoleFlush()) return false;
    SystemError error = {0, 0};
    if (WriteTerminalText(STDOUT_FILENO, "\n", 1, &error)) return true;
    NoteStandardOutputFailure(error);
    return false;
}

// The prompt is the text on the cursor's row, at the width now.
// The prompt's rows are the cursor row's text when the line began (the record of the row holds the
// line after them while it is edited).
static const char *PromptRows() { return S().promptRows; }

static const char *PromptOnTheCursorsRow()
{
    const char *rows = PromptRows();
    return rows + CursorRowStart(rows, strlen(rows), TerminalWidth());
}

static void TakePrompt()
{
    S().width = TerminalWidth();
    S().height = TerminalHeight();
    const char *prompt = PromptOnTheCursorsRow();
    const locale_t previous = uselocale(g_locale);
    S().promptCount = DecodeWrittenText(prompt, strlen(prompt), S().prompt, SCREEN_ROW_SIZE);
    uselocale(previous);
}

// Draws the line as the edit has it, the cursor where it is, or at the end once it is entered;
// or, cleared, as a lone Esc would leave it while that is what the key begun would be.
static bool Draw(LineChange change, bool cursorAtEnd)
{
    static char drawing[DRAWING_SIZE];
    const bool cleared = S().shownCleared;
    const size_t count = cleared ? 0 : S().edit.count;
    const LineToDraw draw = {S().prompt,
                             S().promptCount,
                             S().edit.line,
                             count,
                             cursorAtEnd || cleared ? count : S().edit.cursor,
                             S().width,
                             change == LINE_APPENDED,
                             S().height,
                             change == LINE_INSERTED};
    // Characters added at the end leave those drawn before them as they were.
    const size_t unchanged = change == LINE_APPENDED && !cleared ? S().drawn.count : 0;
    const size_t length = RenderLine(draw, &S().drawn, drawing, sizeof drawing);
    // Where the line's start has scrolled away, the cursor stands where the drawing put it.
    LineEditKeepCursorFrom(&S().edit, S().drawn.firstShown);
    return length == 0 || WriteDrawing(drawing, length, count, unchanged);
}

// Draws the prompt and the line again: on the row where the cursor stands after a stop (the
// shell's fg leaves it at a row's start), or on a new row after a resize alone, since a terminal
// that reflows its rows leaves the old drawing where the program cannot know. The prompt's rows
// above the cursor's are written as they were, then the renderer draws the rest, the cursor where
// the edit has it, or at the line's end.
static bool Redraw(unsigned redraws, bool cursorAtEnd = false)
{
    // A resize that leaves the width as it was (tmux and screen signal one on attach) moves no row.
    if (redraws == REDRAW_AFTER_RESIZE && TerminalWidth() == S().width) {
        S().height = TerminalHeight();
        return true;
    }
    const char *start = (redraws & REDRAW_AFTER_STOP) != 0 ? "\r" : "\r\n";
    TakePrompt();
    const char *row = PromptRows();
    const size_t above = strlen(row) - strlen(PromptOnTheCursorsRow());
    const size_t shown = ShownCount();
    if (!WriteDrawing(start, strlen(start), shown) ||
        !WriteDrawing(ERASE_TO_SCREEN_END, ERASE_TO_SCREEN_END_LENGTH, shown) ||
        !WriteDrawing(row, above, shown) || (above > 0 && !WriteDrawing("\r\n", 2, shown)))
        return false;
    S().drawn = NothingDrawn();
    return Draw(LINE_CHANGED, cursorAtEnd);
}

// After a stop the user's settings are found again and the editor's put back, then the line is
// drawn; in the background nothing is drawn. Settings found with echo off let the terminal go, the
// prompt and the line drawn again all the same, the cursor at the line's end where the kernel's
// line goes on: the line on the screen is what it holds, and what is typed from then on shows
// nothing, as the user asked.
static void CatchUp()
{
    const SettingsFound found = KeepEditorSettings();
    if (found == SETTINGS_FOUND_AGAIN) UseTerminalKeys(UserSettings());
    if (found == SETTINGS_WITHOUT_ECHO) S().letGo = true;
    if (!RedrawPending() || !InForeground() || (!EditorHoldsTerminal() && !S().letGo)) return;
    Redraw(TakeRedraws(), S().letGo);
    // The line is the kernel's from here: what its echo shows is not the prompt's.
    if (S().letGo) NoteEditedLine("", 0);
}

// The next byte of the terminal, within the key reader's timeout where a key begun has one (by
// its clock), however long it takes otherwise: the next key queued, or the first of those the terminal has
// ready, the rest queued (*waited then). A stop, a continue or a resize ends the wait and is caught up with.
// In the background nothing is read: the read there stops the program until fg. A hung-up terminal is the end
// of the input.
static ByteRead NextByte(unsigned char *byte, bool *quoted, bool *waited)
{
    *waited = false;
    KeyBuffer *buffer = &S().buffer;
    if (KeyBufferTakeKey(buffer, byte, quoted)) return BYTE_READ;
    *waited = true;
    for (;;) {
        CatchUp();
        if (S().letGo) return BYTE_LET_GO;
        // Only a stop and a continue move the program between the foreground and the background:
        // after one (or a signal, or a new line) it is asked again, before anything is read.
        if (!S().inForeground) {
            if (!InForeground() && !WaitForForeground()) return BYTE_END;
            S().inForeground = InForeground();
        }
        pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {TerminalEventDescriptor(), POLLIN, 0}};
        const int ready = poll(waits, 2, KeyReaderWaitMs(S().reader));
        if (ready < 0 && errno != EINTR) return BYTE_ERROR;
        if (ready == 0) return BYTE_TIMED_OUT;
        if (ready < 0 || (waits[1].revents & POLLIN) != 0) {
            if (ready > 0) DrainTerminalEvents();
            S().inForeground = false;
            continue;
        }
        if (waits[0].revents == 0) continue;
        size_t room = 0;
        unsigned char *into = KeyBufferRoom(buffer, &room);
        if (room == 0) continue;
        const TerminalRead read = ReadTerminal(into, room, READ_READY);
        switch (read.end) {
        case TERMINAL_BYTES:
            S().readBefore = true;
            KeyBufferAddKeys(buffer, read.count);
            if (KeyBufferTakeKey(buffer, byte, quoted)) return BYTE_READ;
            break;
        case TERMINAL_NOTHING:
            break;
        case TERMINAL_ENDED:
            return BYTE_END;
        case TERMINAL_FAILED:
            errno = read.error;
            return BYTE_ERROR;
        }
    }
}

// The next key, decoded in the terminal's character set. An Esc that must wait for what comes
// after it shows the line as a lone Esc leaves it, cleared, since that is the line Enter would
// read now; the key that follows draws the line as it then is.
static ByteRead NextKey(EditorKey *key, LineCharacter *character)
{
    const locale_t previous = uselocale(g_locale);
    ByteRead read = BYTE_READ;
    EditorKey pressed = KEY_NOTHING;
    while (pressed == KEY_NOTHING || pressed == KEY_MORE_NEEDED) {
        unsigned char byte = 0;
        if (KeyReaderTakeByteToFeedAgain(&S().reader, &byte)) {
            pressed = KeyReaderFeed(&S().reader, byte, character);
            continue;
        }
        if (KeyReaderEscapeAlone(S().reader) && !KeyBufferHasKeys(S().buffer) && !S().shownCleared &&
            S().edit.count > 0) {
            S().shownCleared = true;
            if (!Draw(LINE_CHANGED, false)) {
                read = BYTE_END;  // a failed write ends the input, as every failed drawing does
                break;
            }
        }
        bool waited = false;
        bool quoted = false;
        read = NextByte(&byte, &quoted, &waited);
        if (read != BYTE_READ && read != BYTE_TIMED_OUT) break;
        if (read == BYTE_READ && waited) KeyReaderCameApart(&S().reader);
        if (read == BYTE_TIMED_OUT)
            pressed = KeyReaderTimeout(&S().reader);
        else
            pressed = quoted ? KeyReaderFeedQuoted(&S().reader, byte, character)
                             : KeyReaderFeed(&S().reader, byte, character);
        read = BYTE_READ;
    }
    uselocale(previous);
    *key = pressed;
    return read;
}

static size_t LineText() { return LineEditText(S().edit, g_lineText, sizeof g_lineText - 1); }

// What two changes not yet drawn make together: characters added at the end only while each was.
static LineChange Together(LineChange before, LineChange after)
{
    if (before == LINE_UNCHANGED) return after;
    if (after == LINE_UNCHANGED) return before;
    return before == LINE_APPENDED && after == LINE_APPENDED ? LINE_APPENDED : LINE_CHANGED;
}

// Keys until the line is entered, the input ends or the terminal is let go. Keys that came
// together (a paste, lines typed ahead) are drawn once all that came is applied: one drawing, and
// one write, for what one read brought; Enter draws the line as it then stands. A write that fails
// (noted as any failed output is) ends the input.
static EditedLine EditLine(const char **line, size_t *length)
{
    *line = reinterpret_cast<const char *>(g_lineText);
    LineChange undrawn = LINE_UNCHANGED;
    for (;;) {
        EditorKey key = KEY_NOTHING;
        LineCharacter character = {};
        const ByteRead read = NextKey(&key, &character);
        if (read == BYTE_END) return EDITED_END_OF_INPUT;
        if (read == BYTE_ERROR) return EDITED_READ_ERROR;
        if (read == BYTE_LET_GO) {
            if (undrawn != LINE_UNCHANGED) Draw(undrawn, true);
            *length = LineText();
            return EDITED_LET_GO;
        }
        const EditResult result = LineEditApply(&S().edit, key, character);
        if (result.outcome == EDIT_INPUT_ENDED) return EDITED_END_OF_INPUT;
        const bool atItsEnd = result.outcome == EDIT_LINE_ENTERED_AT_ITS_END;
        const bool entered = result.outcome == EDIT_LINE_ENTERED || atItsEnd;
        undrawn = Together(undrawn, result.change);
        if (!entered && KeyBufferHasKeys(S().buffer) && !S().shownCleared) continue;
        const bool drawnAtEnd =
            S().drawn.drawnWhole && S().drawn.count == S().edit.count && S().drawn.width == S().width;
        // Shown cleared while an Esc was undecided: drawn again as the key left the line, unless
        // it left it empty, as shown.
        const bool shownAsIs = S().shownCleared && S().edit.count == 0;
        const bool redraw = shownAsIs
                                ? entered && !drawnAtEnd
                                : undrawn != LINE_UNCHANGED || (entered && !drawnAtEnd) || S().shownCleared;
        const LineChange change = S().shownCleared ? LINE_CHANGED : undrawn;
        S().shownCleared = false;
        undrawn = LINE_UNCHANGED;
        if (redraw && !Draw(change, entered)) return EDITED_END_OF_INPUT;
        if (!entered) continue;
        // The line's end as the kernel echoes Enter, through the terminal's output settings; after
        // one of the terminal's other line ends it echoes none, and the cursor stays on the row.
        if (!atItsEnd && !WriteLineEnd()) return EDITED_END_OF_INPUT;
        *length = LineText();
        g_lineText[(*length)++] = '\n';
        return EDITED_LINE;
    }
}

// The editor has just taken the terminal: the keys of a line begun on the kernel's line, which it
// edited (erase, kill and the quoting key applied there), are read as it held them, characters of
// the line whatever keys they are, after the keys already held. One read takes all it held; an
// end or an error shows again at the next read.
static void TakeLineBegun()
{
    size_t room = 0;
    unsigned char *into = KeyBufferRoom(&S().buffer, &room);
    if (room == 0 || !TerminalInputWaiting()) return;
    const TerminalRead read = ReadTerminal(into, room, READ_READY);
    if (read.end != TERMINAL_BYTES) return;
    S().readBefore = true;
    KeyBufferAddCharacters(&S().buffer, read.count, S().reader.terminalKeys);
}

// From the first line on, the terminal stays in the editor's settings; again after the user
// turned echo back on, once it had let go.
static bool HoldTerminal()
{
    if (EditorHoldsTerminal()) return true;
    termios user;
    if (tcgetattr(STDIN_FILENO, &user) != 0 || !SettingsTakeEditor(user)) return false;
    HoldTerminalForEditor(user);
    UseTerminalKeys(user);
    return true;
}

EditedLine LineEditorRead(const char **line, size_t *length)
{
    if (g_state == EDITOR_INPUT_ENDED) return EDITED_END_OF_INPUT;
    if (g_state != EDITOR_STARTED) return EDITOR_UNAVAILABLE;
    // Nothing of the terminal is changed, and nothing drawn, from the background. A prompt written
    // there has the shell's rows after it by the time fg brings the program back.
    const bool waited = !InForeground();
    if (waited && !WaitForForeground()) return EDITED_END_OF_INPUT;
    const bool heldBefore = EditorHoldsTerminal();
    if (!HoldTerminal()) return EDITOR_UNAVAILABLE;
    // What the kernel's line held of a line begun there is its characters, as it edited them.
    if (!heldBefore) TakeLineBegun();
    const SettingsFound found = KeepEditorSettings();
    if (found == SETTINGS_WITHOUT_ECHO) return EDITOR_UNAVAILABLE;
    UseTerminalKeys(UserSettings());  // once a line: a session reset leaves the reader none
    KeyReaderReset(&S().reader);
    S().shownCleared = false;
    LineEditBegin(&S().edit);
    S().inForeground = false;
    TakeRedraws();  // the prompt was just written at the width now
    const char *rows = ScreenRowText();
    memcpy(S().promptRows, rows, strlen(rows) + 1);  // both SCREEN_ROW_SIZE: the record's text fits
    TakePrompt();
    NoteEditedLineStart();
    // The prompt is on the screen with the cursor after it. Keys the kernel echoed before the
    // editor took the terminal, or that were queued, stand there too: the first drawing is whole.
    // Where the editor held the terminal before, keys queued since were not echoed: only the prompt
    // stands there, and keys typed ahead are drawn after it, not with a whole first drawing.
    S().drawn = NothingDrawn();
    if (heldBefore) S().drawn = {0, true, 0, S().width};
    // After a stop the prompt has the shell's rows below it: it is drawn again where fg left the
    // cursor, also where the kernel's line read it until the user turned echo on again.
    const bool continued = S().continuedMidLine;
    S().continuedMidLine = false;
    if ((waited || continued) && !Redraw(REDRAW_AFTER_STOP)) return EDITED_END_OF_INPUT;
    const EditedLine read = EditLine(line, length);
    if (read == EDITED_LET_GO) S().letGo = false;
    return read;
}

void LineEditorRemember(const unsigned char *bytes, size_t count)
{
    static LineCharacter characters[LINE_BYTES];
    if (g_state != EDITOR_STARTED) return;
    const unsigned char *end = bytes + count;
    while (bytes < end) {
        const void *lineEnd = memchr(bytes, '\n', static_cast<size_t>(end - bytes));
        const unsigned char *next =
            lineEnd != nullptr ? static_cast<const unsigned char *>(lineEnd) + 1 : end;
        size_t length = static_cast<size_t>(next - bytes);
        while (length > 0 && (bytes[length - 1] == '\n' || bytes[length - 1] == '\r')) --length;
        const locale_t previous = uselocale(g_locale);
        const size_t decoded = DecodeTypedLine(bytes, length, characters, LINE_BYTES);
        uselocale(previous);
        LineEditRemember(&S().edit, characters, decoded);
        bytes = next;
    }
}
