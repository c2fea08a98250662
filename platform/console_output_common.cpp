// The formatted form of the output path, the same on every platform.
#include "platform/console_output.h"

#include <cstdarg>
#include <cstdio>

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
