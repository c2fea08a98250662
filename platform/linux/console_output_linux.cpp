// The output path on Linux: a terminal gets the texts in the character set of the locale that the
// environment names, converted through iconv with transliteration (the dash shows as "-" in an
// ASCII locale); everything else gets the Windows-1252 bytes as they are. Standard output is
// buffered here rather than by stdio, which drops what it holds when a write fails: a stream that
// the parent left non-blocking is waited on instead, as a terminal paused with Ctrl-S is.
#include "platform/console_output.h"
#include "platform/console_output_platform.h"
#include "platform/linux/screen_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <initializer_list>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <unistd.h>

enum StreamForm { FORM_UNKNOWN, FORM_BYTES, FORM_CONVERTED };

static constexpr size_t STREAM_COUNT = 2;
static constexpr size_t CONVERTED_SIZE = 1024;
static constexpr size_t CHARSET_NAME_SIZE = 64;
static const char ASCII_CHARSET[] = "ANSI_X3.4-1968";
static const char TRANSLITERATED[] = "//TRANSLIT";

static constexpr size_t OUTPUT_BUFFER_SIZE = 4096;

static StreamForm g_form[STREAM_COUNT] = {FORM_UNKNOWN, FORM_UNKNOWN};
static iconv_t g_converter = nullptr;
static bool g_converterOpened = false;
static char g_pending[OUTPUT_BUFFER_SIZE];  // standard output not yet written
static size_t g_pendingLength = 0;
static char g_screenLine[SCREEN_LINE_SIZE];  // what follows the last line end on the terminal
static size_t g_screenLineLength = 0;

// The stream's descriptor through its stdio stream, so that a test that swaps the stream writes
// where it points.
static int StreamDescriptor(ConsoleStream stream) { return fileno(stream == CONSOLE_OUT ? stdout : stderr); }

// The locale name the environment gives for characters: LC_ALL, LC_CTYPE, then LANG.
static const char *EnvironmentLocaleName()
{
    for (const char *variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char *value = getenv(variable);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return "";
}

// The character set of the locale the environment names, asked without changing the program's
// own locale. A locale that is named but not installed has the one its name gives
// ("en_US.UTF-8"); a name without one is ASCII, as C and POSIX are.
static void EnvironmentCharset(char *charset, size_t size)
{
    locale_t named = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (named != static_cast<locale_t>(nullptr)) {
        snprintf(charset, size, "%s", nl_langinfo_l(CODESET, named));
        freelocale(named);
        return;
    }
    const char *dot = strchr(EnvironmentLocaleName(), '.');
    const int length = dot != nullptr ? static_cast<int>(strcspn(dot + 1, "@")) : 0;
    snprintf(charset, size, "%.*s", length, dot != nullptr ? dot + 1 : "");
}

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
    if (isatty(StreamDescriptor(stream)) && ConverterUsable()) form = FORM_CONVERTED;
    return form;
}

// Writes all of it, waiting whenever the descriptor is not ready. False with the reason otherwise.
static bool WriteWhole(int fd, const char *data, size_t length, SystemError *error)
{
    while (length > 0) {
        const ssize_t written = write(fd, data, length);
        if (written > 0) {
            data += written;
            length -= static_cast<size_t>(written);
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd request = {fd, POLLOUT, 0};
            poll(&request, 1, -1);
        } else if (written == 0 || errno != EINTR) {
            *error = {written == 0 ? EIO : errno, 0};
            return false;
        }
    }
    return true;
}

bool FlushStandardOutput(SystemError *error)
{
    const size_t length = g_pendingLength;
    g_pendingLength = 0;
    return WriteWhole(StreamDescriptor(CONSOLE_OUT), g_pending, length, error);
}

static void NoteOnScreen(const char *bytes, size_t length)
{
    const void *lineEnd = memrchr(bytes, '\n', length);
    if (lineEnd != nullptr) {
        const size_t after = static_cast<size_t>(static_cast<const char *>(lineEnd) - bytes) + 1;
        bytes += after;
        length -= after;
        g_screenLineLength = 0;
    }
    const size_t room = sizeof g_screenLine - 1 - g_screenLineLength;
    const size_t kept = length < room ? length : room;  // a longer line keeps its start
    memcpy(g_screenLine + g_screenLineLength, bytes, kept);
    g_screenLineLength += kept;
    g_screenLine[g_screenLineLength] = '\0';
}

const char *ScreenLine() { return g_screenLine; }

// Standard output gathers in its buffer; standard error goes at once, so a report shows between
// what stands around it.
static void Put(ConsoleStream stream, const char *bytes, size_t length)
{
    if (FormOf(stream) == FORM_CONVERTED) NoteOnScreen(bytes, length);
    SystemError error = {0, 0};
    if (stream == CONSOLE_ERR) {
        if (!WriteWhole(StreamDescriptor(stream), bytes, length, &error)) NoteReportLost();
        return;
    }
    while (length > 0) {
        if (g_pendingLength == sizeof g_pending && !FlushStandardOutput(&error))
            NoteStandardOutputFailure(error);
        const size_t room = sizeof g_pending - g_pendingLength;
        const size_t taken = length < room ? length : room;
        memcpy(g_pending + g_pendingLength, bytes, taken);
        g_pendingLength += taken;
        bytes += taken;
        length -= taken;
    }
}

static void WriteConverted(ConsoleStream stream, const char *text, size_t length)
{
    char *in = const_cast<char *>(text);
    size_t inLeft = length;
    while (inLeft > 0) {
        char converted[CONVERTED_SIZE];
        char *out = converted;
        size_t outLeft = sizeof converted;
        size_t done = iconv(g_converter, &in, &inLeft, &out, &outLeft);
        Put(stream, converted, sizeof converted - outLeft);
        if (done != static_cast<size_t>(-1) || errno == E2BIG) continue;
        // One of the five bytes Windows-1252 leaves undefined, or a converter that gave up: the
        // bytes go out as they are.
        size_t raw = errno == EILSEQ ? 1 : inLeft;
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
    g_pendingLength = 0;
    g_screenLineLength = 0;
    g_screenLine[0] = '\0';
}
