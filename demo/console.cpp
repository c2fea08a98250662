// Console input of the demo: line reads, answer parsing and end of input.
#include "demo/console.h"

#include "platform/console_input.h"
#include "platform/console_output.h"

static constexpr int NO_BYTE = -3;
static constexpr int EOF_CHAR = -1;  // the end, an error, or output that failed

static char g_inputLine[CONSOLE_LINE_SIZE] = "";
static bool g_inputEnded = false;
static int g_unread = NO_BYTE;  // a byte that a formatted read looked at and left

static constexpr int64_t INT32_MAX_MAGNITUDE = 2147483647;
static constexpr int64_t INT32_MIN_MAGNITUDE = 2147483648;
static constexpr int DECIMAL_BASE = 10;

static bool IsSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

static bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Accumulates one more digit, saturating at limit.
static int64_t AddDigit(int64_t magnitude, int c, int64_t limit)
{
    if (magnitude >= limit) return limit;
    int64_t next = magnitude * DECIMAL_BASE + (c - '0');
    return next < limit ? next : limit;
}

static int32_t SignedValue(int64_t magnitude, bool negative)
{
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

bool ParseLeadingInt(const char *text, int32_t *target)
{
    const char *p = text;
    while (IsSpace(static_cast<unsigned char>(*p))) ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (!IsDigit(static_cast<unsigned char>(*p))) return false;
    int64_t limit = negative ? INT32_MIN_MAGNITUDE : INT32_MAX_MAGNITUDE;
    int64_t magnitude = 0;
    for (; IsDigit(static_cast<unsigned char>(*p)); ++p) magnitude = AddDigit(magnitude, *p, limit);
    *target = SignedValue(magnitude, negative);
    return true;
}

// Every read first shows what the dialogue has printed so far. Output that can no longer be
// written ends the dialogue as the end of input does.
static int NextChar()
{
    if (g_unread != NO_BYTE) {
        int c = g_unread;
        g_unread = NO_BYTE;
        return c;
    }
    int c = ConsoleFlush() ? ConsoleReadByte() : CONSOLE_END_OF_INPUT;
    return c < 0 ? EOF_CHAR : c;
}

static int NextCharNotingEnd()
{
    int c = NextChar();
    if (c == EOF_CHAR) g_inputEnded = true;
    return c;
}

static void Unread(int c)
{
    if (c != EOF_CHAR) g_unread = c;
}

bool ReadConsoleLine(char *line, size_t size)
{
    size_t used = 0;
    while (used + 1 < size) {
        int c = NextChar();
        if (c == EOF_CHAR) break;
        line[used++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    line[used] = '\0';
    // A last line without its line end is still a line; the end shows at the next read.
    if (used == 0) g_inputEnded = true;
    return used > 0;
}

bool ReadAnswer(int32_t *target)
{
    if (!ReadConsoleLine(g_inputLine, sizeof g_inputLine)) return false;
    ParseLeadingInt(g_inputLine, target);
    return true;
}

bool AnswerIsQuit() { return g_inputLine[0] == 'q'; }

FormattedRead ReadFormattedInt(int32_t *target)
{
    int c = NextCharNotingEnd();
    while (IsSpace(c)) c = NextCharNotingEnd();
    bool negative = c == '-';
    if (c == '-' || c == '+') c = NextCharNotingEnd();
    if (c == EOF_CHAR) return FORMATTED_END_OF_INPUT;
    if (!IsDigit(c)) {
        Unread(c);
        return FORMATTED_NO_NUMBER;
    }
    int64_t limit = negative ? INT32_MIN_MAGNITUDE : INT32_MAX_MAGNITUDE;
    int64_t magnitude = 0;
    for (; IsDigit(c); c = NextChar()) magnitude = AddDigit(magnitude, c, limit);
    Unread(c);  // the character after the digits is left for the next read
    *target = SignedValue(magnitude, negative);
    return FORMATTED_NUMBER;
}

bool DiscardConsoleChar() { return NextCharNotingEnd() != EOF_CHAR; }

bool ConsoleInputEnded() { return g_inputEnded; }

void ConsoleReset()
{
    g_inputEnded = false;
    g_inputLine[0] = '\0';
    g_unread = NO_BYTE;
    ConsoleInputReset();
    ConsoleOutputReset();
}
