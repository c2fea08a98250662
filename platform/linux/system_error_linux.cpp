// The system's reasons on Linux: errno and strerror.
#include "platform/system_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

void ClearStreamError() { errno = 0; }

SystemError LastStreamError() { return {errno != 0 ? errno : EIO, 0}; }

void SystemErrorText(SystemError error, const char *, char *text, size_t size)
{
    snprintf(text, size, "%s", strerror(error.crtErrno));
}
