// The output path on Windows: a console gets the texts as wide characters converted from
// Windows-1252, whatever its code page; a pipe or a file gets the bytes as they are. The system's
// texts (UTF-8 here) show in their own characters on a console, and go to a pipe or a file in the
// system's ANSI code page, as other programs there write them.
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
static constexpr size_t SYSTEM_TEXT_UNITS = 1024;
static constexpr size_t ANSI_TEXT_SIZE = 2048;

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

static void NoteFailedWrite(ConsoleStream stream, SystemError error)
{
    if (stream == CONSOLE_OUT)
        NoteStandardOutputFailure(error);
    else
        NoteReportLost();
}

static bool WriteConsoleUnits(ConsoleStream stream, const wchar_t *wide, int units)
{
    DWORD written = 0;
    if (units > 0 &&
        !WriteConsoleW(StreamHandle(stream), wide, static_cast<DWORD>(units), &written, nullptr)) {
        NoteFailedWrite(stream, {EIO, GetLastError()});
        return false;
    }
    return true;
}

static void WriteWide(ConsoleStream stream, const char *text, size_t length)
{
    fflush(StreamFile(stream));  // anything the C runtime still holds goes first
    while (length > 0) {
        size_t chunk = length < WIDE_CHUNK ? length : WIDE_CHUNK;
        wchar_t wide[WIDE_CHUNK];
        int units = MultiByteToWideChar(WINDOWS_1252, 0, text, static_cast<int>(chunk), wide, WIDE_CHUNK);
        if (!WriteConsoleUnits(stream, wide, units)) return;
        text += chunk;
        length -= chunk;
    }
}

static void WriteBytes(ConsoleStream stream, const char *text, size_t length)
{
    FILE *file = StreamFile(stream);
    ClearStreamError();
    if (stream == CONSOLE_ERR) clearerr(file);
    fwrite(text, 1, length, file);
    // A report shows at once, between what stands around it.
    if (stream == CONSOLE_ERR && fflush(file) == 0 && !ferror(file)) return;
    if (ferror(file)) NoteFailedWrite(stream, LastStreamError());
}

void ConsoleWrite(ConsoleStream stream, const char *text, size_t length)
{
    if (FormOf(stream) == FORM_CONSOLE)
        WriteWide(stream, text, length);
    else
        WriteBytes(stream, text, length);
}

void ConsoleWriteSystemText(ConsoleStream stream, const char *text)
{
    wchar_t wide[SYSTEM_TEXT_UNITS];
    int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, SYSTEM_TEXT_UNITS);
    if (units <= 1) return;  // nothing, or a text that does not convert
    --units;                 // without the terminator
    if (FormOf(stream) == FORM_CONSOLE) {
        fflush(StreamFile(stream));
        WriteConsoleUnits(stream, wide, units);
        return;
    }
    char ansi[ANSI_TEXT_SIZE];
    int length = WideCharToMultiByte(CP_ACP, 0, wide, units, ansi, sizeof ansi, nullptr, nullptr);
    if (length > 0) WriteBytes(stream, ansi, static_cast<size_t>(length));
}

bool FlushStandardOutput(SystemError *error)
{
    ClearStreamError();
    if (fflush(stdout) == 0) return true;
    *error = LastStreamError();
    return false;
}

void ForgetStreamForms() { g_form[CONSOLE_OUT] = g_form[CONSOLE_ERR] = FORM_UNKNOWN; }
