// The layer's last-error slot and the caller's copy of it.
#include "gpio/velmor_gpio.h"

#include <cstdio>

// One slot holds the latest error; setting it also returns the code, so an operation can record
// and return in one statement. Nothing here clears it on success, so read it only after a failure.
static uint8_t g_lastErrorCode = GPIO_SUCCESS;
static char g_lastErrorMessage[GPIO_MESSAGE_SIZE] = "";

static const char *const KIND_NAMES[] = {
    "NO ERROR Reported",
    "HARDWARE FAILURE",
    "SOFTWARE FAILURE",
    "INVALID PARAMETER",
};
static const char UNKNOWN_KIND_NAME[] = "UNKNOWN ERROR";

GpioStatus Velmor1185VIRGPIOSetError(GpioStatus code, const char *text)
{
    // Truncates rather than overruns; every message of the layer fits.
    snprintf(g_lastErrorMessage, sizeof g_lastErrorMessage, "%s", text);
    g_lastErrorCode = code;
    return code;
}

GpioStatus Velmor1185VIRGPIOGetLastError(GpioErrorInfo *info)
{
    info->code = g_lastErrorCode;
    info->message = g_lastErrorMessage;
    return GPIO_SUCCESS;
}

const char *Velmor1185VIRGPIOErrorString(GpioErrorInfo *info)
{
    constexpr unsigned KIND_COUNT = sizeof KIND_NAMES / sizeof KIND_NAMES[0];
    // The code is the index, so KIND_NAMES follows the order of GpioStatus: 3 gives "INVALID
    // PARAMETER", 4 or more the unknown name.
    const char *name = info->code < KIND_COUNT ? KIND_NAMES[info->code] : UNKNOWN_KIND_NAME;
    snprintf(info->kindName, sizeof info->kindName, "%s", name);
    return info->message;
}
