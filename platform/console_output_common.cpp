// The part of the output path that is the same on every platform: formatting, flushing, and the
// record of a failed standard output.
#include "platform/console_output.h"
#include "platform/console_output_platform.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

static int g_outputErrorNumber = 0;  // 0 while standard output has been written

void NoteStandardOutputFailure(int errorNumber)
{
    if (g_outputErrorNumber == 0) g_outputErrorNumber = errorNumber != 0 ? errorNumber : EIO;
}

bool ConsoleFlush()
{
    if (fflush(stdout) != 0) NoteStandardOutputFailure(errno);
    return g_outputErrorNumber == 0;
}

const char *ConsoleOutputErrorText()
{
    return g_outputErrorNumber != 0 ? strerror(g_outputErrorNumber) : nullptr;
}

void ConsoleOutputReset()
{
    g_outputErrorNumber = 0;
    ForgetStreamForms();
    clearerr(stdout);
}

// NOLINTNEXTLINE(cert-dcl50-cpp): printf-style, its arguments checked by the compiler
void ConsoleFormat(ConsoleStream stream, const char *format, ...)
{
    char text[CONSOLE_FORMAT_SIZE];
    va_list args;
    va_start(args, format);
    // The analyzer misses the va_start just above.
    int length = vsnprintf(text, sizeof text, format, args);  // NOLINT(clang-analyzer-valist.Uninitialized)
    va_end(args);
    if (length < 0) return;
    size_t used = static_cast<size_t>(length) < sizeof text ? static_cast<size_t>(length) : sizeof text - 1;
    ConsoleWrite(stream, text, used);
}
