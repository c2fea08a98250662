// Standard input on Windows: the C runtime's text-mode stream, which already makes "\r\n" one
// line end. A failed read keeps the system's own reason, which the C runtime holds in _doserrno.
#include "platform/console_input.h"
#include "platform/system_error.h"

#include <cstdio>

static constexpr int READING = 0;
static constexpr size_t REASON_SIZE = 256;

static int g_state = READING;
static SystemError g_error = {0, 0};

int ConsoleReadByte()
{
    if (g_state != READING) return g_state;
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

const char *ConsoleReadErrorText()
{
    static char text[REASON_SIZE];
    if (g_state != CONSOLE_READ_ERROR) return nullptr;
    SystemErrorText(g_error, "standard input", text, sizeof text);
    return text;
}

void ConsoleInputReset()
{
    g_state = READING;
    g_error = {0, 0};
    clearerr(stdin);
}
