// Fuzzes the dialogue on a pseudo-terminal with the line editor: the first bytes script the fake
// board, the rest is typed as keys, 16 at a time (an Esc that ends a group stands alone), so that
// control keys, lone Escs, escape sequences whole, cut short and unknown, bytes of no character, long lines
// and keys during a loopback run all reach the editor and the real key-press test. Checks the board calls as
// the pipe target does, that every dialogue ends, that no input changes the user's settings that the program
// keeps to give back, nor the editor's settings on the terminal, and that a byte written by choice 5 is the
// number that stood on the screen's answer line, rendered by libvterm, when Enter was pressed.
#include "demo/console.h"
#include "demo/demo.h"
#include "platform/linux/terminal/core/key_reader.h"
#include "platform/linux/terminal/terminal_modes.h"
#include "platform/linux/terminal/terminal_session.h"
#include "tests/fuzz/board_invariants.h"
#include "tests/support/leading_number.h"

#include <vterm.h>

#include <atomic>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

constexpr size_t KEYS_AT_ONCE = 16;
constexpr auto BETWEEN_KEYS = std::chrono::microseconds(500);
constexpr auto AFTER_A_LONE_ESC =
    std::chrono::milliseconds(KEY_TIMEOUT_MS + 100);  // longer than the editor waits
constexpr auto WHILE_WAITING_FOR_THE_EDITOR = std::chrono::microseconds(100);
constexpr uint8_t ESC = 0x1b;
constexpr auto BETWEEN_ENDINGS = std::chrono::milliseconds(5);
// Typed after the input until the dialogue ends: let output held by Ctrl-S go on, kill the line,
// then end the input on it.
constexpr char ENDING[] = "\x11\x15\x04";
constexpr unsigned short ROWS = 24;
constexpr unsigned short COLUMNS = 40;  // narrower than the longest prompt

static int g_master = -1;
static int g_terminal = -1;  // the terminal's program side, where the marks below are written
static termios g_user;
static FILE *g_report = nullptr;
static FILE *g_silence = nullptr;
static VTerm *g_screen = nullptr;  // the terminal's screen as a person sees it
static std::mutex g_drawing;
static const char BYTE_PROMPT[] = "Enter value 0-255 or q to quit:";  // one row at this width
static constexpr int32_t LOW_BYTE = 0xFF;
// Written to the terminal after all the program wrote, and taken out of what is drawn: once it
// comes out on the screen's side, so has all that the program wrote before it, echoes too.
static const char DRAWN_MARK[] = "\x1b_fuzz_terminal: drawn\x1b\\";
static constexpr size_t DRAWN_MARK_LENGTH = sizeof DRAWN_MARK - 1;
static std::string g_undrawn;      // what came and may be the start of a mark, not yet drawn
static unsigned long g_marks = 0;  // the marks come out so far

// Renders what the terminal has for the screen, the marks taken out and counted.
static void Draw()
{
    std::lock_guard<std::mutex> drawing(g_drawing);
    char drawn[4096];
    for (ssize_t got; (got = read(g_master, drawn, sizeof drawn)) > 0;) {
        g_undrawn.append(drawn, static_cast<size_t>(got));
        for (size_t mark; (mark = g_undrawn.find(DRAWN_MARK)) != std::string::npos; ++g_marks) {
            vterm_input_write(g_screen, g_undrawn.data(), mark);
            g_undrawn.erase(0, mark + DRAWN_MARK_LENGTH);
        }
        // A mark's start at the end waits for the rest of it.
        size_t kept = DRAWN_MARK_LENGTH - 1 < g_undrawn.size() ? DRAWN_MARK_LENGTH - 1 : g_undrawn.size();
        while (kept > 0 && g_undrawn.compare(g_undrawn.size() - kept, kept, DRAWN_MARK, kept) != 0) --kept;
        vterm_input_write(g_screen, g_undrawn.data(), g_undrawn.size() - kept);
        g_undrawn.erase(0, g_undrawn.size() - kept);
    }
}

// Returns once the screen shows all that was written to the terminal before the call: a mark
// written after it has come out. Output held by Ctrl-S holds the mark too, until Ctrl-Q.
static bool WaitUntilDrawn()
{
    unsigned long marks = 0;
    {
        std::lock_guard<std::mutex> drawing(g_drawing);
        marks = g_marks;
    }
    if (write(g_terminal, DRAWN_MARK, DRAWN_MARK_LENGTH) != static_cast<ssize_t>(DRAWN_MARK_LENGTH))
        return false;
    for (;;) {
        Draw();
        {
            std::lock_guard<std::mutex> drawing(g_drawing);
            if (g_marks > marks) return true;
        }
        pollfd ready = {g_master, POLLIN, 0};
        poll(&ready, 1, -1);
    }
}

