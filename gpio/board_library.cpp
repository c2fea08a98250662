// The board library's eight calls, bound by name when start-up loads the library.
#include "gpio/board_library.h"

#include "platform/library_loader.h"

#include <cstdio>

// Board calls go through the table g_cgos, which starts with placeholders that return 0, so a call
// made before binding reads as a failure instead of jumping through a null pointer.
// BindBoardLibrary opens the library and replaces the entries one by one. If a name is missing,
// the table goes back to the placeholders and the library is released.
static uint32_t Unbound0() { return 0; }
static uint32_t Unbound1(uint32_t) { return 0; }
static uint32_t Unbound3(uint32_t, uint32_t, uint32_t) { return 0; }
static uint32_t Unbound4(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
static uint32_t UnboundRead(uint32_t, uint32_t, uint32_t *) { return 0; }

// Positional, so the order must follow the fields of CgosCalls.
static const CgosCalls UNBOUND = {Unbound0, Unbound0, Unbound4,    Unbound1,
                                  Unbound0, Unbound3, UnboundRead, Unbound3};

CgosCalls g_cgos = UNBOUND;
static void *g_library = nullptr;

// Call is deduced from the slot, so the address found takes that field's signature; name and field
// must belong together.
template <typename Call>
static bool Bind(const char *name, Call *slot, char *reason, size_t size)
{
    LibraryCall found = LibraryFind(g_library, name);
    if (found == nullptr) {
        snprintf(reason, size, "%s not found", name);
        return false;
    }
    *slot = reinterpret_cast<Call>(found);
    return true;
}

static void ReleaseBoardLibrary()
{
    // Reset before the release, so no entry still points into a released library.
    g_cgos = UNBOUND;
    if (g_library != nullptr) LibraryRelease(g_library);
    g_library = nullptr;
}

bool BindBoardLibrary(char *reason, size_t size)
{
    if (g_library != nullptr) return true;
    g_library = LibraryOpen(reason, size);
    if (g_library == nullptr) return false;
    CgosCalls &c = g_cgos;
    // && stops at the first missing name, so reason tells of that one.
    const bool bound = Bind("CgosLibInitialize", &c.CgosLibInitialize, reason, size) &&
                       Bind("CgosLibIsAvailable", &c.CgosLibIsAvailable, reason, size) &&
                       Bind("CgosBoardOpen", &c.CgosBoardOpen, reason, size) &&
                       Bind("CgosBoardClose", &c.CgosBoardClose, reason, size) &&
                       Bind("CgosLibUninitialize", &c.CgosLibUninitialize, reason, size) &&
                       Bind("CgosIOSetDirection", &c.CgosIOSetDirection, reason, size) &&
                       Bind("CgosIORead", &c.CgosIORead, reason, size) &&
                       Bind("CgosIOWrite", &c.CgosIOWrite, reason, size);
    if (!bound) ReleaseBoardLibrary();
    return bound;
}
