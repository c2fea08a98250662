// The Windows kernel calls the layer uses for its I/O event: the real ones on Windows, our
// stand-ins elsewhere.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <stdint.h>

typedef void *HANDLE;
typedef int BOOL;
typedef uint32_t DWORD;
typedef const wchar_t *LPCWSTR;
typedef struct SECURITY_ATTRIBUTES_ *LPSECURITY_ATTRIBUTES;

#ifndef TRUE
#define TRUE  1
#define FALSE 0
#endif

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL CloseHandle(HANDLE handle);
DWORD GetLastError(void);
#endif
