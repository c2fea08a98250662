// The terminal type checked in the terminfo database, through libtinfo's termcap calls.
#include "platform/linux/terminal/terminal_type.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

static const char TERMINFO_LIBRARY[] = "libtinfo.so.6";
static unsigned g_columns = 0;
static unsigned g_lines = 0;

unsigned TerminalTypeColumns() { return g_columns; }
unsigned TerminalTypeLines() { return g_lines; }
static constexpr size_t TERMINFO_AREA_SIZE = 2048;
static constexpr size_t CAPABILITY_SIZE = 64;

struct Capability {
    const char *name;      // termcap's
    const char *expected;  // ECMA-48's, as terminfo writes it
};

// What the editor writes, and so what the type must have.
static const Capability NEEDED[] = {
    {"UP", "\x1b[%p1%dA"},  // cursor up by a count
    {"RI", "\x1b[%p1%dC"},  // cursor forward by a count
    {"cd", "\x1b[J"},       // erase to the screen's end
};

const char *EditableTerminalType()
{
    const char *type = getenv("TERM");
    return type != nullptr && type[0] != '\0' && strcmp(type, "dumb") != 0 && strcmp(type, "emacs") != 0
               ? type
               : nullptr;
}

// Padding ("$<50>") is for terminals that need time, not characters to send.
static void WithoutPadding(const char *found, char (&text)[CAPABILITY_SIZE])
{
    size_t length = 0;
    for (; *found != '\0' && length < CAPABILITY_SIZE - 1; ++found) {
        if (found[0] == '$' && found[1] == '<') {
            const char *close = strchr(found, '>');
            if (close == nullptr) break;
            found = close;
            continue;
        }
        text[length++] = *found;
    }
    text[length] = '\0';
}

bool TerminalTypeEditable(const char *type)
{
    void *library = dlopen(TERMINFO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    using Entry = int (*)(char *, const char *);
    using String = char *(*)(const char *, char **);
    using Number = int (*)(const char *);
    const Entry tgetent = reinterpret_cast<Entry>(dlsym(library, "tgetent"));
    const String tgetstr = reinterpret_cast<String>(dlsym(library, "tgetstr"));
    const Number tgetnum = reinterpret_cast<Number>(dlsym(library, "tgetnum"));
    bool editable = tgetent != nullptr && tgetstr != nullptr && tgetent(nullptr, type) == 1;
    if (editable && tgetnum != nullptr) {
        const int columns = tgetnum("co");
        const int lines = tgetnum("li");
        g_columns = columns > 0 ? static_cast<unsigned>(columns) : 0;
        g_lines = lines > 0 ? static_cast<unsigned>(lines) : 0;
    }
    for (const Capability &capability : NEEDED) {
        if (!editable) break;
        static char area[TERMINFO_AREA_SIZE];  // terminfo's strings are short; this holds any
        char *next = area;
        const char *found = tgetstr(capability.name, &next);
        char text[CAPABILITY_SIZE] = "";
        if (found != nullptr) WithoutPadding(found, text);
        editable = found != nullptr && strcmp(text, capability.expected) == 0;
    }
    // libtinfo stays loaded: its database entry is its own, and it is asked once.
    return editable;
}
