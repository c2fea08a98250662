// The line editor of a Linux terminal: libedit, loaded when the first terminal line is read, so a
// system without it still runs the program on the kernel's own line. The program keeps the
// terminal's settings and signals in its own hands: whatever ends or stops the program while a
// line is edited leaves the terminal as it was before.
#include "platform/linux/held_input.h"
#include "platform/linux/line_editor.h"
#include "platform/linux/screen_line.h"

#include <histedit.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <dlfcn.h>
#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

static const char EDITOR_LIBRARY[] = "libedit.so.2";
static constexpr int HISTORY_LINES = 500;
static constexpr size_t REMEMBERED_LINE_SIZE = 1024;

// The libedit calls the program makes, found by name once it is loaded.
struct EditorCalls {
    EditLine *(*init)(const char *, FILE *, FILE *, FILE *);
    int (*set)(EditLine *, int, ...);
    int (*get)(EditLine *, int, ...);
    const char *(*gets)(EditLine *, int *);
    void (*resize)(EditLine *);
    History *(*historyInit)();
    int (*history)(History *, HistEvent *, int, ...);
};

enum EditorState { EDITOR_NOT_LOADED, EDITOR_LOADED, EDITOR_MISSING };
enum TerminalPair { PAIR_UNKNOWN, PAIR_ONE_TERMINAL, PAIR_NOT_ONE_TERMINAL };

static EditorState g_state = EDITOR_NOT_LOADED;
static TerminalPair g_pair = PAIR_UNKNOWN;
static EditorCalls g_calls;
static EditLine *g_editor = nullptr;
static History *g_history = nullptr;
static locale_t g_locale = static_cast<locale_t>(nullptr);

// The line being edited: the settings it left and will come back to.
static mbstate_t g_shift;
static termios g_lineSettings;     // the kernel's line, as before the editor
static termios g_editingSettings;  // the editor's, while a stop interrupts them
static volatile sig_atomic_t g_resumed = 0;
static volatile sig_atomic_t g_resized = 0;
static int g_wake[2] = {-1, -1};  // a resume or a resize writes here, so a wait for keys ends

template <typename Call>
static bool Find(void *library, const char *name, Call *call)
{
    *call = reinterpret_cast<Call>(dlsym(library, name));
    return *call != nullptr;
}

