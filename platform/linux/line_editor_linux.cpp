// The line editor of a Linux terminal: libedit, loaded at the first line read in the foreground, so
// a system without it still runs the program on the kernel's own line. libedit only edits: the
// terminal's modes belong to terminal_modes, its output goes through the dialogue's own waiting
// write, and its keys come through the read function here, which waits out stops and resizes,
// reads characters in the terminal's character set, and turns the editing keys of every common
// terminal into the ones bound here.
#include "platform/linux/editor_library.h"
#include "platform/linux/key_reader.h"
#include "platform/linux/line_editor.h"
#include "platform/linux/screen_row.h"
#include "platform/linux/standard_streams.h"
#include "platform/linux/terminal_locale.h"
#include "platform/linux/terminal_modes.h"
#include "platform/linux/terminal_output.h"

#include <histedit.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <cwctype>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <unistd.h>

static const char PROGRAM_NAME[] = "velmor-gpio-demo";
static constexpr int HISTORY_LINES = 500;
static constexpr size_t REMEMBERED_LINE_SIZE = 1024;
static constexpr size_t TYPED_SIZE = 4096;  // a terminal's whole input
static constexpr int KEY_CODES = 256;       // libedit's key map: one command for each code
static constexpr size_t KEY_NAME_SIZE = 8;  // "\\377" and its terminator
static constexpr unsigned char FIRST_PRINTABLE = 0x20;
static constexpr unsigned char DELETE_KEY = 0x7f;
static constexpr unsigned char FIRST_LATIN1_PRINTABLE = 0xa0;
static constexpr size_t SETTY_WORDS = 128;
static constexpr int NO_TIMEOUT = -1;
static constexpr long NS_PER_MS = 1000000;
static constexpr long MS_PER_SECOND = 1000;

// EDITOR_INPUT_ENDED: the terminal would never let the program read in the foreground. Whether
// the editor holds the terminal is for terminal_modes alone to say.
enum EditorState { EDITOR_UNDECIDED, EDITOR_STARTED, EDITOR_NOT_USED, EDITOR_INPUT_ENDED };
// BYTE_LET_GO: the user turned echo off while the program was stopped; the line goes to the
// kernel's line as it stands.
enum ByteRead { BYTE_READ, BYTE_TIMED_OUT, BYTE_END, BYTE_ERROR, BYTE_LET_GO };

static EditorState g_state = EDITOR_UNDECIDED;
static const EditorCalls *g_calls = nullptr;
static EditLine *g_editor = nullptr;
static History *g_history = nullptr;
static FILE *g_output = nullptr;
static FILE *g_silence = nullptr;
static locale_t g_locale = static_cast<locale_t>(nullptr);
static char g_clearBelow[CLEAR_BELOW_SIZE] = "";  // the terminal's sequence that clears to its end

// The line being read: its prompt, and the input's state.
static char g_prompt[SCREEN_ROW_SIZE];
static unsigned char g_typed[TYPED_SIZE];  // keys taken from the terminal before the line began
static size_t g_typedCount = 0;
static size_t g_typedAt = 0;
static bool g_inputEnded = false;  // the read function told libedit of the end of the input
static bool g_letGo = false;       // the editor let the terminal go in the middle of the line
static char g_lineLetGo[TYPED_SIZE];
static size_t g_lineLetGoLength = 0;

// What the editor does: each key of the key reader is handed to libedit as a code of its own,
// bound to one command. Nothing else is bound: libedit's own key map, its command line, its
// searches and its repeat counts are out of reach.
struct BoundKey {
    EditorKey key;
    unsigned char code;
    const char *command;
};
static const char *const INSERT_AND_DELETE_CAPABILITIES[] = {"im", "ic", "IC", "ip", "ei",
                                                             "dm", "dc", "DC", "ed"};
