// The part of the output path that is the same on every platform: formatting, flushing, failure
// reports, and the record of failed output.
#include "platform/console_output.h"
#include "platform/console_output_platform.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Formatted text and failure reports are built here on the platform's write and flush calls. A
// failed write of standard output ends up in NoteStandardOutputFailure and stays on record until
// ConsoleOutputReset; lost reports have a flag of their own.
static constexpr size_t REASON_SIZE = 256;

static bool g_outputFailed = false;
static SystemError g_outputError = {0, 0};
static bool g_reportLost = false;

void NoteStandardOutputFailure(SystemError error)
{
    // Keeps the first reason. On Linux a flush after a failure returns false with the error still
    // zero, which would otherwise replace the real one.
    if (g_outputFailed) return;
    g_outputFailed = true;
    g_outputError = error;
}

bool StandardOutputFailed() { return g_outputFailed; }

void NoteReportLost() { g_reportLost = true; }

bool ConsoleReportLost() { return g_reportLost; }

bool ConsoleFlush()
{
    SystemError error = {0, 0};
    if (!FlushStandardOutput(&error)) NoteStandardOutputFailure(error);
    // Answers from the record, not from this flush alone, so one failure makes every later call
    // false until the reset.
    return !g_outputFailed;
}

const char *ConsoleOutputErrorText()
{
    // Shared by all calls: the next one rewrites the text returned earlier.
    static char text[REASON_SIZE];
    if (!g_outputFailed) return nullptr;
    SystemErrorText(g_outputError, "standard output", text, sizeof text);
    return text;
}

void ConsoleOutputReset()
{
    g_outputFailed = false;
    g_outputError = {0, 0};
    g_reportLost = false;
    // Also drops output still held unwritten, so flush first if it matters.
    ForgetStreamForms();
    clearerr(stdout);
    clearerr(stderr);
}

static void WriteReportPart(const char *text) { ConsoleWrite(CONSOLE_ERR, text, strlen(text)); }

void ConsoleReportFailure(const char *subject, const char *reason)
{
    ConsoleFlush();
    WriteReportPart(subject);
    WriteReportPart(": ");
    ConsoleWriteSystemText(CONSOLE_ERR, reason);
    WriteReportPart("\n");
}

void ConsoleReportSystemFailure(const char *subject, const char *reason)
{
    ConsoleFlush();
    ConsoleWriteSystemText(CONSOLE_ERR, subject);
    WriteReportPart(": ");
    ConsoleWriteSystemText(CONSOLE_ERR, reason);
    WriteReportPart("\n");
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
    // vsnprintf returns the full length even when it cuts: 300 becomes 255 here, 12 stays 12.
    size_t used = static_cast<size_t>(length) < sizeof text ? static_cast<size_t>(length) : sizeof text - 1;
    ConsoleWrite(stream, text, used);
}
