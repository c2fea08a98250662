// The board library on Windows: Cgos.dll by the usual search order (the program's folder first),
// with the system's critical-error message boxes off, so a missing DLL never waits for a click.
#include "platform/library_loader.h"

#include <windows.h>

#include <cstdio>

const char BOARD_LIBRARY_FILE[] = "Cgos.dll";

static void CopySystemMessage(DWORD code, char *reason, size_t size)
{
    char message[256] = "";
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                  0, message, sizeof message, nullptr);
    while (length > 0 &&
           (message[length - 1] == '\r' || message[length - 1] == '\n' || message[length - 1] == ' '))
        message[--length] = '\0';
    if (length > 0)
        snprintf(reason, size, "error %lu: %s", static_cast<unsigned long>(code), message);
    else
        snprintf(reason, size, "error %lu", static_cast<unsigned long>(code));
}

void *LibraryOpen(char *reason, size_t size)
{
    const UINT quiet = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;
    const UINT previous = SetErrorMode(quiet);
    SetErrorMode(previous | quiet);
    HMODULE library = LoadLibraryW(L"Cgos.dll");
    const DWORD code = GetLastError();
    SetErrorMode(previous);
    if (library == nullptr) CopySystemMessage(code, reason, size);
    return reinterpret_cast<void *>(library);
}

LibraryCall LibraryFind(void *library, const char *name)
{
    return reinterpret_cast<LibraryCall>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void LibraryRelease(void *library) { FreeLibrary(static_cast<HMODULE>(library)); }
