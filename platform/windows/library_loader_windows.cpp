// The board library on Windows: Cgos.dll from the program's own folder, the system folders, then
// the absolute folders on PATH, in that order, and never from the working folder, where anyone
// could plant one. The system's critical-error message boxes are off while it loads, so a missing
// or broken DLL never waits for a click.
#include "platform/library_loader.h"
#include "platform/system_error.h"

#include <windows.h>

#include <cwchar>
#include <cwctype>

const char BOARD_LIBRARY_FILE[] = "Cgos.dll";
static const wchar_t LIBRARY_NAME[] = L"Cgos.dll";

static constexpr size_t FOLDER_UNITS = 32768;  // the longest path Windows takes, and the longest PATH
static constexpr size_t FOLDERS_BEFORE_PATH = 3;

static wchar_t g_pathVariable[FOLDER_UNITS];
static wchar_t g_folder[FOLDER_UNITS];
static wchar_t g_candidate[FOLDER_UNITS];

enum FolderOutcome { NOT_THERE, LOADED, FAILED };

// Loads the library from one folder, its own dependencies from its folder and the system's. A
// library that is there but fails to load ends the search with the system's reason.
static FolderOutcome LoadFrom(const wchar_t *folder, size_t length, HMODULE *library, DWORD *error)
{
    const bool separated = length > 0 && (folder[length - 1] == L'\\' || folder[length - 1] == L'/');
    const int written = swprintf(g_candidate, FOLDER_UNITS, L"%.*ls%ls%ls", static_cast<int>(length), folder,
                                 separated ? L"" : L"\\", LIBRARY_NAME);
    if (written < 0) return NOT_THERE;
    const DWORD attributes = GetFileAttributesW(g_candidate);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return NOT_THERE;
    *library = LoadLibraryExW(g_candidate, nullptr,
                              LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (*library != nullptr) return LOADED;
    *error = GetLastError();
    return FAILED;
}

// A PATH entry counts only when it is absolute ("C:\x", "\\server\share"): "." or "bin" would
// name the working folder again.
static bool IsAbsoluteFolder(const wchar_t *folder, size_t length)
{
    const bool drive =
        length >= 3 && iswalpha(folder[0]) && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/');
    const bool share = length >= 2 && folder[0] == L'\\' && folder[1] == L'\\';
    return drive || share;
}

// The program's folder, then the system folder and the Windows folder; empty where unknown.
static size_t FixedFolder(size_t which, wchar_t *folder, size_t units)
{
    const UINT room = static_cast<UINT>(units);
    if (which == 0) {
        DWORD length = GetModuleFileNameW(nullptr, folder, room);
        if (length == 0 || length >= room) return 0;
        while (length > 0 && folder[length - 1] != L'\\' && folder[length - 1] != L'/') --length;
        return length;
    }
    const UINT length = which == 1 ? GetSystemDirectoryW(folder, room) : GetWindowsDirectoryW(folder, room);
    return length < room ? length : 0;
}

// The next PATH entry, split as Windows splits the variable: a ';' inside quotes belongs to the
// entry ("C:\boards\a;b"), and the quotes are no part of the folder's name. Returns where the
// entry after it begins.
static const wchar_t *NextPathEntry(const wchar_t *from, wchar_t *entry, size_t units, size_t *length)
{
    bool quoted = false;
    size_t used = 0;
    for (; *from != L'\0' && (quoted || *from != L';'); ++from) {
        if (*from == L'"')
            quoted = !quoted;
        else if (used + 1 < units)
            entry[used++] = *from;
    }
    *length = used;
    return *from == L';' ? from + 1 : from;
}

static HMODULE Search(DWORD *error)
{
    HMODULE library = nullptr;
    for (size_t which = 0; which < FOLDERS_BEFORE_PATH; ++which) {
        const size_t length = FixedFolder(which, g_folder, FOLDER_UNITS);
        if (length > 0 && LoadFrom(g_folder, length, &library, error) != NOT_THERE) return library;
    }
    const DWORD pathLength = GetEnvironmentVariableW(L"PATH", g_pathVariable, FOLDER_UNITS);
    if (pathLength == 0 || pathLength >= FOLDER_UNITS) return nullptr;
    for (const wchar_t *next = g_pathVariable; *next != L'\0';) {
        size_t length = 0;
        next = NextPathEntry(next, g_folder, FOLDER_UNITS, &length);
        if (IsAbsoluteFolder(g_folder, length) && LoadFrom(g_folder, length, &library, error) != NOT_THERE)
            return library;
    }
    return nullptr;
}

void *LibraryOpen(char *reason, size_t size)
{
    const UINT quiet = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;
    const UINT previous = SetErrorMode(quiet);
    SetErrorMode(previous | quiet);
    DWORD error = ERROR_MOD_NOT_FOUND;  // found in none of the folders
    HMODULE library = Search(&error);
    SetErrorMode(previous);
    if (library == nullptr) SystemErrorText({0, error}, BOARD_LIBRARY_FILE, reason, size);
    return reinterpret_cast<void *>(library);
}

LibraryCall LibraryFind(void *library, const char *name)
{
    return reinterpret_cast<LibraryCall>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void LibraryRelease(void *library) { FreeLibrary(static_cast<HMODULE>(library)); }
