// Standard input on Windows: the C runtime's text-mode stream, which already makes "\r\n" one
// line end (and ends the input at a 0x1A byte, as Ctrl-Z does). A failed read keeps the system's
// own reason, which the C runtime holds in _doserrno. Redirected input's first bytes are looked
// at once: a UTF-8 byte order mark goes, a UTF-16 one is refused.
#include "platform/console_input.h"
#include "platform/console_input_read_error.h"
#include "platform/input_start.h"
#include "platform/system_error.h"

#include <cstdio>
#include <windows.h>

static constexpr int READING = 0;

static int g_state = READING;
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
        NoteConsoleReadError(LastStreamError());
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
    NoteUtf16Input();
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

void ConsoleInputReset()
{
    g_state = READING;
    ForgetConsoleReadError();
    g_startChecked = false;
    g_startCount = g_startAt = 0;
    clearerr(stdin);
}
