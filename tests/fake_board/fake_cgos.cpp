// Fake board library for tests: scripted results per call and a record of every call.
#define CGOS_BUILDING_LIBRARY
#include "tests/fake_board/fake_cgos_control.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

// Plays the board library for a program under test, with results decided by a script.
// FakeCgosSetScript parses the script into the globals below, and the Cgos functions pass through
// Call, which numbers the call, matches it against the failure rules, records and logs it, and
// tells the observer. Reads and writes then act on the port state according to what Call returned.
// The globals have no lock, so calls are expected from one thread at a time. The environment is
// consulted at the first call, unless a reset or a script came before it.
static constexpr size_t MAX_RECORDED_CALLS = 8192;
static constexpr size_t MAX_FAILURE_RULES = 32;
static constexpr size_t SCRIPT_WORD_SIZE = 64;
static constexpr size_t LOG_LINE_SIZE = 96;

struct FailureRule {
    FakeCgosKind kind;
    uint32_t fromCall;  // 1-based; 0 means every call
    bool andLater;
};

// Indexed by FakeCgosKind, so the order must follow the enum. The same names are matched in fail=
// words and printed in the log after "Cgos".
static const char *const KIND_NAMES[FAKE_KIND_COUNT] = {
    "LibInitialize",   "LibIsAvailable", "BoardOpen", "BoardClose",
    "LibUninitialize", "IOSetDirection", "IORead",    "IOWrite",
};
// How many of the four recorded arguments a log line shows, in the same order; the rest are filler
// zeros.
static const unsigned KIND_ARG_COUNTS[FAKE_KIND_COUNT] = {0, 0, 4, 1, 0, 3, 3, 3};

static bool g_loaded = false;  // the environment's script has been read
static uint32_t g_handle = 1;
static uint32_t g_port = 0;
static unsigned g_readDelayMs = 0;
static char g_readGate[256] = "";  // the file that says how many reads may be made; none: no gate
static unsigned g_gatedReads = 0;
static bool g_wired = false;
static uint32_t g_lastWrite = 0;
static uint32_t g_flippedRead = 0;  // 0: none

static constexpr uint32_t LOW_HALF = 0x0F;
static constexpr uint32_t HIGH_HALF = 0xF0;
static constexpr unsigned HALF_WIDTH = 4;
// Inverting one pin in each half keeps wired halves equal to each other: 0x33 becomes 0x22.
static constexpr uint32_t ONE_PIN_OF_EACH_HALF = 0x11;
static FailureRule g_rules[MAX_FAILURE_RULES];
static size_t g_ruleCount = 0;
static uint32_t g_callsOfKind[FAKE_KIND_COUNT];
static FakeCgosCall g_calls[MAX_RECORDED_CALLS];
// Goes on counting past MAX_RECORDED_CALLS, so it can exceed the number of entries kept in
// g_calls.
static size_t g_callCount = 0;
static FILE *g_log = nullptr;
static FakeCgosObserver g_observer = nullptr;

// Base 0 lets a script write 165 or 0xA5, and reads a leading 0 as octal. The whole text must be a
// number; on failure *value is left as it was.
static bool ParseNumber(const char *text, uint32_t *value)
{
    char *end = nullptr;
    unsigned long long parsed = strtoull(text, &end, 0);
    if (end == text || *end != '\0' || parsed > UINT32_MAX) return false;
    *value = static_cast<uint32_t>(parsed);
    return true;
}

