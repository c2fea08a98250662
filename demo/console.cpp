// Console input of the demo: line reads, answer parsing and end of input.
#include "demo/console.h"

#include <cstdio>

static char g_inputLine[CONSOLE_LINE_SIZE] = "";
static bool g_inputEnded = false;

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

// Every read first shows what the dialogue has printed so far.
static int NextChar()
{
    fflush(stdout);
    int c = getc(stdin);
    if (c == EOF) g_inputEnded = true;
    return c;
}

bool ReadConsoleLine(char *line, size_t size)
{
    fflush(stdout);
    if (fgets(line, static_cast<int>(size), stdin) == nullptr) {
        line[0] = '\0';
        g_inputEnded = true;
        return false;
    }
    return true;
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
    int c = NextChar();
    while (IsSpace(c)) c = NextChar();
    bool negative = c == '-';
    if (c == '-' || c == '+') c = NextChar();
    if (c == EOF) return FORMATTED_END_OF_INPUT;
    if (!IsDigit(c)) {
        ungetc(c, stdin);
        return FORMATTED_NO_NUMBER;
    }
    int64_t limit = negative ? INT32_MIN_MAGNITUDE : INT32_MAX_MAGNITUDE;
    int64_t magnitude = 0;
    for (; IsDigit(c); c = getc(stdin)) magnitude = AddDigit(magnitude, c, limit);
    // The character after the digits is left for the next read; a later read sees the end.
    if (c != EOF) ungetc(c, stdin);
    *target = SignedValue(magnitude, negative);
    return FORMATTED_NUMBER;
}

bool DiscardConsoleChar() { return NextChar() != EOF; }

bool ConsoleInputEnded() { return g_inputEnded; }

void ConsoleReset()
{
    g_inputEnded = false;
    g_inputLine[0] = '\0';
}
