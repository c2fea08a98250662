// The output path on Linux: a terminal gets the texts in the character set of the locale that the
// environment names, converted through iconv with transliteration (the dash shows as "-" in an
// ASCII locale); everything else gets the Windows-1252 bytes as they are. Standard output is
// buffered here rather than by stdio, which drops what it holds when a write fails: a stream that
// the parent left non-blocking is waited on instead, as a terminal paused with Ctrl-S is. On a
// terminal it goes out at each line end, as stdio's line buffering did, so a run's lines show as
// they are made. What it writes to a terminal, converted or not, goes through the terminal's one
// writer (terminal_output), which notes it on the cursor's row.
#include "platform/console_output.h"
#include "platform/console_output_platform.h"
#include "platform/linux/standard_streams.h"
#include "platform/linux/terminal/terminal_locale.h"
#include "platform/linux/terminal/screen_row.h"
#include "platform/linux/terminal/terminal_output.h"
#include "platform/linux/whole_write.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <unistd.h>

enum StreamForm { FORM_UNKNOWN, FORM_BYTES, FORM_CONVERTED };

static constexpr size_t STREAM_COUNT = 2;
static constexpr size_t CONVERTED_SIZE = 1024;
static constexpr size_t CHARSET_NAME_SIZE = 64;
static const char ASCII_CHARSET[] = "ANSI_X3.4-1968";
static const char TRANSLITERATED[] = "//TRANSLIT";

static constexpr size_t OUTPUT_BUFFER_SIZE = 4096;

static StreamForm g_form[STREAM_COUNT] = {FORM_UNKNOWN, FORM_UNKNOWN};
static bool g_terminal[STREAM_COUNT] = {false, false};
static iconv_t g_converter = nullptr;
static bool g_converterOpened = false;
static char g_pending[OUTPUT_BUFFER_SIZE];  // standard output not yet written
static size_t g_pendingLength = 0;

// The stream's descriptor through its stdio stream, so that a test that swaps the stream writes
// where it points.
static int StreamDescriptor(ConsoleStream stream) { return fileno(stream == CONSOLE_OUT ? stdout : stderr); }

// iconv_open's documented failure value.
static bool Opened(iconv_t converter)
{
    return converter != reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
}

static iconv_t OpenConverterTo(const char *charset)
{
    char target[CHARSET_NAME_SIZE + sizeof TRANSLITERATED];
    snprintf(target, sizeof target, "%s%s", charset, TRANSLITERATED);
    return iconv_open(target, "WINDOWS-1252");
}

// Opened once, at the first terminal that needs it, and kept for the whole run. A character set
// that iconv does not know falls back to ASCII.
static bool ConverterUsable()
{
    if (!g_converterOpened) {
        g_converterOpened = true;
        char charset[CHARSET_NAME_SIZE] = "";
        EnvironmentCharset(charset, sizeof charset);
        g_converter = OpenConverterTo(charset[0] != '\0' ? charset : ASCII_CHARSET);
        if (!Opened(g_converter)) g_converter = OpenConverterTo(ASCII_CHARSET);
    }
    return Opened(g_converter);
}

static StreamForm FormOf(ConsoleStream stream)
{
    StreamForm &form = g_form[stream];
    if (form != FORM_UNKNOWN) return form;
    form = FORM_BYTES;
    g_terminal[stream] = stream == CONSOLE_OUT ? StandardOutputIsTerminal() : StandardErrorIsTerminal();
    if (g_terminal[stream] && ConverterUsable()) form = FORM_CONVERTED;
    return form;
}

// A terminal's text goes through its one writer, also where no converter opened; everything else as
// it is.
static bool WriteOut(ConsoleStream stream, const char *data, size_t length, SystemError *error)
{
    const int fd = StreamDescriptor(stream);
    const bool terminal = FormOf(stream) == FORM_CONVERTED || g_terminal[stream];  // FormOf found it out
    if (terminal) return WriteTerminalText(fd, data, length, error);
    return WriteWhole(fd, data, length, error);
}

// Once standard output could not be written, nothing more goes to it: the output ends where the
// failure came, with no gap in its middle.
bool FlushStandardOutput(SystemError *error)
{
    const size_t length = g_pendingLength;
    g_pendingLength = 0;
    if (StandardOutputFailed()) return false;
    return WriteOut(CONSOLE_OUT, g_pending, length, error);
}

// Standard output gathers in its buffer, to each line end on a terminal; standard error goes at
// once, so a report shows between what stands around it.
static void Put(ConsoleStream stream, const char *bytes, size_t length)
{
    if (stream == CONSOLE_ERR) {
        SystemError error = {0, 0};
        if (!WriteOut(stream, bytes, length, &error)) NoteReportLost();
        return;
    }
    const bool lineEnds = g_terminal[CONSOLE_OUT] && memchr(bytes, '\n', length) != nullptr;
    while (length > 0) {
        if (g_pendingLength == sizeof g_pending) ConsoleFlush();
        const size_t room = sizeof g_pending - g_pendingLength;
        const size_t taken = length < room ? length : room;
        memcpy(g_pending + g_pendingLength, bytes, taken);
        g_pendingLength += taken;
        bytes += taken;
        length -= taken;
    }
    if (lineEnds) ConsoleFlush();
}

static void WriteConverted(ConsoleStream stream, const char *text, size_t length)
{
    char *in = const_cast<char *>(text);
    size_t inLeft = length;
    while (inLeft > 0) {
        char converted[CONVERTED_SIZE];
        char *out = converted;
        size_t outLeft = sizeof converted;
        const size_t done = iconv(g_converter, &in, &inLeft, &out, &outLeft);
        const int stopped = errno;  // before the write below can change it
        Put(stream, converted, sizeof converted - outLeft);
        if (done != static_cast<size_t>(-1) || stopped == E2BIG) continue;
        // One of the five bytes Windows-1252 leaves undefined, or a converter that gave up: the
        // bytes go out as they are.
        const size_t raw = stopped == EILSEQ ? 1 : inLeft;
        Put(stream, in, raw);
        in += raw;
        inLeft -= raw;
    }
}

void ConsoleWrite(ConsoleStream stream, const char *text, size_t length)
{
    if (FormOf(stream) == FORM_CONVERTED)
        WriteConverted(stream, text, length);
    else
        Put(stream, text, length);
}

// The system's texts come from the C locale, which the program never changes: they go out as
// they are.
void ConsoleWriteSystemText(ConsoleStream stream, const char *text) { Put(stream, text, strlen(text)); }

void ForgetStreamForms()
{
    g_form[CONSOLE_OUT] = g_form[CONSOLE_ERR] = FORM_UNKNOWN;
    g_terminal[CONSOLE_OUT] = g_terminal[CONSOLE_ERR] = false;
    g_pendingLength = 0;
    ForgetScreenRow();
    ForgetStandardStreams();
}