// Cuts text in place: "IORead@2+" becomes the name "IORead" and the number "2", with andLater set.
// The rule is stored at the very end, so a refused word adds none.
static bool ParseFailure(char *text)
{
    if (g_ruleCount == MAX_FAILURE_RULES) return false;
    // FAKE_KIND_COUNT stands for "no such kind" until a name matches.
    FailureRule rule = {FAKE_KIND_COUNT, 0, false};
    char *at = strchr(text, '@');
    if (at != nullptr) {
        *at = '\0';
        char *plus = strchr(at + 1, '+');
        if (plus != nullptr) {
            if (plus[1] != '\0') return false;
            *plus = '\0';
            rule.andLater = true;
        }
        // An explicit 0 is refused because fromCall 0 already means every call.
        if (!ParseNumber(at + 1, &rule.fromCall) || rule.fromCall == 0) return false;
    }
    for (int kind = 0; kind < FAKE_KIND_COUNT; ++kind)
        if (strcmp(text, KIND_NAMES[kind]) == 0) rule.kind = static_cast<FakeCgosKind>(kind);
    if (rule.kind == FAKE_KIND_COUNT) return false;
    g_rules[g_ruleCount++] = rule;
    return true;
}

static bool ParseWord(char *word)
{
    char *equals = strchr(word, '=');
    if (equals == nullptr) return false;
    *equals = '\0';
    const char *key = word;
    char *value = equals + 1;
    uint32_t number = 0;
    // fail and read_gate take text, so they are handled before the value has to parse as a number.
    if (strcmp(key, "fail") == 0) return ParseFailure(value);
    if (strcmp(key, "read_gate") == 0)
        return static_cast<size_t>(snprintf(g_readGate, sizeof g_readGate, "%s", value)) < sizeof g_readGate;
    if (!ParseNumber(value, &number)) return false;
    if (strcmp(key, "handle") == 0)
        g_handle = number;
    else if (strcmp(key, "port") == 0)
        g_port = number;
    else if (strcmp(key, "read_delay_ms") == 0)
        g_readDelayMs = number;
    else if (strcmp(key, "wired") == 0 && number <= 1)
        g_wired = number == 1;
    else if (strcmp(key, "flip_read") == 0)
        g_flippedRead = number;
    else
        return false;
    return true;
}

// The log and the observer survive a reset. Old entries of g_rules and g_calls may stay in place,
// since their counts bound what is looked at.
extern "C" void FakeCgosReset(void)
{
    g_loaded = true;
    g_handle = 1;
    g_port = 0;
    g_readDelayMs = 0;
    g_readGate[0] = '\0';
    g_gatedReads = 0;
    g_wired = false;
    g_lastWrite = 0;
    g_flippedRead = 0;
    g_ruleCount = 0;
    g_callCount = 0;
    memset(g_callsOfKind, 0, sizeof g_callsOfKind);
}

// Words take effect as they are parsed: after -1, those before the bad word remain in force. A
// repeated key overwrites its earlier value, while fail= words add up.
extern "C" int FakeCgosSetScript(const char *script)
{
    FakeCgosReset();
    const char *p = script;
    while (*p != '\0') {
        size_t length = strcspn(p, " ;");
        // A word has at most 63 characters, its key included, which leaves 53 for the path after
        // "read_gate=".
        if (length >= SCRIPT_WORD_SIZE) return -1;
        if (length > 0) {
            char word[SCRIPT_WORD_SIZE];
            memcpy(word, p, length);
            word[length] = '\0';
            if (!ParseWord(word)) return -1;
        }
        p += length;
        // Steps over one separator but never over the terminator; two separators in a row give an
        // empty word, which is skipped.
        if (*p != '\0') ++p;
    }
    return 0;
}

// A process that uses the fake takes its script and log from the environment at the first call.
static void LoadFromEnvironment()
{
    // The log is opened here and nowhere else, so a process that resets or sets a script before
    // its first call writes no log.
    if (g_loaded) return;
    g_loaded = true;
    const char *script = getenv("FAKE_CGOS");
    if (script != nullptr && FakeCgosSetScript(script) != 0) {
        fprintf(stderr, "fake board: bad script '%s'\n", script);
        exit(99);
    }
    const char *logPath = getenv("FAKE_CGOS_LOG");
    if (logPath != nullptr) g_log = fopen(logPath, "ab");
}

