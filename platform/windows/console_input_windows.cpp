// Standard input on Windows: the C runtime's text-mode stream, which already makes "\r\n" one
// line end.
#include "platform/console_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

static constexpr int READING = 0;

static int g_state = READING;
static int g_errorNumber = 0;

int ConsoleReadByte()
{
    if (g_state != READING) return g_state;
    int c = getc(stdin);
    if (c != EOF) return c;
    if (ferror(stdin)) {
        g_errorNumber = errno;
        g_state = CONSOLE_READ_ERROR;
    } else {
        g_state = CONSOLE_END_OF_INPUT;
    }
    return g_state;
}

const char *ConsoleReadErrorText()
{
    return g_state == CONSOLE_READ_ERROR ? strerror(g_errorNumber) : nullptr;
}

void ConsoleInputReset()
{
    g_state = READING;
    g_errorNumber = 0;
    clearerr(stdin);
}
