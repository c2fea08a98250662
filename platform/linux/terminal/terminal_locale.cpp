// The terminal's character set on Linux, from the locale the environment names: the output path
// converts to it, and the line editor reads and measures characters in it.
#include "platform/linux/terminal/terminal_locale.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <langinfo.h>
#include <strings.h>

// Loads the locale the environment asks for and, where the system cannot load it, works from the
// character set written in its name. The locale handle is made at the first request and shared
// from then on, while the character set and the check on readability are worked out afresh at each
// call.
static constexpr size_t CHARSET_NAME_SIZE = 64;

static locale_t g_terminalLocale = static_cast<locale_t>(nullptr);

const char *EnvironmentLocaleName()
{
    for (const char *variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char *value = getenv(variable);
        // A variable set to nothing counts as unset, so the next one is asked.
        if (value != nullptr && value[0] != '\0') return value;
    }
    return "";
}

void EnvironmentCharset(char *charset, size_t size)
{
    locale_t named = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (named != static_cast<locale_t>(nullptr)) {
        // Copied before the locale is freed, since the string may belong to it.
        snprintf(charset, size, "%s", nl_langinfo_l(CODESET, named));
        freelocale(named);
        return;
    }
    const char *dot = strchr(EnvironmentLocaleName(), '.');
    // The modifier is cut off: "de_DE.ISO-8859-15@euro" gives 11 bytes, "ISO-8859-15".
    const int length = dot != nullptr ? static_cast<int>(strcspn(dot + 1, "@")) : 0;
    snprintf(charset, size, "%.*s", length, dot != nullptr ? dot + 1 : "");
}

static bool IsUtf8(const char *charset)
{
    return strcasecmp(charset, "UTF-8") == 0 || strcasecmp(charset, "utf8") == 0;
}

locale_t TerminalLocale()
{
    // Callers share this handle, so none of them may free it.
    if (g_terminalLocale != static_cast<locale_t>(nullptr)) return g_terminalLocale;
    g_terminalLocale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (g_terminalLocale == static_cast<locale_t>(nullptr)) {
        char charset[CHARSET_NAME_SIZE] = "";
        EnvironmentCharset(charset, sizeof charset);
        const char *substitute = IsUtf8(charset) ? "C.UTF-8" : "C";
        g_terminalLocale = newlocale(LC_CTYPE_MASK, substitute, static_cast<locale_t>(nullptr));
    }
    // C.UTF-8 may itself be missing; C then still gives a usable handle.
    if (g_terminalLocale == static_cast<locale_t>(nullptr))
        g_terminalLocale = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    return g_terminalLocale;
}

static bool IsAscii(const char *charset)
{
    for (const char *name : {"", "ANSI_X3.4-1968", "ASCII", "US-ASCII"})
        if (strcasecmp(charset, name) == 0) return true;
    return false;
}

bool TerminalLocaleReadsOutput()
{
    // Loaded only to see whether it can be, then freed; the shared handle would not tell, as it
    // may be a substitute.
    const locale_t named = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (named != static_cast<locale_t>(nullptr)) {
        freelocale(named);
        return true;
    }
    char charset[CHARSET_NAME_SIZE] = "";
    EnvironmentCharset(charset, sizeof charset);
    return IsUtf8(charset) || IsAscii(charset);
}
