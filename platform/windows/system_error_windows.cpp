// The system's reasons on Windows: the operating system's code that the C runtime keeps in
// _doserrno, told by FormatMessageW in the system's language, as UTF-8.
#include "platform/system_error.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static constexpr size_t MESSAGE_UNITS = 512;
static constexpr size_t SUBJECT_UNITS = 128;
static constexpr size_t INSERT_COUNT = 9;  // %1 to %9: every insert a message can name

void ClearStreamError()
{
    errno = 0;
    _doserrno = 0;
}

SystemError LastStreamError() { return {errno != 0 ? errno : EIO, static_cast<unsigned long>(_doserrno)}; }

// The message for code in wide characters, its inserts filled with subject, without the line end
// FormatMessage adds. Empty when the system has none.
static void SystemMessage(DWORD code, const char *subject, wchar_t *message, size_t units)
{
    wchar_t wideSubject[SUBJECT_UNITS] = L"";
    MultiByteToWideChar(CP_UTF8, 0, subject, -1, wideSubject, static_cast<int>(SUBJECT_UNITS) - 1);
    DWORD_PTR inserts[INSERT_COUNT];
    for (DWORD_PTR &insert : inserts) insert = reinterpret_cast<DWORD_PTR>(wideSubject);
    DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY, nullptr, code, 0, message,
                       static_cast<DWORD>(units), reinterpret_cast<va_list *>(inserts));
    while (length > 0 &&
           (message[length - 1] == L'\r' || message[length - 1] == L'\n' || message[length - 1] == L' '))
        --length;
    message[length < units ? length : 0] = L'\0';
}

void SystemErrorText(SystemError error, const char *subject, char *text, size_t size)
{
    if (error.osError == 0) {
        snprintf(text, size, "%s", strerror(error.crtErrno));
        return;
    }
    wchar_t message[MESSAGE_UNITS];
    SystemMessage(static_cast<DWORD>(error.osError), subject, message, MESSAGE_UNITS);
    int used = snprintf(text, size, "error %lu", error.osError);
    if (message[0] == L'\0' || used < 0 || static_cast<size_t>(used) + 2 >= size) return;
    snprintf(text + used, size - static_cast<size_t>(used), ": ");
    used += 2;
    SystemTextOfWide(message, wcslen(message), text + used, size - static_cast<size_t>(used));
}

// Cut to what fits: WideCharToMultiByte fails rather than truncates, so the text is halved until
// the whole of what is left fits or nothing does.
size_t SystemTextOfWide(const wchar_t *wide, size_t units, char *text, size_t size)
{
    const int room = static_cast<int>(size) - 1;
    int length = static_cast<int>(units);
    int written = 0;
    while (length > 0 &&
           (written = WideCharToMultiByte(CP_UTF8, 0, wide, length, text, room, nullptr, nullptr)) == 0)
        length /= 2;
    text[written] = '\0';
    return static_cast<size_t>(written);
}
