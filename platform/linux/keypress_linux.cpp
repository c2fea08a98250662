// Key-press test on Linux: is a key waiting on a terminal, even on a line not yet ended? Where the
// line editor holds the terminal, canonical mode is off already: one look, and the key stays for
// the editor. On the kernel's own line what the terminal can still edit stays there: only the keys
// of an unfinished line are taken (key_queue), and the next line read begins with them. The
// answer is kept for about a millisecond, so that the test costs a loopback cycle next to nothing.
#include "platform/keypress.h"
#include "platform/linux/held_input.h"
#include "platform/linux/standard_streams.h"
#include "platform/linux/terminal/key_queue.h"
#include "platform/linux/terminal/terminal_modes.h"
#include "platform/linux/terminal/terminal_read.h"

#include <cstdint>
#include <ctime>

// Asking the terminal costs several system calls (about 20 microseconds), far more than the board
// calls of a loopback cycle: an answer of "no key" stands until about a millisecond has passed on
// the coarse clock, unless the dialogue has read the console since. Even reading the coarse clock
// costs more than a simulated board's calls, so it is read only every so many checks: as many as
// the clock shows to fit in a quarter of that millisecond. A typed key is seen a few milliseconds
// later at most, however long a cycle takes.
static constexpr int64_t CHECK_INTERVAL_NS = 1000000;
static constexpr int64_t NS_PER_SECOND = 1000000000;
static constexpr int64_t CLOCK_READS_PER_INTERVAL = 4;
static constexpr unsigned MOST_CHECKS_PER_CLOCK_READ = 256;

static bool g_noKeyStands = false;
static int64_t g_noKeyAtNs = 0;
static unsigned long g_noKeyAtRead = 0;
static unsigned g_checksSinceClockRead = 0;
static unsigned g_checksPerClockRead = 1;
static int64_t g_clockReadAtNs = 0;

// The coarse clock: its resolution is the kernel's tick, and reading it costs no system call.
static int64_t CoarseNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<int64_t>(now.tv_sec) * NS_PER_SECOND + now.tv_nsec;
}

// Paces the clock reads by the checks' own speed. While the clock shows no step between two reads
// the checks come fast, and the next read waits for twice as many; once it steps, for as many as
// fit in a quarter of the interval at the pace it shows.
static void PaceClockReads(int64_t now, unsigned checks)
{
    const int64_t elapsed = now - g_clockReadAtNs;
    g_clockReadAtNs = now;
    if (elapsed <= 0) {
        if (g_checksPerClockRead < MOST_CHECKS_PER_CLOCK_READ) g_checksPerClockRead *= 2;
        return;
    }
    const int64_t fitting = CHECK_INTERVAL_NS / CLOCK_READS_PER_INTERVAL * checks / elapsed;
    g_checksPerClockRead = fitting < 1                            ? 1
                           : fitting > MOST_CHECKS_PER_CLOCK_READ ? MOST_CHECKS_PER_CLOCK_READ
                                                                  : static_cast<unsigned>(fitting);
}

// The common answer, cheaply: the last "no key" still stands.
static bool NoKeyStillStands()
{
    if (!g_noKeyStands || ConsoleInputReadCount() != g_noKeyAtRead) return false;
    if (++g_checksSinceClockRead < g_checksPerClockRead) return true;
    const int64_t now = CoarseNs();
    PaceClockReads(now, g_checksSinceClockRead);
    g_checksSinceClockRead = 0;
    return now - g_noKeyAtNs < CHECK_INTERVAL_NS;
}

bool ConsoleKeyPressWaiting()
{
    if (NoKeyStillStands()) return false;
    // Redirected input never holds a key press, as on the Windows console.
    if (!StandardInputIsTerminal()) return false;
    if (ConsoleInputHeld()) return true;
    const unsigned long reads = ConsoleInputReadCount();
    // A continue in the foreground puts the editor's settings back first, so keys typed after it
    // wait unechoed too; or, with echo turned off meanwhile, hands the terminal to its own line.
    KeepEditorSettings();
    const bool waiting = EditorHoldsTerminal() ? InForeground() && TerminalInputWaiting() : TakeWaitingKeys();
    g_noKeyStands = !waiting;
    g_noKeyAtNs = g_clockReadAtNs = CoarseNs();
    g_noKeyAtRead = reads;
    g_checksSinceClockRead = 0;
    return waiting;
}
