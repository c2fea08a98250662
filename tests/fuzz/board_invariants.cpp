// The board-call invariants of the fuzz targets, and the menu's actions wrapped at link time so
// that the observer knows which one runs.
#include "tests/fuzz/board_invariants.h"
#include "tests/fake_board/fake_cgos_control.h"

#include <cstdlib>

// Checks the board calls of a dialogue while they happen and its outcome afterwards, and aborts at
// the first broken rule. The fake board hands each call to Observe, which judges it by the state
// earlier calls left and by the menu choice that the link-time wrappers set. CheckDialogueEnd then
// compares the totals with the exit status. WatchBoardCalls must run before the dialogue, since it
// installs the observer, clears the state and sets the report that failures are written to.
static int g_activeChoice = 0;  // the menu choice whose action is running, 0 in the menu
static bool g_opened = false;
static bool g_shutDown = false;
static uint32_t g_handle = 0;
static unsigned g_uninitializeCalls = 0;
static unsigned g_portCalls = 0;  // direction settings, reads and writes
static FILE *g_report = nullptr;
static void (*g_writeCheck)(uint32_t value, int choice) = nullptr;

// Aborting makes libFuzzer treat the input as a crash and keep it.
[[noreturn]] static void Violation(const char *what, const FakeCgosCall *call)
{
    char text[96];
    FakeCgosFormatCall(call, text, sizeof text);
    fprintf(g_report, "invariant broken: %s at %s (choice %d)\n", what, text, g_activeChoice);
    abort();
}

// False while the menu itself runs, as the callers pass choices from 1 to 7 and the menu is 0.
static bool ChoiceIn(int a, int b, int c)
{
    return g_activeChoice == a || g_activeChoice == b || g_activeChoice == c;
}

static void Observe(const FakeCgosCall *call)
{
    // Tested before the kind, so a second uninitialize call is caught here as well.
    if (g_shutDown) Violation("a board call after shutdown", call);
    switch (call->kind) {
    case FAKE_BOARD_OPEN:
        // A result of 0 counts as a failed open, also when the script's handle byte is 0.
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
    // Closing has no unit and is no port call. g_opened stays set, because CheckDialogueEnd needs
    // to know that the board was opened.
    if (call->kind == FAKE_BOARD_CLOSE) return;
    if (call->args[1] != 0) Violation("a call on another unit", call);
    ++g_portCalls;
    if (call->kind == FAKE_IO_SET_DIRECTION) {
        if (call->args[2] > 0xFF) Violation("a direction above 0xFF", call);
        if (!ChoiceIn(1, 2, 7)) Violation("a direction setting outside choices 1, 2 and 7", call);
    }
    if (call->kind == FAKE_IO_WRITE) {
        if (call->args[2] > 0xFF) Violation("a port value above 0xFF", call);
        if (!ChoiceIn(5, 6, 7)) Violation("a port write outside choices 5, 6 and 7", call);
        // Comes after the range and choice checks, so the check sees values up to 0xFF from
        // choices 5, 6 or 7. Writes that the script fails arrive here too.
        if (g_writeCheck != nullptr) g_writeCheck(call->args[2], g_activeChoice);
    }
}

// Relies on the linker's --wrap option: references to the symbol go to __wrap_ and __real_ reaches
// the real action. The names are mangled, with the length in front, so renaming an action means
// changing its entry here and the link option.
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

// Bytes 6, 65, 165, 7 give "handle=7 port=165 fail=IORead@2", as 65 % 64 + 1 is 2. The + 1 avoids
// call 0, which the parser refuses.
void ScriptBoard(const unsigned char *bytes)
{
    char script[128];
    const unsigned kind = bytes[0];
    if (kind < FAKE_KIND_COUNT)
        snprintf(script, sizeof script, "handle=%u port=%u fail=%s@%u", bytes[3], bytes[2], KIND_NAMES[kind],
                 bytes[1] % 64 + 1);
    else
        snprintf(script, sizeof script, "handle=%u port=%u", bytes[3], bytes[2]);
    if (FakeCgosSetScript(script) != 0) abort();
}

// The write check is kept, and g_handle needs no clearing because it is compared only after an
// open.
void WatchBoardCalls(FILE *report)
{
    g_report = report;
    FakeCgosSetObserver(Observe);
    g_activeChoice = 0;
    g_opened = false;
    g_shutDown = false;
    g_uninitializeCalls = 0;
    g_portCalls = 0;
}

void WatchPortWrites(void (*check)(uint32_t value, int choice)) { g_writeCheck = check; }

void CheckDialogueEnd(int status, bool inputRefused)
{
    // A failed start-up is judged by the last case alone, whether or not the input was refused.
    if (g_opened && inputRefused && (status != 1 || g_uninitializeCalls != 1 || g_portCalls != 0)) {
        fprintf(g_report, "invariant broken: refused input with status %d, %u shutdowns, %u port calls\n",
                status, g_uninitializeCalls, g_portCalls);
        abort();
    }
    if (g_opened && !inputRefused && (status != 0 || g_uninitializeCalls != 1)) {
        fprintf(g_report, "invariant broken: shutdown ran %u times, status %d\n", g_uninitializeCalls,
                status);
        abort();
    }
    if (!g_opened && (status == 0 || g_uninitializeCalls != 0)) {
        fprintf(g_report, "invariant broken: failed start-up with status %d, %u shutdowns\n", status,
                g_uninitializeCalls);
        abort();
    }
}
