// The demo's one failure path: a port operation's last error as one line on standard error.
#include "demo/report.h"

#include "gpio/velmor_gpio.h"
#include "platform/console_output.h"

#include <cstring>

// A failed port call leaves its status and text in the layer's error record. ReportFailure copies
// that record, adds the kind name and prints the line, and ConfigureDirection follows it with a
// second line on standard output.
const char REPORT_CONFIG[] = "Velmor1185VIRGPIOConfig";
const char REPORT_INPUT_BIT[] = "Velmor1185VIRGPIOInputBit";
const char REPORT_INPUT_BYTE[] = "Velmor1185VIRGPIOInputByte";
const char REPORT_OUTPUT_BIT[] = "Velmor1185VIRGPIOOutputBit";
const char REPORT_OUTPUT_BYTE[] = "Velmor1185VIRGPIOOutputByte";

static GpioErrorInfo g_errorInfo;

void ReportFailure(const char *operation)
{
    // Has to come first: the next call picks the kind name from the code copied here and returns
    // the message pointer stored here.
    Velmor1185VIRGPIOGetLastError(&g_errorInfo);
    const char *message = Velmor1185VIRGPIOErrorString(&g_errorInfo);
    ConsoleFlush();
    ConsoleFormat(CONSOLE_ERR, "%s error: %s %s\n", operation, message, g_errorInfo.kindName);
}

void Say(const char *text) { ConsoleWrite(CONSOLE_OUT, text, strlen(text)); }

void SayPortsError() { Say("Error using standard DIO ports.\n"); }

bool ConfigureDirection(uint32_t direction)
{
    if (Velmor1185VIRGPIOConfig(direction) == GPIO_SUCCESS) return true;
    ReportFailure(REPORT_CONFIG);
    SayPortsError();
    return false;
}