static const char CLEAR_LINE_COMMAND[] = "velmor-clear-line";
static const char ERASE_WORD_COMMAND[] = "velmor-erase-word";
static const BoundKey BOUND[] = {
    {KEY_LEFT, 0x02, "ed-prev-char"},
    {KEY_RIGHT, 0x06, "ed-next-char"},
    {KEY_WORD_LEFT, 0x0f, "ed-prev-word"},
    {KEY_WORD_RIGHT, 0x14, "em-next-word"},
    {KEY_HOME, 0x01, "ed-move-to-beg"},
    {KEY_END, 0x05, "ed-move-to-end"},
    {KEY_DELETE, 0x18, "ed-delete-next-char"},
    {KEY_UP, 0x10, "ed-prev-history"},
    {KEY_DOWN, 0x0e, "ed-next-history"},
    {KEY_ERASE_CHARACTER, 0x08, "ed-delete-prev-char"},
    {KEY_ERASE_WORD, 0x17, ERASE_WORD_COMMAND},
    {KEY_KILL_LINE, 0x15, "em-kill-line"},
    {KEY_KILL_TO_END, 0x0b, "ed-kill-line"},
    {KEY_CLEAR_LINE, 0x0c, CLEAR_LINE_COMMAND},
    {KEY_ENTER, 0x0a, "ed-newline"},
    {KEY_END_OF_INPUT, 0x04, "em-delete-or-list"},
};

static int NextKey(EditLine *, wchar_t *key);

static char *Prompt(EditLine *) { return g_prompt; }

// Esc on its own: the whole line goes, as on the Windows console.
static unsigned char ClearLine(EditLine *editor, int)
{
    const LineInfoW *line = g_calls->wline(editor);
    g_calls->cursor(editor, static_cast<int>(line->lastchar - line->cursor));
    g_calls->deletestr(editor, static_cast<int>(line->lastchar - line->buffer));
    return CC_REFRESH;
}

// The word before the cursor, as the kernel's line erases it.
static unsigned char EraseWord(EditLine *editor, int)
{
    const LineInfoW *line = g_calls->wline(editor);
    const size_t erased = WordEraseLength(line->buffer, static_cast<size_t>(line->cursor - line->buffer));
    if (erased > 0) g_calls->deletestr(editor, static_cast<int>(erased));
    return CC_REFRESH;
}

// The terminal's erase, kill, word-erase and end-of-input keys, however stty has set them.
static void UseTerminalKeys(const termios &user)
{
    KeyReaderUseTerminalKeys({user.c_cc[VERASE], user.c_cc[VKILL], user.c_cc[VWERASE], user.c_cc[VEOF]});
}

// libedit's settings for editing and for the line's end are the editor's, word for word, so that
// its own changes of the terminal change nothing.
static void HandEditorSettingsToLibrary()
{
    for (const char *mode : {"-d", "-x"}) {
        const char *words[SETTY_WORDS] = {"setty", mode};
        const size_t count = 2 + EditorSettingsWords(words + 2, SETTY_WORDS - 2);
        g_calls->parse(g_editor, static_cast<int>(count), words);
    }
}

// After the terminal's settings were found again: the keys and libedit's settings follow them.
static void FollowUserSettings()
{
    UseTerminalKeys(UserSettings());
    const locale_t previous = uselocale(g_locale);
    HandEditorSettingsToLibrary();
    uselocale(previous);
}

// libedit's messages (an unknown terminal type, say) are for nobody. /dev/null is only opened,
// never made.
static FILE *OpenSilence()
{
    const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    FILE *silence = fdopen(fd, "w");
    if (silence == nullptr) close(fd);
    return silence;
}

static void Release()
{
    if (g_editor != nullptr) g_calls->end(g_editor);
    if (g_history != nullptr) g_calls->historyEnd(g_history);
    if (g_output != nullptr) fclose(g_output);
    if (g_silence != nullptr) fclose(g_silence);
    g_editor = nullptr;
    g_history = nullptr;
    g_output = g_silence = nullptr;
}

// A code as libedit's bindings name it, whatever the locale: octal, or "^@" for 0.
static bool Bind(unsigned char code, const char *command)
{
    char name[KEY_NAME_SIZE] = "^@";
    if (code != 0) snprintf(name, sizeof name, "\\%03o", code);
    return g_calls->set(g_editor, EL_BIND, name, command, nullptr) == 0;
}

