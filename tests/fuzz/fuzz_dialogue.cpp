// Fuzzes the whole dialogue in-process: the first bytes script the fake board and the key press,
// the rest is standard input. Checks what must hold for any input and any board failure.
#include "demo/console.h"
#include "demo/demo.h"
#include "platform/win_kernel_seam.h"
#include "tests/fake_board/fake_cgos_control.h"
#include "tests/seams/test_seams.h"

#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

// Header bytes: failing call kind (a value past the last kind fails none), which call of that
// kind fails, the port value, the board handle, and the key-press check from which a key waits.
constexpr size_t HEADER_SIZE = 5;

static int g_activeChoice = 0;  // the menu choice whose action is running, 0 in the menu
static bool g_opened = false;
static bool g_shutDown = false;
static uint32_t g_handle = 0;
static unsigned g_uninitializeCalls = 0;
static FILE *g_report = nullptr;  // the real standard error, while the dialogue's goes nowhere

[[noreturn]] static void Violation(const char *what, const FakeCgosCall *call)
{
    char text[96];
    FakeCgosFormatCall(call, text, sizeof text);
    fprintf(g_report, "invariant broken: %s at %s (choice %d)\n", what, text, g_activeChoice);
    abort();
}

static bool ChoiceIn(int a, int b, int c)
{
    return g_activeChoice == a || g_activeChoice == b || g_activeChoice == c;
}

static void Observe(const FakeCgosCall *call)
{
    if (g_shutDown) Violation("a board call after shutdown", call);
    switch (call->kind) {
    case FAKE_BOARD_OPEN:
        g_opened = call->result != 0;
        g_handle = call->result;
        return;
    case FAKE_LIB_UNINITIALIZE:
        ++g_uninitializeCalls;
        g_shutDown = true;
        return;
    case FAKE_LIB_INITIALIZE:
    case FAKE_LIB_IS_AVAILABLE:
        return;
    default:
        break;
    }
    if (!g_opened) Violation("a board call without an open board", call);
    if (call->args[0] != g_handle) Violation("a call with another handle", call);
    if (call->kind == FAKE_BOARD_CLOSE) return;
    if (call->args[1] != 0) Violation("a call on another unit", call);
    if (call->kind == FAKE_IO_SET_DIRECTION) {
        if (call->args[2] > 0xFF) Violation("a direction above 0xFF", call);
        if (!ChoiceIn(1, 2, 7)) Violation("a direction setting outside choices 1, 2 and 7", call);
    }
    if (call->kind == FAKE_IO_WRITE) {
        if (call->args[2] > 0xFF) Violation("a port value above 0xFF", call);
        if (!ChoiceIn(5, 6, 7)) Violation("a port write outside choices 5, 6 and 7", call);
    }
}

// The menu's actions, wrapped at link time so the observer knows which one runs.
#define WRAP_ACTION(choice, mangled)    \
    extern "C" void __real_##mangled(); \
    extern "C" void __wrap_##mangled()  \
    {                                   \
        g_activeChoice = choice;        \
        __real_##mangled();             \
        g_activeChoice = 0;             \
    }
WRAP_ACTION(1, _Z20SetGpioConfigurationv)
WRAP_ACTION(2, _Z23SetGpioBitConfigurationv)
WRAP_ACTION(3, _Z12ReadPortBytev)
WRAP_ACTION(4, _Z12ReadPortBitsv)
WRAP_ACTION(5, _Z13WritePortBytev)
WRAP_ACTION(6, _Z12WritePortBitv)
WRAP_ACTION(7, _Z16PortLoopbackTestv)

static const char *const KIND_NAMES[] = {"LibInitialize",   "LibIsAvailable", "BoardOpen", "BoardClose",
                                         "LibUninitialize", "IOSetDirection", "IORead",    "IOWrite"};

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The dialogue's own output goes nowhere; the fuzzer's reports still reach the terminal.
    stdout = fopen("/dev/null", "w");
    g_report = stderr;
    return stdout != nullptr ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < HEADER_SIZE) return 0;
    char script[128];
    const unsigned kind = data[0];
    if (kind < FAKE_KIND_COUNT)
        snprintf(script, sizeof script, "handle=%u port=%u fail=%s@%u", data[3], data[2], KIND_NAMES[kind],
                 data[1] % 64 + 1);
    else
        snprintf(script, sizeof script, "handle=%u port=%u", data[3], data[2]);
    if (FakeCgosSetScript(script) != 0) abort();
    FakeCgosSetObserver(Observe);
    ScriptKeyPress(data[4]);
    WinKernelSeamReset();
    ConsoleReset();
    g_activeChoice = 0;
    g_opened = false;
    g_shutDown = false;
    g_uninitializeCalls = 0;

    // Standard input is the rest of the data, behind descriptor 0 as the program reads it.
    const int input = memfd_create("dialogue-input", 0);
    const size_t inputSize = size - HEADER_SIZE;
    if (input < 0 || write(input, data + HEADER_SIZE, inputSize) != static_cast<ssize_t>(inputSize) ||
        lseek(input, 0, SEEK_SET) != 0)
        abort();
    const int savedStdin = dup(STDIN_FILENO);
    dup2(input, STDIN_FILENO);
    close(input);
    FILE *savedStderr = stderr;
    stderr = stdout;
    int status = RunDemo();
    stderr = savedStderr;
    dup2(savedStdin, STDIN_FILENO);
    close(savedStdin);

    if (g_opened && (status != 0 || g_uninitializeCalls != 1)) {
        fprintf(g_report, "invariant broken: shutdown ran %u times, status %d\n", g_uninitializeCalls,
                status);
        abort();
    }
    if (!g_opened && (status == 0 || g_uninitializeCalls != 0)) {
        fprintf(g_report, "invariant broken: failed start-up with status %d, %u shutdowns\n", status,
                g_uninitializeCalls);
        abort();
    }
    return 0;
}
