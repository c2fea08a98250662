// The output path on Linux: a terminal whose locale uses UTF-8 gets the texts in UTF-8 through
// iconv; everything else gets the Windows-1252 bytes as they are.
#include "platform/console_output.h"
#include "platform/console_output_platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

enum StreamForm { FORM_UNKNOWN, FORM_BYTES, FORM_UTF8 };

static constexpr size_t STREAM_COUNT = 2;
static constexpr size_t CONVERTED_SIZE = 1024;

static StreamForm g_form[STREAM_COUNT] = {FORM_UNKNOWN, FORM_UNKNOWN};
static iconv_t g_toUtf8 = nullptr;
static bool g_converterOpened = false;
static bool g_converterUsable = false;

static FILE *StreamFile(ConsoleStream stream) { return stream == CONSOLE_OUT ? stdout : stderr; }

// The locale that LC_ALL, LC_CTYPE or LANG names, asked without changing the program's own.
static bool EnvironmentLocaleUsesUtf8()
{
    locale_t named = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (named == static_cast<locale_t>(nullptr)) return false;
    bool utf8 = strcmp(nl_langinfo_l(CODESET, named), "UTF-8") == 0;
    freelocale(named);
    return utf8;
}

// Opened once, at the first terminal that needs it, and kept for the whole run.
static bool Utf8ConverterUsable()
{
    if (!g_converterOpened) {
        g_converterOpened = true;
        g_toUtf8 = iconv_open("UTF-8", "WINDOWS-1252");
        // iconv_open's documented failure value.
        g_converterUsable = g_toUtf8 != reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
    }
    return g_converterUsable;
}

static StreamForm FormOf(ConsoleStream stream)
{
    StreamForm &form = g_form[stream];
    if (form != FORM_UNKNOWN) return form;
    form = FORM_BYTES;
    if (isatty(fileno(StreamFile(stream))) && EnvironmentLocaleUsesUtf8() && Utf8ConverterUsable())
        form = FORM_UTF8;
    return form;
}

static void WriteUtf8(FILE *file, const char *text, size_t length)
{
    char *in = const_cast<char *>(text);
    size_t inLeft = length;
    while (inLeft > 0) {
        char converted[CONVERTED_SIZE];
        char *out = converted;
        size_t outLeft = sizeof converted;
        size_t done = iconv(g_toUtf8, &in, &inLeft, &out, &outLeft);
        fwrite(converted, 1, sizeof converted - outLeft, file);
        if (done != static_cast<size_t>(-1) || errno == E2BIG) continue;
        // One of the five bytes Windows-1252 leaves undefined, or a converter that gave up: the
        // bytes go out as they are.
        size_t raw = errno == EILSEQ ? 1 : inLeft;
        fwrite(in, 1, raw, file);
        in += raw;
        inLeft -= raw;
    }
}

void ConsoleWrite(ConsoleStream stream, const char *text, size_t length)
{
    FILE *file = StreamFile(stream);
    if (FormOf(stream) == FORM_UTF8)
        WriteUtf8(file, text, length);
    else
        fwrite(text, 1, length, file);
    if (stream == CONSOLE_ERR) fflush(file);  // a report shows at once, between what stands around it
    if (stream == CONSOLE_OUT && ferror(stdout)) NoteStandardOutputFailure(errno);
}

void ForgetStreamForms() { g_form[CONSOLE_OUT] = g_form[CONSOLE_ERR] = FORM_UNKNOWN; }