static bool Load()
{
    void *library = dlopen(EDITOR_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    EditorCalls &c = g_calls;
    if (Find(library, "el_init", &c.init) && Find(library, "el_set", &c.set) &&
        Find(library, "el_get", &c.get) && Find(library, "el_gets", &c.gets) &&
        Find(library, "el_resize", &c.resize) && Find(library, "history_init", &c.historyInit) &&
        Find(library, "history", &c.history))
        return true;
    dlclose(library);
    return false;
}

// Both streams on one terminal: the editor draws where the dialogue writes. Not a terminal now
// means never one in this run.
static bool OneTerminal()
{
    if (g_pair == PAIR_UNKNOWN) {
        struct stat in;
        struct stat out;
        const bool same = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && fstat(STDIN_FILENO, &in) == 0 &&
                          fstat(STDOUT_FILENO, &out) == 0 && in.st_rdev == out.st_rdev;
        g_pair = same ? PAIR_ONE_TERMINAL : PAIR_NOT_ONE_TERMINAL;
    }
    return g_pair == PAIR_ONE_TERMINAL;
}

// A terminal type named, and not one without cursor control; whether the system knows it, and
// whether it can clear a line, libedit tells once it has started.
static bool NamedTerminalType()
{
    const char *type = getenv("TERM");
    return type != nullptr && type[0] != '\0' && strcmp(type, "dumb") != 0 && strcmp(type, "emacs") != 0;
}

static bool InForeground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

static bool InForegroundWithLineAndEcho()
{
    termios settings;
    if (!InForeground() || tcgetattr(STDIN_FILENO, &settings) != 0) return false;
    return (settings.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
}

static int NextKey(EditLine *, wchar_t *key);

static char *Prompt(EditLine *) { return const_cast<char *>(ScreenLine()); }

// What libedit says of itself (an unknown terminal type, say) is for nobody: the standard streams
// carry only the dialogue and its failure reports.
static FILE *Silence() { return fopen("/dev/null", "we"); }

static bool StartEditor()
{
    FILE *silence = Silence();
    if (silence == nullptr || pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    g_locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (g_locale == static_cast<locale_t>(nullptr))
        g_locale = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    const locale_t previous = uselocale(g_locale);
    g_editor = g_calls.init("velmor-gpio-demo", stdin, stdout, silence);
    uselocale(previous);
    char *clearLine = nullptr;
    if (g_editor == nullptr || g_calls.get(g_editor, EL_GETTC, "ce", &clearLine, nullptr) != 0 ||
        clearLine == nullptr)
        return false;
    g_history = g_calls.historyInit();
    HistEvent event;
    if (g_history == nullptr || g_calls.history(g_history, &event, H_SETSIZE, HISTORY_LINES) != 0)
        return false;
    g_calls.set(g_editor, EL_EDITOR, "emacs");
    g_calls.set(g_editor, EL_SIGNAL, 0);
    g_calls.set(g_editor, EL_HIST, g_calls.history, g_history);
    g_calls.set(g_editor, EL_PROMPT, Prompt);
    g_calls.set(g_editor, EL_GETCFN, NextKey);
    return true;
}

bool LineEditorUsable()
{
    if (g_state == EDITOR_MISSING || !OneTerminal() || !NamedTerminalType() || !InForegroundWithLineAndEcho())
        return false;
    if (g_state == EDITOR_NOT_LOADED) g_state = Load() && StartEditor() ? EDITOR_LOADED : EDITOR_MISSING;
    return g_state == EDITOR_LOADED;
}

static void EndingSignal(int signal)
{
    tcsetattr(STDIN_FILENO, TCSANOW, &g_lineSettings);
    ::signal(signal, SIG_DFL);
    raise(signal);  // acts once this handler returns and the signal is no longer held
}

// The shell gets its terminal as it was; the editor's settings come back with the program.
static void StoppingSignal(int signal)
{
    const int savedErrno = errno;
    if (InForeground()) {
        tcgetattr(STDIN_FILENO, &g_editingSettings);
        tcsetattr(STDIN_FILENO, TCSANOW, &g_lineSettings);
    }
    struct sigaction stop = {};
    struct sigaction handler = {};
    stop.sa_handler = SIG_DFL;
    sigaction(signal, &stop, &handler);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    raise(signal);  // held while this handler runs: it stops the program only once unblocked
    // cppcheck-suppress unreachableCode ; raise returns while the signal is held
    sigprocmask(SIG_UNBLOCK, &only, nullptr);  // stops here until continued
    sigaction(signal, &handler, nullptr);
    errno = savedErrno;
}

static void NotedSignal(int signal)
{
    const int savedErrno = errno;
    if (signal == SIGCONT) g_resumed = 1;
    if (signal == SIGWINCH) g_resized = 1;
    if (write(g_wake[1], "", 1) < 0) {}  // full already: the wait ends anyway
    errno = savedErrno;
}

struct HandledSignal {
    int number;
    void (*handler)(int);
};

// Whatever ends the program undoes the editor's settings first; a stop gives them back to the
// shell; a resume and a resize draw the line again.
static const HandledSignal HANDLED_SIGNALS[] = {
    {SIGHUP, EndingSignal},    {SIGINT, EndingSignal},    {SIGQUIT, EndingSignal}, {SIGTERM, EndingSignal},
    {SIGUSR1, EndingSignal},   {SIGUSR2, EndingSignal},   {SIGALRM, EndingSignal}, {SIGVTALRM, EndingSignal},
    {SIGPROF, EndingSignal},   {SIGXCPU, EndingSignal},   {SIGXFSZ, EndingSignal}, {SIGTSTP, StoppingSignal},
    {SIGTTIN, StoppingSignal}, {SIGTTOU, StoppingSignal}, {SIGCONT, NotedSignal},  {SIGWINCH, NotedSignal},
};
static constexpr size_t HANDLED_COUNT = sizeof HANDLED_SIGNALS / sizeof HANDLED_SIGNALS[0];
static struct sigaction g_previous[HANDLED_COUNT];

// Installed only while a line is edited, and only over a default: a signal the parent had the
// program ignore stays ignored.
static void HandleSignals()
{
    for (size_t i = 0; i < HANDLED_COUNT; ++i) {
        struct sigaction action = {};
        action.sa_handler = HANDLED_SIGNALS[i].handler;  // no SA_RESTART: the read sees the signal
        sigemptyset(&action.sa_mask);
        sigaction(HANDLED_SIGNALS[i].number, nullptr, &g_previous[i]);
        if (g_previous[i].sa_handler == SIG_DFL) sigaction(HANDLED_SIGNALS[i].number, &action, nullptr);
    }
}

static void RestoreSignals()
{
    for (size_t i = 0; i < HANDLED_COUNT; ++i) sigaction(HANDLED_SIGNALS[i].number, &g_previous[i], nullptr);
}

// After a stop or a resize the editor's settings come back and the prompt and the line are drawn
// again, on the line where the cursor now stands.
static void Redraw()
{
    if (g_resumed) {
        g_resumed = 0;
        if (InForeground()) tcsetattr(STDIN_FILENO, TCSANOW, &g_editingSettings);
    }
    if (g_resized) {
        g_resized = 0;
        g_calls.resize(g_editor);
    }
    if (write(STDOUT_FILENO, "\r", 1) < 0) return;
    g_calls.set(g_editor, EL_REFRESH);
}

// Waits for the next byte of the terminal: -1 on an error, 0 at its end. A stop or a resize may
// come at any moment, not only during a read: the wait ends for it, and the line is drawn again.
static int ReadKeyByte(unsigned char *byte)
{
    for (;;) {
        if (g_resumed || g_resized) Redraw();
        pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if ((waits[1].revents & POLLIN) != 0) {
            char drained[16];
            while (read(g_wake[0], drained, sizeof drained) > 0) {}
            continue;
        }
        if (waits[0].revents == 0) continue;
        const ssize_t got = read(STDIN_FILENO, byte, 1);
        if (got >= 0) return static_cast<int>(got);
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
    }
}

// The editor's source of keys: those held for the line, then the terminal, as characters
// of the locale's character set.
static int NextKey(EditLine *, wchar_t *key)
{
    for (;;) {
        unsigned char byte = 0;
        if (!TakeHeldKey(&byte)) {
            const int got = ReadKeyByte(&byte);
            if (got <= 0) return got;
        }
        const char c = static_cast<char>(byte);
        const size_t used = mbrtowc(key, &c, 1, &g_shift);
        if (used == static_cast<size_t>(-2)) continue;  // more bytes of one character
        if (used == static_cast<size_t>(-1)) {
            memset(&g_shift, 0, sizeof g_shift);
            *key = static_cast<wchar_t>(byte);  // shown and read as the byte it is
        }
        return 1;
    }
}

static void Remember(const char *line, size_t length)
{
    char entry[REMEMBERED_LINE_SIZE];
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) --length;
    if (length == 0) return;
    const size_t kept = length < sizeof entry - 1 ? length : sizeof entry - 1;
    memcpy(entry, line, kept);
    entry[kept] = '\0';
    HistEvent event;
    g_calls.history(g_history, &event, H_ENTER, entry);
}

void LineEditorRemember(const unsigned char *bytes, size_t count)
{
    if (g_state != EDITOR_LOADED) return;
    const char *line = reinterpret_cast<const char *>(bytes);
    const char *end = line + count;
    while (line < end) {
        const void *lineEnd = memchr(line, '\n', static_cast<size_t>(end - line));
        const char *next = lineEnd != nullptr ? static_cast<const char *>(lineEnd) + 1 : end;
        Remember(line, static_cast<size_t>(next - line));
        line = next;
    }
}

EditedLine LineEditorRead(const char **line, size_t *length)
{
    if (g_state != EDITOR_LOADED || tcgetattr(STDIN_FILENO, &g_lineSettings) != 0) return EDITOR_UNAVAILABLE;
    memset(&g_shift, 0, sizeof g_shift);
    g_resumed = 0;
    g_resized = 0;
    // The prompt is on the screen already: the editor draws it again over itself, from the
    // line's start, and so knows where the cursor is.
    if (write(STDOUT_FILENO, "\r", 1) < 0) return EDITOR_UNAVAILABLE;
    HandleSignals();
    const locale_t previous = uselocale(g_locale);
    int count = 0;
    const char *edited = g_calls.gets(g_editor, &count);
    const int readErrno = errno;
    uselocale(previous);
    fflush(stdout);
    tcsetattr(STDIN_FILENO, TCSANOW, &g_lineSettings);
    RestoreSignals();
    if (edited == nullptr || count <= 0) {
        errno = readErrno;
        return count < 0 ? EDITED_READ_ERROR : EDITED_END_OF_INPUT;
    }
    Remember(edited, static_cast<size_t>(count));
    *line = edited;
    *length = static_cast<size_t>(count);
    return EDITED_LINE;
}