// Every setting is made in the terminal's locale: libedit builds its key map from it, so that
// every printable character inserts itself.
static bool Configure()
{
    HistEvent event;
    g_history = g_calls->historyInit();
    if (g_history == nullptr || g_calls->history(g_history, &event, H_SETSIZE, HISTORY_LINES) != 0 ||
        g_calls->history(g_history, &event, H_SETUNIQUE, 1) != 0)
        return false;
    EditLine *e = g_editor;
    bool set =
        g_calls->set(e, EL_EDITOR, "emacs") == 0 && g_calls->set(e, EL_SIGNAL, 0) == 0 &&
        g_calls->set(e, EL_HIST, g_calls->history, g_history) == 0 &&
        g_calls->set(e, EL_PROMPT, Prompt) == 0 && g_calls->set(e, EL_GETCFN, NextKey) == 0 &&
        g_calls->set(e, EL_ADDFN, CLEAR_LINE_COMMAND, "Clear the whole line", ClearLine) == 0 &&
        g_calls->set(e, EL_ADDFN, ERASE_WORD_COMMAND, "Erase the word before the cursor", EraseWord) == 0;
    // Every code first does nothing or inserts itself, then the editor's keys get their commands.
    for (int code = 0; set && code < KEY_CODES; ++code) {
        const bool inserts =
            code == '\t' || (code >= FIRST_PRINTABLE && code < DELETE_KEY) || code >= FIRST_LATIN1_PRINTABLE;
        set = Bind(static_cast<unsigned char>(code), inserts ? "ed-insert" : "ed-unassigned");
    }
    for (const BoundKey &bound : BOUND) set = set && Bind(bound.code, bound.command);
    // libedit's shortcuts of inserting and deleting characters in place lose the rest of a line
    // that wraps (a character typed at its start blanked the row below): without them it writes
    // the line's characters themselves, as they are.
    for (const char *capability : INSERT_AND_DELETE_CAPABILITIES)
        set = set && g_calls->set(e, EL_SETTC, capability, "", nullptr) == 0;
    return set;
}

static bool Start(const termios &user)
{
    g_locale = TerminalLocale();
    g_silence = OpenSilence();
    g_output = OpenTerminalStream();
    if (g_locale == static_cast<locale_t>(nullptr) || g_silence == nullptr || g_output == nullptr) {
        Release();
        return false;
    }
    const locale_t previous = uselocale(g_locale);
    g_editor = g_calls->initFd(PROGRAM_NAME, stdin, g_output, g_silence, STDIN_FILENO, STDOUT_FILENO,
                               fileno(g_silence));
    const bool started = g_editor != nullptr && Configure();
    if (started) UseTerminalKeys(user);
    uselocale(previous);
    if (!started) Release();
    UndoLibraryStart(user);
    return started;
}