static std::string Row(int row)
{
    char text[512];
    VTermRect rect = {row, row + 1, 0, COLUMNS};
    const size_t length = vterm_screen_get_text(vterm_obtain_screen(g_screen), text, sizeof text, rect);
    return std::string(text, length);
}

// The answer on the screen: the line of the last prompt of choice 5 above the cursor, over every
// row from the prompt's to the one above the cursor (Enter started the cursor's row), blank cells
// as spaces: an answer read but not drawn, or drawn on a row of its own, shows as what those rows
// hold. No prompt on the screen (a line longer than the screen) leaves nothing to check: false;
// nor does a row that starts as the prompt after a full row, which may be that prompt or the
// answer's own text: the prompt is not looked for above it, where an earlier one stands.
static bool ShownAnswer(std::string *answer)
{
    VTermPos cursor;
    vterm_state_get_cursorpos(vterm_obtain_state(g_screen), &cursor);
    for (int row = cursor.row - 1; row >= 0; --row) {
        // The prompt starts its row, after a line end: the same text typed as an answer does not,
        // though a line that wraps can set it at a row's start, after a full row (where a prompt
        // after a full row is then not checked).
        if (Row(row).rfind(BYTE_PROMPT, 0) != 0) continue;
        if (row > 0 && Row(row - 1).size() >= static_cast<size_t>(COLUMNS)) return false;
        answer->clear();
        for (int next = row; next < cursor.row; ++next) {
            std::string text = Row(next);
            if (next + 1 < cursor.row && text.size() < static_cast<size_t>(COLUMNS))
                text.resize(COLUMNS, ' ');
            *answer += text;
        }
        answer->erase(0, sizeof BYTE_PROMPT - 1);
        while (!answer->empty() && answer->back() == ' ') answer->pop_back();
        return true;
    }
    return false;
}

[[noreturn]] static void Broken(const char *what)
{
    fprintf(g_report, "invariant broken: %s\n", what);
    abort();
}

// Lines typed ahead of the first prompt are echoed by the kernel as they are typed, wherever the
// cursor stands then: the screen is the answer once the editor holds the terminal.
static void CheckWrite(uint32_t value, int choice)
{
    if (choice != 5 || !EditorHoldsTerminal()) return;
    // The program waits here, all it wrote for the line written to the terminal, which hands it to
    // the screen's side a moment later (later still on a loaded machine): the screen is judged
    // once it has come out.
    if (!WaitUntilDrawn()) Broken("the terminal cannot be written");
    std::lock_guard<std::mutex> drawing(g_drawing);
    std::string answer;
    int32_t shown = 0;
    // An answer without a number writes the previous value again: nothing to compare.
    if (!ShownAnswer(&answer) || !LeadingNumber(answer, &shown)) return;
    if ((static_cast<uint32_t>(shown) & LOW_BYTE) == value) return;
    fprintf(g_report, "invariant broken: wrote 0x%x with \"%s\" on the screen\n", value, answer.c_str());
    abort();
}

static bool SameSettings(const termios &a, const termios &b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The key reader's time: the clock's, moved on past the key timeout by the typist once the editor
// waits for what follows a lone Esc, where a terminal would wait the timeout out.
static std::atomic<int64_t> g_timeMovedMs{0};
static constexpr int64_t MS_PER_SECOND = 1000;
static constexpr long NS_PER_MS = 1000000;

static int64_t KeyTimeMs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * MS_PER_SECOND + now.tv_nsec / NS_PER_MS + g_timeMovedMs.load();
}

// A signal of the harness's own, which only ends the editor's wait: poll is never restarted after
// a handler, where the other calls are (SA_RESTART). The program takes over no signal that has a
// handler already.
static int WakeSignal() { return SIGRTMIN + 2; }  // glibc keeps the first two
static void Woken(int) {}