extern "C" void FakeCgosFormatCall(const FakeCgosCall *call, char *text, size_t size)
{
    int used = snprintf(text, size, "Cgos%s(", KIND_NAMES[call->kind]);
    // used is the length the text needs, which passes size once the text is cut; stopping there
    // keeps size - used from wrapping around.
    for (unsigned i = 0; i < KIND_ARG_COUNTS[call->kind] && used >= 0 && size_t(used) < size; ++i) {
        const char *separator = i > 0 ? ", " : "";
        char *at = text + used;
        size_t room = size - size_t(used);
        unsigned arg = call->args[i];
        if (call->kind == FAKE_IO_READ && i == 2)
            used += snprintf(at, room, "%s%s", separator, arg != 0 ? "&value" : "NULL");
        else if (i == 2 && call->kind != FAKE_BOARD_OPEN)  // a direction or port value
            used += snprintf(at, room, "%s0x%x", separator, arg);
        else
            used += snprintf(at, room, "%s%u", separator, arg);
    }
    if (used >= 0 && size_t(used) < size) snprintf(text + used, size - size_t(used), ")");
}

// One matching rule is enough. With IORead@1 and IORead@3, five reads give 0, 1, 0, 1, 1.
static bool ScriptedToFail(FakeCgosKind kind, uint32_t nth)
{
    for (size_t i = 0; i < g_ruleCount; ++i) {
        const FailureRule &rule = g_rules[i];
        if (rule.kind != kind) continue;
        if (rule.fromCall == 0 || nth == rule.fromCall || (rule.andLater && nth > rule.fromCall)) return true;
    }
    return false;
}

// Records the call and returns whether the script lets it succeed.
static bool Call(FakeCgosKind kind, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3,
                 uint32_t successResult, uint32_t *result)
{
    LoadFromEnvironment();
    // Failed calls are counted too, so K in a rule is the position among all calls of the kind.
    uint32_t nth = ++g_callsOfKind[kind];
    bool succeeds = !ScriptedToFail(kind, nth);
    *result = succeeds ? successResult : 0;
    FakeCgosCall call = {kind, {a0, a1, a2, a3}, *result};
    if (g_callCount < MAX_RECORDED_CALLS) g_calls[g_callCount] = call;
    ++g_callCount;
    if (g_log != nullptr) {
        char line[LOG_LINE_SIZE];
        FakeCgosFormatCall(&call, line, sizeof line);
        fprintf(g_log, "%s\n", line);
        // Flushed line by line, so the log is complete up to this call even if the observer or the
        // program then aborts.
        fflush(g_log);
    }
    if (g_observer != nullptr) g_observer(&call);
    return succeeds;
}

extern "C" size_t FakeCgosCallCount(void) { return g_callCount; }

// Also null for a call that was counted but came after the record was full.
extern "C" const FakeCgosCall *FakeCgosCallAt(size_t index)
{
    return index < g_callCount && index < MAX_RECORDED_CALLS ? &g_calls[index] : nullptr;
}

extern "C" void FakeCgosSetObserver(FakeCgosObserver observer) { g_observer = observer; }

uint32_t CgosLibInitialize(void)
{
    uint32_t result;
    Call(FAKE_LIB_INITIALIZE, 0, 0, 0, 0, 1, &result);
    return result;
}

uint32_t CgosLibIsAvailable(void)
{
    uint32_t result;
    Call(FAKE_LIB_IS_AVAILABLE, 0, 0, 0, 0, 1, &result);
    return result;
}

uint32_t CgosBoardOpen(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    uint32_t result;
    // g_handle is evaluated as an argument before Call runs; without loading here, a first call
    // would return the default handle instead of the scripted one.
    LoadFromEnvironment();
    Call(FAKE_BOARD_OPEN, a, b, c, d, g_handle, &result);
    return result;
}

