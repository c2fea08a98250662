// The one owner of the terminal's modes on Linux. Once the line editor starts, the terminal keeps
// the editor's settings for the rest of the dialogue, so keys typed between two lines (during a
// loopback run, say) wait unechoed for the editor. Whatever ends or stops the program gives the
// user's settings back first, and only in the foreground: a background job never touches them.
#include "platform/linux/terminal/terminal_modes.h"
#include "platform/linux/terminal/core/terminal_keys.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

static bool g_holding = false;
static termios g_user;
static termios g_editor;
// Set by the handlers, taken by the dialogue: lock-free, so a signal between two looks is never lost.
static std::atomic<bool> g_settingsPending{false};
static std::atomic<unsigned> g_redrawPending{REDRAW_NONE};
static std::atomic<unsigned> g_continues{0};
static int g_events[2] = {-1, -1};  // a handler writes here, so that a wait for keys ends
// What the terminal held at the last continue, read in the handler: before the code the stop
// interrupted goes on, since that code may be about to write the editor's settings, which would
// hide what the user left.
static termios g_atContinue;
static volatile sig_atomic_t g_atContinueRead = 0;

// The kernel's line held with canonical mode off for a run's keys, and the settings before it.
static std::atomic<bool> g_immediate{false};
static termios g_beforeImmediate;
static void HandleSignalsOnce();

// The program's process group never changes (it makes no setpgid): asked once. A handler that
// asks first gets the same answer.
static pid_t OwnGroup()
{
    static volatile pid_t group = 0;
    if (group == 0) group = getpgrp();
    return group;
}

// A terminal that is not the controlling one (ENOTTY) is nobody else's to share.
bool InForeground()
{
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    if (foreground == -1) return errno == ENOTTY;
    return foreground == OwnGroup();
}

static termios EditorSettingsFrom(const termios &user)
{
    termios editor = user;
    editor.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    editor.c_cc[VMIN] = 1;
    editor.c_cc[VTIME] = 0;
    return editor;
}

// TCSANOW throughout: TCSADRAIN would wait for ever on a terminal paused with Ctrl-S; and it
// keeps the typed keys, where a flushing change would throw them away.
static void GiveBackUserSettings()
{
    if (!InForeground()) return;
    if (g_holding) tcsetattr(STDIN_FILENO, TCSANOW, &g_user);
    if (g_immediate.load()) tcsetattr(STDIN_FILENO, TCSANOW, &g_beforeImmediate);
}

bool HoldImmediateInput(const termios &settings)
{
    if (g_immediate.load()) return true;
    HandleSignalsOnce();
    termios immediate = settings;
    immediate.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    immediate.c_cc[VMIN] = 0;
    immediate.c_cc[VTIME] = 0;
    g_beforeImmediate = settings;
    g_immediate = true;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &immediate) == 0) return true;
    g_immediate = false;
    return false;
}

void ReleaseImmediateInput()
{
    if (!g_immediate.load()) return;
    if (InForeground()) tcsetattr(STDIN_FILENO, TCSANOW, &g_beforeImmediate);
    g_immediate = false;
}

bool ImmediateInputHeld() { return g_immediate.load(); }

EchoPause PauseEcho()
{
    EchoPause pause = {};
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &pause.signals);
    if (tcgetattr(STDIN_FILENO, &pause.settings) != 0 || (pause.settings.c_lflag & ECHO) == 0) return pause;
    termios quiet = pause.settings;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    pause.paused = tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
    return pause;
}

void ResumeEcho(const EchoPause &pause)
{
    if (pause.paused) tcsetattr(STDIN_FILENO, TCSANOW, &pause.settings);
    sigprocmask(SIG_SETMASK, &pause.signals, nullptr);
}

static void Wake()
{
    if (write(g_events[1], "", 1) < 0) {}  // full already: the wait ends anyway
}

// The key of a signal the terminal sent, echoed as the kernel's line echoes it where the user's
// settings echo (with echoctl: ^C, ^\; without, the key itself): the editor's settings echo
// nothing, and the key would leave no mark. A signal sent otherwise (kill) shows nothing, as on
// the kernel's line. The handler writes it itself, the one write past the terminal's one writer
// (a handler cannot wait for the buffered path); what it wrote is kept for that writer to note
// on the cursor's row once the handler has returned.
static char g_signalEcho[SIGNAL_ECHO_SIZE];
static std::atomic<size_t> g_signalEchoLength{0};

static void EchoSignalKey(int signal, const siginfo_t *info)
{
    if (!g_holding || info == nullptr || info->si_code != SI_KERNEL || (g_user.c_lflag & ECHO) == 0) return;
    const cc_t key = signal == SIGINT    ? g_user.c_cc[VINTR]
                     : signal == SIGQUIT ? g_user.c_cc[VQUIT]
                                         : _POSIX_VDISABLE;
    if (key == _POSIX_VDISABLE) return;
    char echoed[TYPED_ECHO_SIZE];
    const size_t length = TypedEcho(TerminalKeysOf(g_user), key, echoed);  // pure: safe in a handler
    if (write(STDOUT_FILENO, echoed, length) < 0) return;
    for (size_t i = 0; i < length; ++i) g_signalEcho[i] = echoed[i];
    g_signalEchoLength = length;
}

size_t TakeSignalEcho(char (&echoed)[SIGNAL_ECHO_SIZE])
{
    const size_t length = g_signalEchoLength.exchange(0);
    for (size_t i = 0; i < length; ++i) echoed[i] = g_signalEcho[i];
    return length;
}

