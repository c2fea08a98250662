// The one editor session on a Linux terminal: its state, and its one reset.
#include "platform/linux/terminal/terminal_session.h"

#include <ctime>

// Keeps the process's single session in static storage, reset by the first Session() call and
// handed out by reference, so its callers share one state.
static constexpr int64_t MS_PER_SECOND = 1000;
static constexpr long NS_PER_MS = 1000000;

static TerminalSession g_session;
static bool g_begun = false;

TerminalSession &Session()
{
    if (!g_begun) TerminalSessionReset();
    return g_session;
}

static int64_t MonotonicMs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 5 s and 250000000 ns give 5 * 1000 + 250 = 5250 ms.
    return static_cast<int64_t>(now.tv_sec) * MS_PER_SECOND + now.tv_nsec / NS_PER_MS;
}

void TerminalSessionReset()
{
    // Taken directly: Session() would call back here while g_begun is still false.
    TerminalSession &s = g_session;
    g_begun = true;
    KeyBufferReset(&s.buffer);
    s.readBefore = false;
    s.endSeen = false;
    s.lineSettings = {};
    // Derived from the settings just zeroed, so it must come after them.
    s.lineKeys = TerminalKeysForTakenBytes(s.lineSettings);
    // Static storage starts null, so the first reset fills in the default.
    if (s.clock == nullptr) s.clock = MonotonicMs;
    KeyReaderInit(&s.reader);
    KeyReaderUseClock(&s.reader, s.clock);
    LineEditReset(&s.edit);
    s.promptRows[0] = '\0';
    s.promptCount = 0;
    s.width = s.height = 0;
    s.drawn = NothingDrawn();
    s.shownLength = s.shownChars = 0;
    s.shownCleared = false;
    s.letGo = false;
    s.inForeground = false;
    s.continuedMidLine = false;
    s.row.length = 0;
    s.row.text[0] = '\0';
    s.row.editorLineStart = 0;
}

void TerminalSessionUseClock(KeyClock clock)
{
    TerminalSession &s = Session();
    // Null brings the monotonic clock back.
    s.clock = clock != nullptr ? clock : MonotonicMs;
    KeyReaderUseClock(&s.reader, s.clock);
}
