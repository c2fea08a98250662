// The output path on Windows: a console gets the texts as wide characters converted from
// Windows-1252, whatever its code page; a pipe or a file gets the bytes as they are.
#include "platform/console_output.h"
#include "platform/console_output_platform.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

enum StreamForm { FORM_UNKNOWN, FORM_BYTES, FORM_CONSOLE };

static constexpr size_t STREAM_COUNT = 2;
static constexpr UINT WINDOWS_1252 = 1252;
static constexpr size_t WIDE_CHUNK = 512;  // each Windows-1252 byte is one UTF-16 unit

static StreamForm g_form[STREAM_COUNT] = {FORM_UNKNOWN, FORM_UNKNOWN};

static FILE *StreamFile(ConsoleStream stream) { return stream == CONSOLE_OUT ? stdout : stderr; }

static HANDLE StreamHandle(ConsoleStream stream)
{
    return GetStdHandle(stream == CONSOLE_OUT ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

static StreamForm FormOf(ConsoleStream stream)
{
    StreamForm &form = g_form[stream];
    DWORD mode = 0;
    if (form == FORM_UNKNOWN) form = GetConsoleMode(StreamHandle(stream), &mode) ? FORM_CONSOLE : FORM_BYTES;
    return form;
}

static void WriteWide(ConsoleStream stream, const char *text, size_t length)
{
    fflush(StreamFile(stream));  // anything the C runtime still holds goes first
    HANDLE console = StreamHandle(stream);
    while (length > 0) {
        size_t chunk = length < WIDE_CHUNK ? length : WIDE_CHUNK;
        wchar_t wide[WIDE_CHUNK];
        int units = MultiByteToWideChar(WINDOWS_1252, 0, text, static_cast<int>(chunk), wide, WIDE_CHUNK);
        DWORD written = 0;
        if (units <= 0 || !WriteConsoleW(console, wide, static_cast<DWORD>(units), &written, nullptr)) {
            if (stream == CONSOLE_OUT) NoteStandardOutputFailure(EIO);
            return;
        }
        text += chunk;
        length -= chunk;
    }
}

void ConsoleWrite(ConsoleStream stream, const char *text, size_t length)
{
    if (FormOf(stream) == FORM_CONSOLE) {
        WriteWide(stream, text, length);
        return;
    }
    FILE *file = StreamFile(stream);
    fwrite(text, 1, length, file);
    if (stream == CONSOLE_ERR) fflush(file);  // a report shows at once, between what stands around it
    if (stream == CONSOLE_OUT && ferror(file)) NoteStandardOutputFailure(errno);
}

void ForgetStreamForms() { g_form[CONSOLE_OUT] = g_form[CONSOLE_ERR] = FORM_UNKNOWN; }
