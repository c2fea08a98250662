// The console input's read error and its text, shared by the Linux and the Windows input.
#include "platform/console_input.h"
#include "platform/console_input_read_error.h"
#include "platform/input_start.h"

static constexpr size_t REASON_SIZE = 256;

static bool g_failed = false;
static SystemError g_error = {0, 0};
static bool g_utf16 = false;  // the input began with a UTF-16 byte order mark

void NoteConsoleReadError(SystemError error)
{
    g_failed = true;
    g_error = error;
}

void NoteUtf16Input()
{
    g_failed = true;
    g_utf16 = true;
}

void ForgetConsoleReadError()
{
    g_failed = false;
    g_error = {0, 0};
    g_utf16 = false;
}

const char *ConsoleReadErrorText()
{
    static char text[REASON_SIZE];
    if (!g_failed) return nullptr;
    if (g_utf16) return UTF16_INPUT_REASON;
    SystemErrorText(g_error, "standard input", text, sizeof text);
    return text;
}

const char *ConsoleReadErrorSubject() { return g_utf16 ? UTF16_INPUT_SUBJECT : "standard input"; }
