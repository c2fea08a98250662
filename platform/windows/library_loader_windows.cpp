// The board library on Windows: Cgos.dll from the program's own folder, the system folders, then
// the absolute folders on PATH, in that order, and never from the working folder, where anyone
// could plant one. The system's critical-error message boxes are off while it loads, so a missing
// or broken DLL never waits for a click.
#include "platform/library_loader.h"
#include "platform/system_error.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>

const char BOARD_LIBRARY_FILE[] = "Cgos.dll";
static const wchar_t LIBRARY_NAME[] = L"Cgos.dll";

static constexpr size_t FOLDER_UNITS = 32768;  // the longest path Windows takes, and the longest PATH
static constexpr size_t FOLDERS_BEFORE_PATH = 3;
static constexpr size_t TRIED_SIZE = 1024;    // a path in UTF-8, cut where it must be
static constexpr size_t SEARCHED_SIZE = 400;  // the folders searched, as many as fit a line
static const char SEARCHED_SEPARATOR[] = "; ";
static const char SEARCHED_CUT[] = "...";

static wchar_t g_pathVariable[FOLDER_UNITS];
static wchar_t g_folder[FOLDER_UNITS];
static wchar_t g_candidate[FOLDER_UNITS];
static char g_tried[TRIED_SIZE] = "";
static char g_searched[SEARCHED_SIZE] = "";
static size_t g_searchedLength = 0;
static bool g_searchedCut = false;

// A folder searched without finding the library, for the reason where none is found.
static void NoteSearched(const wchar_t *folder, size_t length)
{
    char entry[TRIED_SIZE];
    const size_t used = SystemTextOfWide(folder, length, entry, sizeof entry);
    // A folder named twice (the system folder is on PATH too) is said once.
    for (const char *at = g_searched; *at != '\0';) {
        const char *end = strstr(at, SEARCHED_SEPARATOR);
        const size_t listed = end != nullptr ? static_cast<size_t>(end - at) : strlen(at);
        if (listed == used && strncmp(at, entry, used) == 0) return;
        at = end != nullptr ? end + sizeof SEARCHED_SEPARATOR - 1 : at + listed;
    }
    const size_t separator = g_searchedLength > 0 ? sizeof SEARCHED_SEPARATOR - 1 : 0;
    if (g_searchedCut || g_searchedLength + separator + used + sizeof SEARCHED_CUT >= SEARCHED_SIZE) {
        g_searchedCut = true;
        return;
    }
    snprintf(g_searched + g_searchedLength, SEARCHED_SIZE - g_searchedLength, "%s%s",
             separator > 0 ? SEARCHED_SEPARATOR : "", entry);
    g_searchedLength += separator + used;
}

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
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        NoteSearched(folder, length);
        return NOT_THERE;
    }
    *library = LoadLibraryExW(g_candidate, nullptr,
                              LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (*library != nullptr) return LOADED;
    *error = GetLastError();
    SystemTextOfWide(g_candidate, wcslen(g_candidate), g_tried, sizeof g_tried);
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
    snprintf(g_tried, sizeof g_tried, "%s", BOARD_LIBRARY_FILE);
    g_searched[0] = '\0';
    g_searchedLength = 0;
    g_searchedCut = false;
    HMODULE library = Search(&error);
    SetErrorMode(previous);
    if (library != nullptr) return reinterpret_cast<void *>(library);
    char system[TRIED_SIZE];
    SystemErrorText({0, error}, BOARD_LIBRARY_FILE, system, sizeof system);
    const bool found = strcmp(g_tried, BOARD_LIBRARY_FILE) != 0;
    if (!found)
        snprintf(reason, size, "%s Searched: %s%s", system, g_searched, g_searchedCut ? SEARCHED_CUT : "");
    else if (error == ERROR_MOD_NOT_FOUND)
        // The file is there: what is missing is a library it needs, which the same error names.
        snprintf(reason, size, "found, but a library it needs is missing: %s", system);
    else
        snprintf(reason, size, "%s", system);
    return nullptr;
}

const char *LibraryTried() { return g_tried; }

LibraryCall LibraryFind(void *library, const char *name)
{
    return reinterpret_cast<LibraryCall>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void LibraryRelease(void *library) { FreeLibrary(static_cast<HMODULE>(library)); }
