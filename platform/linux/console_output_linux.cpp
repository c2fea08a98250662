// The output path on Linux: a terminal gets the texts in the character set of the locale that the
// environment names, converted through iconv with transliteration (the dash shows as "-" in an
// ASCII locale); everything else gets the Windows-1252 bytes as they are.
#include "platform/console_output.h"
#include "platform/console_output_platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <initializer_list>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

enum StreamForm { FORM_UNKNOWN, FORM_BYTES, FORM_CONVERTED };

static constexpr size_t STREAM_COUNT = 2;
static constexpr size_t CONVERTED_SIZE = 1024;
static constexpr size_t CHARSET_NAME_SIZE = 64;
static const char ASCII_CHARSET[] = "ANSI_X3.4-1968";
static const char TRANSLITERATED[] = "//TRANSLIT";

static StreamForm g_form[STREAM_COUNT] = {FORM_UNKNOWN, FORM_UNKNOWN};
static iconv_t g_converter = nullptr;
static bool g_converterOpened = false;

static FILE *StreamFile(ConsoleStream stream) { return stream == CONSOLE_OUT ? stdout : stderr; }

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
    if (isatty(fileno(StreamFile(stream))) && ConverterUsable()) form = FORM_CONVERTED;
    return form;
}

static void WriteConverted(FILE *file, const char *text, size_t length)
{
    char *in = const_cast<char *>(text);
    size_t inLeft = length;
    while (inLeft > 0) {
        char converted[CONVERTED_SIZE];
        char *out = converted;
        size_t outLeft = sizeof converted;
        size_t done = iconv(g_converter, &in, &inLeft, &out, &outLeft);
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

static void WriteTo(ConsoleStream stream, const char *text, size_t length, bool convert)
{
    FILE *file = StreamFile(stream);
    ClearStreamError();
    if (stream == CONSOLE_ERR) clearerr(file);
    if (convert && FormOf(stream) == FORM_CONVERTED)
        WriteConverted(file, text, length);
    else
        fwrite(text, 1, length, file);
    // A report shows at once, between what stands around it.
    if (stream == CONSOLE_ERR && (fflush(file) != 0 || ferror(file))) NoteReportLost();
    if (stream == CONSOLE_OUT && ferror(file)) NoteStandardOutputFailure(LastStreamError());
}

void ConsoleWrite(ConsoleStream stream, const char *text, size_t length)
{
    WriteTo(stream, text, length, true);
}

// The system's texts come from the C locale, which the program never changes: they go out as
// they are.
void ConsoleWriteSystemText(ConsoleStream stream, const char *text)
{
    WriteTo(stream, text, strlen(text), false);
}

void ForgetStreamForms() { g_form[CONSOLE_OUT] = g_form[CONSOLE_ERR] = FORM_UNKNOWN; }
