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

// A line end quoted into a line is read as the line end's character, without ending the line.
static int AsCharacter(int c) { return c == CONSOLE_QUOTED_LINE_END ? '\n' : c; }

// A decimal number followed character by character as they are read, so a number of any length
// needs no room: white space, then a sign, then digits; the first other character ends it.
struct NumberScan {
    enum Stage { LEADING_SPACE, AFTER_SIGN, DIGITS, ENDED } stage = LEADING_SPACE;
    bool negative = false;
    bool found = false;
    int64_t magnitude = 0;
};

// Takes one more character. False once it ended the number (or showed there is none).
static bool ScanChar(NumberScan &scan, int c)
{
    const bool digit = IsDigit(c);
    switch (scan.stage) {
    case NumberScan::LEADING_SPACE:
        if (IsSpace(c)) return true;
        if (c == '-' || c == '+') {
            scan.negative = c == '-';
            scan.stage = NumberScan::AFTER_SIGN;
            return true;
        }
        break;
    case NumberScan::AFTER_SIGN:
    case NumberScan::DIGITS:
        break;
    case NumberScan::ENDED:
        return false;
    }
    if (!digit) {
        scan.stage = NumberScan::ENDED;
        return false;
    }
    // A value beyond the signed 32-bit range saturates to its limit.
    const int64_t limit = scan.negative ? INT32_MIN_MAGNITUDE : INT32_MAX_MAGNITUDE;
    const int64_t next = scan.magnitude * DECIMAL_BASE + (c - '0');
    scan.magnitude = next < limit ? next : limit;
    scan.found = true;
    scan.stage = NumberScan::DIGITS;
    return true;
}

// Stores the number scanned, if there was one.
static bool ScanResult(const NumberScan &scan, int32_t *target)
{
    if (!scan.found) return false;
    *target = static_cast<int32_t>(scan.negative ? -scan.magnitude : scan.magnitude);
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

bool ReadConsoleLine(char *line, size_t size, int32_t *number)
{
    size_t length = 0;  // of the whole line, kept or not
    NumberScan scan;
    for (;;) {
        const int read = NextChar();
        if (read == EOF_CHAR) break;
        const int c = AsCharacter(read);
        if (length + 1 < size) line[length] = static_cast<char>(c);
        ++length;
        if (read == '\n') break;
        ScanChar(scan, c);
    }
    line[length + 1 < size ? length : size - 1] = '\0';
    // A last line without its line end is still a line; the end shows at the next read.
    if (length == 0) {
        g_inputEnded = true;
        return false;
    }
    ScanResult(scan, number);
    return true;
}

bool ReadAnswer(int32_t *target) { return ReadConsoleLine(g_inputLine, sizeof g_inputLine, target); }

bool AnswerIsQuit() { return g_inputLine[0] == 'q'; }

FormattedRead ReadFormattedInt(int32_t *target)
{
    NumberScan scan;
    int c = NextCharNotingEnd();
    // Line ends are white space here: the read goes on over empty lines.
    while (c != EOF_CHAR && ScanChar(scan, AsCharacter(c))) c = scan.found ? NextChar() : NextCharNotingEnd();
    if (!scan.found && c == EOF_CHAR) return FORMATTED_END_OF_INPUT;
    Unread(c);  // the character that ended the number is left for the next read
    return ScanResult(scan, target) ? FORMATTED_NUMBER : FORMATTED_NO_NUMBER;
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
