// Loads the board library the system's way (Cgos.dll, libCgos.so) and finds its calls by name.
#pragma once

#include <cstddef>

// Any exported call, before it is given its own type.
typedef void (*LibraryCall)(void);

// The file name the system is asked for.
extern const char BOARD_LIBRARY_FILE[];

// The library's handle, or null with the system's reason written to reason.
void *LibraryOpen(char *reason, size_t size);

// The exported call of that name, or null.
LibraryCall LibraryFind(void *library, const char *name);

void LibraryRelease(void *library);
