// The system's reasons for failed stream and library calls, kept as codes and told as texts.
#pragma once

#include <cstddef>

// The C library's error number and, on Windows, the operating system's own error code that the C
// runtime keeps beside it (0 when there is none, and always on Linux).
struct SystemError {
    int crtErrno;
    unsigned long osError;
};

// Forgets the last error, before a stream call whose failure is then read with LastStreamError.
void ClearStreamError();

// The reason of the stream call that just failed.
SystemError LastStreamError();

// The system's text for the error, cut to size. Linux: strerror's. Windows: "error N: <message>"
// for an operating-system code, its inserts filled with subject, in UTF-8. Such a text is written
// with ConsoleWriteSystemText.
void SystemErrorText(SystemError error, const char *subject, char *text, size_t size);

#if defined(_WIN32)
// Wide text from the system as a system text (UTF-8), cut at a character where it does not fit
// into size bytes with its terminator. The bytes written, the terminator not counted.
size_t SystemTextOfWide(const wchar_t *wide, size_t units, char *text, size_t size);
#endif