// What the thread reading the terminal is doing, as the kernel says: blocked in poll with a timeout
// of its own (a key begun waits for its next byte), blocked reading with nothing begun (poll with
// no timeout, or the kernel's line's read of standard input), or anything else (running, drawing).
enum ReaderWait { WAITS_FOR_A_KEYS_NEXT_BYTE, WAITS_FOR_A_KEY, BUSY };
static constexpr long POLL_CALL = 7;  // x86-64's numbers, as the fuzz build runs there
static constexpr long READ_CALL = 0;
static constexpr int POLL_TIMEOUT_ARGUMENT = 3;

// The bytes the thread has read, as the kernel counts them: in a run, the dialogue reads nothing
// but the terminal.
static long long BytesRead(pid_t reader)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/self/task/%d/io", static_cast<int>(reader));
    FILE *file = fopen(path, "r");
    if (file == nullptr) return -1;
    long long bytes = -1;
    if (fscanf(file, "rchar: %lld", &bytes) != 1) bytes = -1;
    fclose(file);
    return bytes;
}

static ReaderWait ReaderWaiting(pid_t reader)
{
    // Bytes typed and not yet read: the reader has yet to take them.
    int unread = 0;
    if (ioctl(STDIN_FILENO, FIONREAD, &unread) != 0 || unread != 0) return BUSY;
    char path[64];
    snprintf(path, sizeof path, "/proc/self/task/%d/syscall", static_cast<int>(reader));
    FILE *file = fopen(path, "r");
    if (file == nullptr) return BUSY;
    long call = -1;
    unsigned long long arguments[POLL_TIMEOUT_ARGUMENT] = {};
    const int read = fscanf(file, "%ld %llx %llx %llx", &call, &arguments[0], &arguments[1], &arguments[2]);
    fclose(file);
    if (read < 1 + POLL_TIMEOUT_ARGUMENT) return BUSY;
    const int timeout = static_cast<int>(arguments[POLL_TIMEOUT_ARGUMENT - 1]);
    // A poll that does not wait (the key-press test's) is no wait at all.
    if (call == POLL_CALL && timeout != 0) return timeout < 0 ? WAITS_FOR_A_KEY : WAITS_FOR_A_KEYS_NEXT_BYTE;
    if (call == READ_CALL && arguments[0] == STDIN_FILENO) return WAITS_FOR_A_KEY;
    return BUSY;
}

// After a group that ends in Esc, once the reader has read all that was typed (allRead bytes by
// the kernel's count): where the editor waits for what follows the Esc, time moves past the timeout
// and the wait ends, and the typist goes on once the editor has taken the Esc alone and waits for a
// key again. Where the Esc is no key begun (quoted, or read by the kernel's line), the typist goes
// on once the reader waits with nothing begun. Otherwise (keys the kernel's line takes itself, such
// as Ctrl-S, are never read; a loopback run reads nothing) it goes on after the timeout, as it
// would on a terminal.
static void LetTheEscStandAlone(pthread_t readerThread, pid_t reader, long long allRead,
                                const std::atomic<bool> &ended)
{
    const auto end = std::chrono::steady_clock::now() + AFTER_A_LONE_ESC;
    bool moved = false;
    while (!ended && std::chrono::steady_clock::now() < end) {
        if (BytesRead(reader) < allRead) {
            std::this_thread::sleep_for(WHILE_WAITING_FOR_THE_EDITOR);
            continue;
        }
        const ReaderWait waiting = ReaderWaiting(reader);
        if (waiting == WAITS_FOR_A_KEY) return;
        if (waiting == WAITS_FOR_A_KEYS_NEXT_BYTE && !moved) {
            g_timeMovedMs += KEY_TIMEOUT_MS;
            moved = true;
        }
        if (waiting == WAITS_FOR_A_KEYS_NEXT_BYTE) pthread_kill(readerThread, WakeSignal());
        std::this_thread::sleep_for(WHILE_WAITING_FOR_THE_EDITOR);
    }
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_report = stderr;
    g_silence = fopen("/dev/null", "w");
    struct sigaction wake = {};
    wake.sa_handler = Woken;
    wake.sa_flags = SA_RESTART;
    sigemptyset(&wake.sa_mask);
    if (sigaction(WakeSignal(), &wake, nullptr) != 0) return 1;
    TerminalSessionUseClock(KeyTimeMs);
    int slave = -1;
    winsize size = {ROWS, COLUMNS, 0, 0};
    if (g_silence == nullptr || openpty(&g_master, &slave, nullptr, nullptr, &size) != 0 ||
        dup2(slave, STDIN_FILENO) < 0 || dup2(slave, STDOUT_FILENO) < 0 ||
        tcgetattr(STDIN_FILENO, &g_user) != 0)
        return 1;
    g_terminal = slave;
    // This terminal is not the fuzzer's controlling one: Ctrl-C and Ctrl-\ send no signal, but
    // would still flush its queues, and what the program wrote would never reach the screen.
    g_user.c_lflag |= NOFLSH;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &g_user) != 0) return 1;
    setenv("TERM", "xterm", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    g_screen = vterm_new(ROWS, COLUMNS);
    vterm_set_utf8(g_screen, 1);
    vterm_screen_reset(vterm_obtain_screen(g_screen), 1);
    fcntl(g_master, F_SETFL, fcntl(g_master, F_GETFL) | O_NONBLOCK);
    // What the program draws is rendered at once, so that it never waits for the screen.
    std::thread([] {
        for (;;) {
            pollfd drawn = {g_master, POLLIN, 0};
            poll(&drawn, 1, -1);
            Draw();
        }
    }).detach();
    // The screen's answer line against the byte written; VELMOR_FUZZ_SCREEN_ORACLE=0 leaves it
    // out, to look at the other invariants alone.
    const char *screenOracle = getenv("VELMOR_FUZZ_SCREEN_ORACLE");
    if (screenOracle == nullptr || strcmp(screenOracle, "0") != 0) WatchPortWrites(CheckWrite);
    return 0;
}