// The settings a line starts in take the editor: canonical mode with echo.
static bool SettingsTakeEditor(const termios &settings)
{
    return (settings.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
}

static bool EditorWouldHold()
{
    termios now;
    return EditorHoldsTerminal() || (tcgetattr(STDIN_FILENO, &now) == 0 && SettingsTakeEditor(now));
}

// On one terminal of a named type, in the foreground.
static EditorState Decide(const char *type)
{
    termios user;
    if (tcgetattr(STDIN_FILENO, &user) != 0 || !SettingsTakeEditor(user)) return EDITOR_NOT_USED;
    if (!TerminalLocaleReadsOutput() || (g_calls = LoadEditorLibrary()) == nullptr) return EDITOR_NOT_USED;
    return TerminalTypeEditable(*g_calls, type, g_clearBelow) && Start(user) ? EDITOR_STARTED
                                                                             : EDITOR_NOT_USED;
}

bool LineEditorUsable()
{
    if (g_state == EDITOR_UNDECIDED) {
        // libedit started in the background would stop the program with SIGTTOU: the choice waits
        // for the foreground.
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

// Draws the prompt and the line again: on the row where the cursor stands after a stop (the
// shell's fg leaves it at a row's start), or on a new row after a resize, since a terminal that
// reflows its rows leaves the old drawing where the program cannot know.
static void Redraw(unsigned redraws)
{
    if ((redraws & REDRAW_AFTER_RESIZE) != 0) g_calls->resize(g_editor);
    const char *start = (redraws & REDRAW_AFTER_RESIZE) != 0 ? "\r\n" : "\r";
    const char *row = ScreenRowText();
    if (!WriteToTerminal(start, strlen(start)) || !WriteToTerminal(g_clearBelow, strlen(g_clearBelow)) ||
        !WriteToTerminal(row, strlen(row)) || !WriteToTerminal("\r", 1))
        return;
    snprintf(g_prompt, sizeof g_prompt, "%s", ScreenPrompt());
    g_calls->set(g_editor, EL_REFRESH);
}

// After a stop the user's settings are found again and the editor's put back, then the line is
// drawn; in the background nothing is drawn.
static void CatchUp()
{
    const SettingsFound found = KeepEditorSettings();
    if (found == SETTINGS_FOUND_AGAIN) FollowUserSettings();
    if (found == SETTINGS_WITHOUT_ECHO) g_letGo = true;
    if (RedrawPending() && InForeground() && EditorHoldsTerminal()) Redraw(TakeRedraws());
}

static int RemainingMs(const timespec &deadline)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long ms =
        (deadline.tv_sec - now.tv_sec) * MS_PER_SECOND + (deadline.tv_nsec - now.tv_nsec) / NS_PER_MS;
    return ms > 0 ? static_cast<int>(ms) : 0;
}

static timespec DeadlineIn(int ms)
{
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += ms / MS_PER_SECOND;
    deadline.tv_nsec += (ms % MS_PER_SECOND) * NS_PER_MS;
    if (deadline.tv_nsec >= NS_PER_MS * MS_PER_SECOND) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= NS_PER_MS * MS_PER_SECOND;
    }
    return deadline;
}

// The next byte of the terminal, within timeoutMs (NO_TIMEOUT: however long it takes). A stop, a
// continue or a resize ends the wait and is caught up with. In the background nothing is read: the
// read there stops the program until fg. A hung-up terminal is the end of the input.
static ByteRead NextByte(unsigned char *byte, int timeoutMs)
{
    if (g_typedAt < g_typedCount) {
        *byte = g_typed[g_typedAt++];
        return BYTE_READ;
    }
    const timespec deadline = DeadlineIn(timeoutMs > 0 ? timeoutMs : 0);
    for (;;) {
        CatchUp();
        if (g_letGo) return BYTE_LET_GO;
        if (!InForeground() && !WaitForForeground()) return BYTE_END;
        pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {TerminalEventDescriptor(), POLLIN, 0}};
        const int ready = poll(waits, 2, timeoutMs == NO_TIMEOUT ? -1 : RemainingMs(deadline));
        if (ready < 0 && errno != EINTR) return BYTE_ERROR;
        if (ready == 0) return BYTE_TIMED_OUT;
        if (ready < 0) continue;
        if ((waits[1].revents & POLLIN) != 0) DrainTerminalEvents();
        if (waits[0].revents == 0) continue;
        const ssize_t got = read(STDIN_FILENO, byte, 1);
        if (got == 1) return BYTE_READ;
        if (got == 0 || errno == EIO) return BYTE_END;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return BYTE_ERROR;
    }
}

// The line as it stands, in the terminal's character set, for the kernel's line to go on with.
static void KeepLineLetGo(EditLine *editor)
{
    const LineInfoW *line = g_calls->wline(editor);
    mbstate_t shift = {};
    g_lineLetGoLength = 0;
    for (const wchar_t *at = line->buffer; at < line->lastchar; ++at) {
        char bytes[MB_LEN_MAX];
        const size_t used = wcrtomb(bytes, *at, &shift);
        if (used == static_cast<size_t>(-1) || g_lineLetGoLength + used > sizeof g_lineLetGo) break;
        memcpy(g_lineLetGo + g_lineLetGoLength, bytes, used);
        g_lineLetGoLength += used;
    }
}

// The next key for libedit: a character, or the code bound to an editor key. libedit takes a 0
// in the middle of a line as a key to read past: an error is what makes it give the line up, and
// the end stays the end.
static int NextKey(EditLine *editor, wchar_t *key)
{
    EditorKey pressed = KEY_NOTHING;
    while (pressed == KEY_NOTHING || pressed == KEY_MORE_NEEDED) {
        unsigned char byte = 0;
        if (KeyReaderTakeByteToFeedAgain(&byte)) {
            pressed = KeyReaderFeed(byte, key);
            continue;
        }
        const ByteRead read = NextByte(&byte, pressed == KEY_MORE_NEEDED ? KEY_TIMEOUT_MS : NO_TIMEOUT);
        if (read == BYTE_END) {
            g_inputEnded = true;
            errno = 0;
            return -1;
        }
        if (read == BYTE_ERROR) return -1;
        if (read == BYTE_LET_GO) {
            KeepLineLetGo(editor);
            errno = 0;
            return -1;
        }
        pressed = read == BYTE_TIMED_OUT ? KeyReaderTimeout() : KeyReaderFeed(byte, key);
    }
    for (const BoundKey &bound : BOUND)
        if (bound.key == pressed) *key = bound.code;
    return 1;
}

