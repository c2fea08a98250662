// Fuzzes the dialogue on a pseudo-terminal with the line editor: the first bytes script the fake
// board, the rest is typed as keys, a few at a time, so that control keys, escape sequences whole,
// cut short and unknown, bytes of no character, long lines and keys during a loopback run all
// reach the editor and the real key-press test. Checks the board calls as the pipe target does,
// that every dialogue ends, and that no input changes the user's settings that the program keeps
// to give back, nor the editor's settings on the terminal.
#include "demo/console.h"
#include "demo/demo.h"
#include "platform/linux/terminal_modes.h"
#include "tests/fuzz/board_invariants.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

constexpr size_t KEYS_AT_ONCE = 16;
constexpr auto BETWEEN_KEYS = std::chrono::microseconds(500);
constexpr auto BETWEEN_ENDINGS = std::chrono::milliseconds(5);
// Typed after the input until the dialogue ends: kill the line, then end the input on it.
constexpr char ENDING[] = "\x15\x04";
constexpr unsigned short ROWS = 24;
constexpr unsigned short COLUMNS = 40;  // narrower than the longest prompt

static int g_master = -1;
static termios g_user;
static FILE *g_report = nullptr;
static FILE *g_silence = nullptr;

static bool SameSettings(const termios &a, const termios &b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

[[noreturn]] static void Broken(const char *what)
{
    fprintf(g_report, "invariant broken: %s\n", what);
    abort();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_report = stderr;
    g_silence = fopen("/dev/null", "w");
    int slave = -1;
    winsize size = {ROWS, COLUMNS, 0, 0};
    if (g_silence == nullptr || openpty(&g_master, &slave, nullptr, nullptr, &size) != 0 ||
        dup2(slave, STDIN_FILENO) < 0 || dup2(slave, STDOUT_FILENO) < 0 ||
        tcgetattr(STDIN_FILENO, &g_user) != 0)
        return 1;
    close(slave);
    setenv("TERM", "xterm", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    // What the program draws is read away at once, so that it never waits for the screen.
    std::thread([] {
        char drawn[4096];
        while (read(g_master, drawn, sizeof drawn) > 0) {}
    }).detach();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < BOARD_SCRIPT_BYTES) return 0;
    ScriptBoard(data);
    ConsoleReset();
    WatchBoardCalls(g_report);
    tcflush(STDIN_FILENO, TCIFLUSH);  // nothing typed for the dialogue before

    std::atomic<bool> ended{false};
    std::thread typist([&] {
        for (size_t at = BOARD_SCRIPT_BYTES; at < size && !ended; at += KEYS_AT_ONCE) {
            const size_t count = size - at < KEYS_AT_ONCE ? size - at : KEYS_AT_ONCE;
            if (write(g_master, data + at, count) < 0) return;
            std::this_thread::sleep_for(BETWEEN_KEYS);
        }
        while (!ended) {
            if (write(g_master, ENDING, sizeof ENDING - 1) < 0) return;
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