uint32_t CgosBoardClose(uint32_t handle)
{
    uint32_t result;
    Call(FAKE_BOARD_CLOSE, handle, 0, 0, 0, 1, &result);
    return result;
}

uint32_t CgosLibUninitialize(void)
{
    uint32_t result;
    Call(FAKE_LIB_UNINITIALIZE, 0, 0, 0, 0, 1, &result);
    return result;
}

uint32_t CgosIOSetDirection(uint32_t handle, uint32_t unit, uint32_t direction)
{
    uint32_t result;
    Call(FAKE_IO_SET_DIRECTION, handle, unit, direction, 0, 1, &result);
    return result;
}

// The port as the nth read sees it: the scripted value, or the last write with pins 0-3 wired to
// pins 4-7; the read that the script flips sees pins 0 and 4 inverted.
static uint32_t PortAsRead(uint32_t nth)
{
    // When wired, the scripted port value is not used. A last write of 0x41 reads as 0x41 | 0x10 |
    // 0x04 = 0x55.
    uint32_t port = g_port;
    if (g_wired)
        port = g_lastWrite | (g_lastWrite & LOW_HALF) << HALF_WIDTH | (g_lastWrite & HIGH_HALF) >> HALF_WIDTH;
    // nth starts at 1, so a g_flippedRead of 0 matches no read.
    return nth == g_flippedRead ? port ^ ONE_PIN_OF_EACH_HALF : port;
}

// Waits until the gate's file lets one more read be made.
static void WaitAtTheGate()
{
    // The file is opened afresh each round so that a test can raise the number while a read waits.
    // A missing file or one without a number allows 0. The number is a total since the reset: 3
    // lets reads 1 to 3 through. There is no time limit.
    for (;;) {
        unsigned allowed = 0;
        FILE *gate = fopen(g_readGate, "r");
        if (gate != nullptr) {
            if (fscanf(gate, "%u", &allowed) != 1) allowed = 0;
            fclose(gate);
        }
        if (g_gatedReads < allowed) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ++g_gatedReads;
}

uint32_t CgosIORead(uint32_t handle, uint32_t unit, uint32_t *value)
{
    uint32_t result;
    // The gate and the delay come from the script and are looked at before Call would load it.
    LoadFromEnvironment();
    // Waiting comes before Call, so a held read is not yet counted, logged or seen by the
    // observer.
    if (g_readGate[0] != '\0') WaitAtTheGate();
    if (g_readDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(g_readDelayMs));
    // Call has just advanced the counter, so it holds this read's own number. A null pointer is
    // recorded and otherwise ignored.
    if (Call(FAKE_IO_READ, handle, unit, value != nullptr, 0, 1, &result) && value != nullptr)
        *value = PortAsRead(g_callsOfKind[FAKE_IO_READ]);
    return result;
}

// A board library that lacks one call, for the start-up that must refuse it, is built without it.
#if !defined(FAKE_CGOS_WITHOUT_IO_WRITE)
uint32_t CgosIOWrite(uint32_t handle, uint32_t unit, uint32_t value)
{
    uint32_t result;
    // A failed write leaves the last value, so wired reads keep showing the one before it.
    if (Call(FAKE_IO_WRITE, handle, unit, value, 0, 1, &result)) g_lastWrite = value;
    return result;
}
#endif

#if defined(_WIN32)
#include <windows.h>

// The error mode the loading program has set when this library is loaded: with the system's error
// boxes on, a broken library would wait for a click. Written where FAKE_CGOS_ERROR_MODE_LOG names.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    const char *path = getenv("FAKE_CGOS_ERROR_MODE_LOG");
    if (reason != DLL_PROCESS_ATTACH || path == nullptr) return TRUE;
    FILE *log = fopen(path, "wb");
    // FALSE during process attach would make the load itself fail, so a log that cannot be opened
    // is passed over.
    if (log == nullptr) return TRUE;
    fprintf(log, "%x\n", GetErrorMode());
    fclose(log);
    return TRUE;
}
#endif
