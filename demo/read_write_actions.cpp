// Menu choices 3 to 6: read the port as a byte or pin by pin, write bytes or single pins.
#include "demo/actions.h"
#include "demo/console.h"
#include "demo/report.h"

#include "gpio/velmor_gpio.h"
#include "platform/console_output.h"

static constexpr uint32_t LOW_BYTE = 0xFF;

void ReadPortByte()
{
    uint32_t value = 0;
    if (Velmor1185VIRGPIOInputByte(&value) != GPIO_SUCCESS) {
        // Reported as the pin read reports it, on purpose: users and their scripts know the
        // dialogue's failure line for choice 3 as this one.
        ReportFailure(REPORT_INPUT_BIT);
        return;
    }
    ConsoleFormat(CONSOLE_OUT, "Byte value received from GPIO = 0x%x\r\n", static_cast<unsigned>(value));
}

void ReadPortBits()
{
    static const char RULE[] = "--------------------------------------------------------------------\r\n";
    Say("The GPIO each bit values are \n");
    Say(RULE);
    Say("BitNo:\t7\t6\t5\t4\t3\t2\t1\t0\r\n");
    Say(RULE);
    Say("Value:");
    for (int pin = static_cast<int>(GPIO_MAX_BIT); pin >= 0; --pin) {
        uint32_t value = 0;
        if (Velmor1185VIRGPIOInputBit(static_cast<uint32_t>(pin), &value) == GPIO_SUCCESS) {
            ConsoleFormat(CONSOLE_OUT, "\t%x", static_cast<unsigned>(value));
            continue;
        }
        ReportFailure(REPORT_INPUT_BIT);
        SayPortsError();
        Say("\t-");  // a pin that could not be read shows no value
    }
    Say("\n");
}

void WritePortByte()
{
    int32_t answer = 0;  // an answer without a number writes the previous one again
    for (;;) {
        Say("Enter value 0-255 or q to quit:");
        if (!ReadAnswer(&answer) || AnswerIsQuit()) return;
        // Only the low 8 bits are written: 300 writes 44, -1 writes 255.
        uint32_t byte = static_cast<uint32_t>(answer) & LOW_BYTE;
        if (Velmor1185VIRGPIOOutputByte(byte) != GPIO_SUCCESS) {
            ReportFailure(REPORT_OUTPUT_BYTE);
            return;
        }
        ConsoleFormat(CONSOLE_OUT, "The Byte value  %d is sent to GPIO \n", static_cast<int>(byte));
    }
}

void WritePortBit()
{
    int32_t pin = 0;
    int32_t pinValue = 0;
    for (;;) {
        Say("Enter Bit (0-7):or q to quit :");
        if (!ReadAnswer(&pin) || AnswerIsQuit()) return;
        Say("Enter Bit value (0-1):");
        // A 'q' here ends the action before anything is written.
        if (!ReadAnswer(&pinValue) || AnswerIsQuit()) return;
        // Negative answers become large numbers that the range checks reject.
        GpioStatus status =
            Velmor1185VIRGPIOOutputBit(static_cast<uint32_t>(pin), static_cast<uint32_t>(pinValue));
        if (status != GPIO_SUCCESS) {
            ReportFailure(REPORT_OUTPUT_BIT);
            return;
        }
    }
}
