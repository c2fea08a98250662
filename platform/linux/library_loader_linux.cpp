// The board library on Linux: libCgos.so through dlopen, so LD_LIBRARY_PATH and the program's
// RUNPATH find it.
#include "platform/library_loader.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>

const char BOARD_LIBRARY_FILE[] = "libCgos.so";

void *LibraryOpen(char *reason, size_t size)
{
    // dlmopen into the base namespace is dlopen, except that a sanitizer's interceptor cannot
    // stand between: the loader then searches the RUNPATH of this program, not the sanitizer's.
    void *library = dlmopen(LM_ID_BASE, BOARD_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    if (library != nullptr) return library;
    const char *error = dlerror();
    if (error == nullptr) error = "could not be loaded";
    // dlerror names the file first; the caller names it once.
    const size_t nameLength = strlen(BOARD_LIBRARY_FILE);
    if (strncmp(error, BOARD_LIBRARY_FILE, nameLength) == 0 && strncmp(error + nameLength, ": ", 2) == 0)
        error += nameLength + 2;
    snprintf(reason, size, "%s", error);
    return nullptr;
}

// The loader's search has no one file to name: its reason says what it found.
const char *LibraryTried() { return BOARD_LIBRARY_FILE; }

LibraryCall LibraryFind(void *library, const char *name)
{
    return reinterpret_cast<LibraryCall>(dlsym(library, name));
}

void LibraryRelease(void *library) { dlclose(library); }
