// Standard input on Windows: the C runtime's text-mode stream, which already makes "\r\n" one
// line end (and ends the input at a 0x1A byte, as Ctrl-Z does). A failed read keeps the system's
// own reason, which the C runtime holds in _doserrno. Redirected input's first bytes are looked
// at once: a UTF-8 byte order mark goes, a UTF-16 one is refused.
#include "platform/console_input.h"
#include "platform/input_start.h"
#include "platform/system_error.h"

#include <cstdio>
#include <windows.h>

static constexpr int READING = 0;
static constexpr size_t REASON_SIZE = 256;

static int g_state = READING;
static SystemError g_error = {0, 0};
static bool g_utf16 = false;
static bool g_startChecked = false;
static unsigned char g_start[INPUT_START_SIZE];  // bytes read to see how the input begins
static size_t g_startCount = 0;
static size_t g_startAt = 0;

static int ReadFromStream()
{
    ClearStreamError();
    int c = getc(stdin);
    if (c != EOF) return c;
    if (ferror(stdin)) {
        g_error = LastStreamError();
        g_state = CONSOLE_READ_ERROR;
    } else {
        g_state = CONSOLE_END_OF_INPUT;
    }
    return g_state;
}

static bool InputIsConsole()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

static void CheckInputStart()
{
    g_startChecked = true;
    if (InputIsConsole()) return;
    InputStart start = INPUT_START_UNDECIDED;
    while ((start = ClassifyInputStart(g_start, g_startCount, g_state != READING)) == INPUT_START_UNDECIDED) {
        const int c = ReadFromStream();
        if (c < 0) continue;  // the end or an error decides it, after the bytes before
        g_start[g_startCount++] = static_cast<unsigned char>(c);
    }
    if (start == INPUT_START_UTF8_MARK) g_startAt = UTF8_MARK_SIZE;
    if (start != INPUT_START_UTF16_MARK) return;
    g_utf16 = true;
    g_startAt = g_startCount = 0;
    g_state = CONSOLE_READ_ERROR;
}

int ConsoleReadByte()
{
    if (!g_startChecked) CheckInputStart();
    if (g_startAt < g_startCount) return g_start[g_startAt++];
    if (g_state != READING) return g_state;
    return ReadFromStream();
}

const char *ConsoleReadErrorText()
{
    static char text[REASON_SIZE];
    if (g_state != CONSOLE_READ_ERROR) return nullptr;
    if (g_utf16) return UTF16_INPUT_REASON;
    SystemErrorText(g_error, "standard input", text, sizeof text);
    return text;
}

const char *ConsoleReadErrorSubject() { return g_utf16 ? UTF16_INPUT_SUBJECT : "standard input"; }

void ConsoleInputReset()
{
    g_state = READING;
    g_error = {0, 0};
    g_utf16 = false;
    g_startChecked = false;
    g_startCount = g_startAt = 0;
    clearerr(stdin);
}