// The longest start of the line, at most limit bytes, that ends where a character ends.
static size_t WholeCharacters(const char *line, size_t length, size_t limit)
{
    mbstate_t shift = {};
    size_t kept = 0;
    const locale_t previous = uselocale(g_locale);
    for (size_t at = 0; at < length;) {
        wchar_t character;
        size_t used = mbrtowc(&character, line + at, length - at, &shift);
        if (used == static_cast<size_t>(-2)) break;
        if (used == static_cast<size_t>(-1)) {
            shift = mbstate_t{};
            used = 1;
        }
        if (used == 0) used = 1;
        if (at + used > limit) break;
        at += used;
        kept = at;
    }
    uselocale(previous);
    return kept;
}

static void Remember(const char *line, size_t length)
{
    char entry[REMEMBERED_LINE_SIZE];
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) --length;
    if (length == 0) return;
    const size_t kept = WholeCharacters(line, length, sizeof entry - 1);
    memcpy(entry, line, kept);
    entry[kept] = '\0';
    HistEvent event;
    g_calls->history(g_history, &event, H_ENTER, entry);
}

void LineEditorRemember(const unsigned char *bytes, size_t count)
{
    if (g_state != EDITOR_STARTED) return;
    const char *line = reinterpret_cast<const char *>(bytes);
    const char *end = line + count;
    while (line < end) {
        const void *lineEnd = memchr(line, '\n', static_cast<size_t>(end - line));
        const char *next = lineEnd != nullptr ? static_cast<const char *>(lineEnd) + 1 : end;
        Remember(line, static_cast<size_t>(next - line));
        line = next;
    }
}

// From the first line on, the terminal stays in the editor's settings, and libedit's own end of
// each line leaves them so too; again after the user turned echo back on, once it had let go.
static bool HoldTerminal()
{
    if (EditorHoldsTerminal()) return true;
    termios user;
    if (tcgetattr(STDIN_FILENO, &user) != 0 || !SettingsTakeEditor(user)) return false;
    HoldTerminalForEditor(user);
    FollowUserSettings();
    return true;
}

EditedLine LineEditorRead(const unsigned char *typed, size_t typedCount, const char **line, size_t *length)
{
    if (g_state == EDITOR_INPUT_ENDED) return EDITED_END_OF_INPUT;
    if (g_state != EDITOR_STARTED || !HoldTerminal()) return EDITOR_UNAVAILABLE;
    const SettingsFound found = KeepEditorSettings();
    if (found == SETTINGS_WITHOUT_ECHO) return EDITOR_UNAVAILABLE;
    if (found == SETTINGS_FOUND_AGAIN) FollowUserSettings();
    g_typedCount = typedCount < sizeof g_typed ? typedCount : sizeof g_typed;
    memcpy(g_typed, typed, g_typedCount);
    g_typedAt = 0;
    KeyReaderReset();
    if ((TakeRedraws() & REDRAW_AFTER_RESIZE) != 0) g_calls->resize(g_editor);
    // The prompt is on the screen already: the editor draws its row again over itself, from the
    // row's start, and so knows where the cursor is.
    snprintf(g_prompt, sizeof g_prompt, "%s", ScreenPrompt());
    if (!WriteToTerminal("\r", 1)) return EDITED_END_OF_INPUT;
    const locale_t previous = uselocale(g_locale);
    int count = 0;
    const char *edited = g_calls->gets(g_editor, &count);
    const int readErrno = errno;
    uselocale(previous);
    fflush(g_output);
    PutEditorSettingsBack();
    if (g_letGo) {
        g_letGo = false;
        *line = g_lineLetGo;
        *length = g_lineLetGoLength;
        return EDITED_LET_GO;
    }
    // libedit may fail to put its settings back on a terminal that hung up; the input ended all
    // the same.
    if (edited == nullptr || count <= 0 || g_inputEnded) {
        errno = readErrno;
        return count < 0 && !g_inputEnded ? EDITED_READ_ERROR : EDITED_END_OF_INPUT;
    }
    NoteScreenRowEnd();  // the editor's echo of Enter
    Remember(edited, static_cast<size_t>(count));
    *line = edited;
    *length = static_cast<size_t>(count);
    return EDITED_LINE;
}
