// The formatted form of the output path, the same on every platform.
#include "platform/console_output.h"

#include <cstdio>

void ConsoleFormatList(ConsoleStream stream, const char *format, va_list args)
{
    char text[CONSOLE_FORMAT_SIZE];
    int length = vsnprintf(text, sizeof text, format, args);
    if (length < 0) return;
    size_t used = static_cast<size_t>(length) < sizeof text ? static_cast<size_t>(length) : sizeof text - 1;
    ConsoleWrite(stream, text, used);
}

void ConsoleFormat(ConsoleStream stream, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ConsoleFormatList(stream, format, args);
    va_end(args);
}
