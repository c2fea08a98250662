// libedit found and checked: a system without it, or with a terminal type it cannot edit on,
// runs the program on the kernel's own line.
#include "platform/linux/editor_library.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

// Opens the library at most once and fills one shared table with functions looked up by name; a
// failed attempt is remembered too and not repeated. The terminal check works through that table,
// so a caller needs a non-null result from the loader first.
static const char EDITOR_LIBRARY[] = "libedit.so.2";
static constexpr size_t TERMINFO_AREA_SIZE = 2048;

static EditorCalls g_calls;
static void *g_library = nullptr;
static bool g_tried = false;

template <typename Call>
static bool Find(const char *name, Call *call)
{
    *call = reinterpret_cast<Call>(dlsym(g_library, name));
    return *call != nullptr;
}

const EditorCalls *LoadEditorLibrary()
{
    if (g_tried) return g_library != nullptr ? &g_calls : nullptr;
    g_tried = true;
    g_library = dlopen(EDITOR_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (g_library == nullptr) return nullptr;
    EditorCalls &c = g_calls;
    // A lookup through this handle also searches the libraries it depends on, so the terminfo
    // calls can be found too. The first missing name ends the chain.
    if (Find("el_init_fd", &c.initFd) && Find("el_end", &c.end) && Find("el_set", &c.set) &&
        Find("el_gets", &c.gets) && Find("el_resize", &c.resize) && Find("el_cursor", &c.cursor) &&
        Find("el_wline", &c.wline) && Find("el_parse", &c.parse) && Find("el_deletestr", &c.deletestr) &&
        Find("history_init", &c.historyInit) && Find("history_end", &c.historyEnd) &&
        Find("history", &c.history) && Find("tgetent", &c.tgetent) && Find("tgetstr", &c.tgetstr))
        return &g_calls;
    // Fields filled so far may now dangle; the null handle keeps later calls from handing the
    // table out.
    dlclose(g_library);
    g_library = nullptr;
    return nullptr;
}

const char *EditableTerminalType()
{
    const char *type = getenv("TERM");
    return type != nullptr && type[0] != '\0' && strcmp(type, "dumb") != 0 && strcmp(type, "emacs") != 0
               ? type
               : nullptr;
}

bool TerminalTypeEditable(const EditorCalls &calls, const char *type, char (&clearBelow)[CLEAR_BELOW_SIZE])
{
    // Must precede tgetstr, which reads the entry loaded here; 1 means the type was found.
    if (calls.tgetent(nullptr, type) != 1) return false;
    static char area[TERMINFO_AREA_SIZE];  // terminfo's strings are short; this holds two of any
    char *next = area;
    if (calls.tgetstr("ce", &next) == nullptr) return false;
    // Only the presence of "ce" matters, so its text may be overwritten.
    next = area;
    const char *found = calls.tgetstr("cd", &next);
    // Padding ("$<50>") is for terminals that need time, not characters to send.
    size_t length = 0;
    for (; found != nullptr && *found != '\0' && length < CLEAR_BELOW_SIZE - 1; ++found) {
        if (found[0] == '$' && found[1] == '<') {
            const char *close = strchr(found, '>');
            if (close == nullptr) break;
            // Stops on the '>' and the loop's ++found steps past it: "\x1b[J$<50>" leaves 3 bytes.
            found = close;
            continue;
        }
        clearBelow[length++] = *found;
    }
    clearBelow[length] = '\0';
    return true;
}
