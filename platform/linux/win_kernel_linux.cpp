// Linux stand-ins for the Windows event calls: an event is a token nobody waits on.
#include "platform/win_kernel.h"
#include "platform/win_kernel_seam.h"

static constexpr DWORD ERROR_SUCCESS_CODE = 0;
static constexpr DWORD ERROR_INVALID_HANDLE_CODE = 6;

static int g_eventToken;  // the address is the handle; its value is never used
static bool g_eventOpen = false;
static bool g_failEventCreation = false;
static DWORD g_eventFailureCode = ERROR_SUCCESS_CODE;
static DWORD g_lastError = ERROR_SUCCESS_CODE;

void WinKernelSeamFailEventCreation(DWORD lastError)
{
    g_failEventCreation = true;
    g_eventFailureCode = lastError;
}

void WinKernelSeamReset()
{
    g_failEventCreation = false;
    g_eventFailureCode = ERROR_SUCCESS_CODE;
    g_lastError = ERROR_SUCCESS_CODE;
    g_eventOpen = false;
}

bool WinKernelSeamEventOpen() { return g_eventOpen; }

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL, BOOL, LPCWSTR)
{
    if (g_failEventCreation) {
        g_lastError = g_eventFailureCode;
        return nullptr;
    }
    g_eventOpen = true;
    return &g_eventToken;
}

// The Windows signature: the handle cannot be a pointer to const.
// cppcheck-suppress constParameter
BOOL CloseHandle(HANDLE handle)
{
    if (handle != &g_eventToken || !g_eventOpen) {
        g_lastError = ERROR_INVALID_HANDLE_CODE;
        return FALSE;
    }
    g_eventOpen = false;
    return TRUE;
}

DWORD GetLastError(void) { return g_lastError; }