// Types all of the bytes, waiting while the terminal's input is full. False once it cannot.
static bool Type(const uint8_t *bytes, size_t count, const std::atomic<bool> &ended)
{
    while (count > 0 && !ended) {
        const ssize_t typed = write(g_master, bytes, count);
        if (typed < 0 && errno != EAGAIN) return false;
        if (typed <= 0) {
            std::this_thread::sleep_for(BETWEEN_KEYS);
            continue;
        }
        bytes += typed;
        count -= static_cast<size_t>(typed);
    }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < BOARD_SCRIPT_BYTES) return 0;
    ScriptBoard(data);
    ConsoleReset();
    WatchBoardCalls(g_report);
    tcflush(STDIN_FILENO, TCIFLUSH);  // nothing typed for the dialogue before
    // Each dialogue on a screen of its own, once all before it is drawn.
    if (!WaitUntilDrawn()) Broken("the terminal cannot be written");
    {
        std::lock_guard<std::mutex> drawing(g_drawing);
        vterm_screen_reset(vterm_obtain_screen(g_screen), 1);
    }

    std::atomic<bool> ended{false};
    const pthread_t readerThread = pthread_self();
    const pid_t reader = gettid();
    std::thread typist([&] {
        const long long readBefore = BytesRead(reader);
        long long typed = 0;
        for (size_t at = BOARD_SCRIPT_BYTES; at < size && !ended; at += KEYS_AT_ONCE) {
            const size_t count = size - at < KEYS_AT_ONCE ? size - at : KEYS_AT_ONCE;
            if (!Type(data + at, count, ended)) return;
            typed += static_cast<long long>(count);
            // An Esc that ends a group of keys stands alone: the editor takes it as a key of its own.
            if (data[at + count - 1] == ESC)
                LetTheEscStandAlone(readerThread, reader, readBefore + typed, ended);
            else
                std::this_thread::sleep_for(BETWEEN_KEYS);
        }
        while (!ended) {
            if (!Type(reinterpret_cast<const uint8_t *>(ENDING), sizeof ENDING - 1, ended)) return;
            std::this_thread::sleep_for(BETWEEN_ENDINGS);
        }
    });
    FILE *savedStderr = stderr;
    stderr = g_silence;  // the dialogue's failure reports go nowhere; the fuzzer's still show
    const int status = RunDemo();
    stderr = savedStderr;
    ended = true;
    typist.join();

    CheckDialogueEnd(status);
    termios now;
    if (tcgetattr(STDIN_FILENO, &now) != 0) Broken("the terminal's settings cannot be read");
    if (!EditorHoldsTerminal()) {
        if (!SameSettings(now, g_user)) Broken("the kernel's line changed the terminal's settings");
        return 0;
    }
    if (!SameSettings(UserSettings(), g_user)) Broken("the user's settings kept are not the user's");
    termios editor = g_user;
    editor.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    editor.c_cc[VMIN] = 1;
    editor.c_cc[VTIME] = 0;
    if (!SameSettings(now, editor)) Broken("the terminal is not in the editor's settings between dialogues");
    return 0;
}
