// Loads the board library the system's way (Cgos.dll, libCgos.so) and finds its calls by name.
#pragma once

#include <cstddef>

// Any exported call, before it is given its own type.
typedef void (*LibraryCall)(void);

// The file name the system is asked for.
extern const char BOARD_LIBRARY_FILE[];

// The library's handle, or null with the system's reason written to reason.
void *LibraryOpen(char *reason, size_t size);

// What the last LibraryOpen that failed tried, as the system names it: the file that was there but
// would not load (C:\boards\Cgos.dll), or the library's name where none was found.
const char *LibraryTried();

// The exported call of that name, or null.
LibraryCall LibraryFind(void *library, const char *name);

void LibraryRelease(void *library);