static void EndingSignal(int signal, siginfo_t *info, void *)
{
    EchoSignalKey(signal, info);
    GiveBackUserSettings();
    ::signal(signal, SIG_DFL);
    raise(signal);  // acts once this handler returns and the signal is no longer held
}

// The shell gets the terminal as the user had it. Where the stop cannot happen (a group that no
// shell controls), the program goes on at once, and the editor's settings come back all the same.
static void StoppingSignal(int signal)
{
    const int savedErrno = errno;
    const unsigned continuesBefore = g_continues.load();
    GiveBackUserSettings();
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
    // The kernel's line was given back as it was: the next look holds it again, from the settings
    // the user may have changed meanwhile.
    g_immediate = false;
    g_settingsPending = true;
    if (g_continues.load() != continuesBefore) g_redrawPending.fetch_or(REDRAW_AFTER_STOP);
    Wake();
    errno = savedErrno;
}

static void ContinueSignal(int)
{
    const int savedErrno = errno;
    g_atContinueRead = tcgetattr(STDIN_FILENO, &g_atContinue) == 0;
    g_continues.fetch_add(1);
    g_settingsPending = true;
    g_redrawPending.fetch_or(REDRAW_AFTER_STOP);
    Wake();
    errno = savedErrno;
}

static void ResizeSignal(int)
{
    const int savedErrno = errno;
    g_redrawPending.fetch_or(REDRAW_AFTER_RESIZE);
    Wake();
    errno = savedErrno;
}

// Every catchable signal whose default ends the program, then the stop from the keyboard. SIGTTIN
// and SIGTTOU keep their default: at such a stop nothing is changed.
static const int ENDING_SIGNALS[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                     SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT,
                                     SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

// Only over a default: a signal the parent had the program ignore stays ignored, and a handler
// that is already there (a sanitizer's) stays.
static bool IsDefault(int number)
{
    struct sigaction previous = {};
    return sigaction(number, nullptr, &previous) == 0 && (previous.sa_flags & SA_SIGINFO) == 0 &&
           previous.sa_handler == SIG_DFL;
}

static void HandleWhereDefault(int number, void (*handler)(int))
{
    if (!IsDefault(number)) return;
    struct sigaction action = {};
    action.sa_handler = handler;  // no SA_RESTART: a read sees the signal
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
}

// The ending signals' handler is told who sent the signal: the terminal's keys are echoed.
static void HandleEndingWhereDefault(int number)
{
    if (!IsDefault(number)) return;
    struct sigaction action = {};
    action.sa_sigaction = EndingSignal;
    action.sa_flags = SA_SIGINFO;  // no SA_RESTART: a read sees the signal
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
}

static void HandleSignals()
{
    for (const int number : ENDING_SIGNALS) HandleEndingWhereDefault(number);
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) HandleEndingWhereDefault(number);
    HandleWhereDefault(SIGTSTP, StoppingSignal);
    HandleWhereDefault(SIGCONT, ContinueSignal);
    HandleWhereDefault(SIGWINCH, ResizeSignal);
}

static void HandleSignalsOnce()
{
    static bool handling = false;
    if (handling) return;
    atexit(GiveBackUserSettings);
    HandleSignals();
    handling = true;
}

void HoldTerminalForEditor(const termios &user)
{
    if (g_holding) return;
    ReleaseImmediateInput();
    if (g_events[0] < 0 && pipe2(g_events, O_CLOEXEC | O_NONBLOCK) != 0) g_events[0] = g_events[1] = -1;
    g_user = user;
    g_editor = EditorSettingsFrom(user);
    g_holding = true;
    HandleSignalsOnce();
    tcsetattr(STDIN_FILENO, TCSANOW, &g_editor);
}

bool EditorHoldsTerminal() { return g_holding; }

void WatchStops()
{
    if (g_events[0] < 0 && pipe2(g_events, O_CLOEXEC | O_NONBLOCK) != 0) g_events[0] = g_events[1] = -1;
    HandleSignalsOnce();
}

const termios &UserSettings() { return g_user; }

int TerminalEventDescriptor() { return g_events[0]; }

SettingsFound KeepEditorSettings()
{
    if (!g_holding || !g_settingsPending.load() || !InForeground()) return SETTINGS_AS_BEFORE;
    g_settingsPending = false;
    // What stood at the continue is the user's, unless nothing took the editor's away (a continue
    // without a stop): those are never taken for the user's.
    sigset_t continues;
    sigset_t previous;
    sigemptyset(&continues);
    sigaddset(&continues, SIGCONT);
    sigprocmask(SIG_BLOCK, &continues, &previous);
    termios found = g_atContinue;
    bool read = g_atContinueRead != 0;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (!read) read = tcgetattr(STDIN_FILENO, &found) == 0;  // continues the parent had ignored
    if (read && (found.c_lflag & ICANON) != 0) {
        g_user = found;
        g_editor = EditorSettingsFrom(found);
        if ((found.c_lflag & ECHO) == 0) {
            g_holding = false;
            return SETTINGS_WITHOUT_ECHO;
        }
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &g_editor);
    return SETTINGS_FOUND_AGAIN;
}

void DrainTerminalEvents()
{
    char drained[16];
    while (g_events[0] >= 0 && read(g_events[0], drained, sizeof drained) > 0) {}
}

unsigned TakeRedraws() { return g_redrawPending.exchange(REDRAW_NONE); }

bool RedrawPending() { return g_redrawPending.load() != REDRAW_NONE; }

bool SettingsPending() { return g_settingsPending.load(); }

bool TakeContinueOnKernelsLine()
{
    if (g_holding || !g_settingsPending.load() || !InForeground()) return false;
    return g_settingsPending.exchange(false);
}
