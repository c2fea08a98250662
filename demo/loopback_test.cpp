// Menu choice 7: the repeating loopback test over the wiring of pins 0-3 to pins 4-7.
#include "demo/actions.h"
#include "demo/console.h"
#include "demo/report.h"

#include "gpio/velmor_gpio.h"
#include "platform/console_output.h"
#include "platform/keypress.h"

static constexpr uint8_t SAFE_DIRECTION = 0xFF;  // every pin an input
static constexpr uint32_t SAFE_OUTPUT = 0x00;
static constexpr int32_t VERBOSE_ON = 0;
static constexpr int32_t LAYOUT_BACK_TO_MENU = -1;
static constexpr int32_t LAST_COUNT = 15;  // a run writes the values 0 to 15
static constexpr unsigned HALF_WIDTH = 4;
static constexpr unsigned LOW_BYTE = 0xFF;

struct LoopbackLayout {
    uint8_t direction;
    uint8_t (*outputFor)(int32_t count);
    uint8_t (*inputFrom)(uint32_t port);
};

static uint8_t LowByte(uint32_t value) { return static_cast<uint8_t>(value & LOW_BYTE); }

// Layout A: pins 0-3 drive, pins 4-7 read back.
static uint8_t LowHalfOutput(int32_t count) { return LowByte(static_cast<uint32_t>(count)); }
static uint8_t HighHalfInput(uint32_t port) { return static_cast<uint8_t>(LowByte(port) >> HALF_WIDTH); }
// Layout B: pins 4-7 drive, pins 0-3 read back.
static uint8_t HighHalfOutput(int32_t count) { return LowByte(static_cast<uint32_t>(count) << HALF_WIDTH); }
static uint8_t LowHalfInput(uint32_t port) { return LowByte(LowByte(port) << HALF_WIDTH); }

static const LoopbackLayout LAYOUT_A = {0xF0, LowHalfOutput, HighHalfInput};
static const LoopbackLayout LAYOUT_B = {0x0F, HighHalfOutput, LowHalfInput};

static bool WriteByte(uint32_t value)
{
    if (Velmor1185VIRGPIOOutputByte(value) == GPIO_SUCCESS) return true;
    ReportFailure(REPORT_OUTPUT_BYTE);
    return false;
}

// One run of up to sixteen values with its summary. A key press ends it after the cycle in which
// it is seen, without counting that cycle. False when a port operation failed.
static bool RunCycles(const LoopbackLayout &layout, bool verbose)
{
    int32_t count = 0;
    uint8_t errors = 0;
    while (count <= LAST_COUNT) {
        uint8_t output = layout.outputFor(count);
        if (!WriteByte(output)) return false;
        uint32_t port = 0;
        if (Velmor1185VIRGPIOInputByte(&port) != GPIO_SUCCESS) {
            ReportFailure(REPORT_INPUT_BYTE);
            return false;
        }
        uint8_t input = layout.inputFrom(port);
        bool passed = output == input;
        if (!passed) ++errors;
        if (verbose)
            ConsoleFormat(CONSOLE_OUT, "%s: Output: 0x%x  Input: 0x%x \n", passed ? "PASSED" : "FAILED",
                          output, input);
        if (ConsoleKeyPressWaiting()) break;
        ++count;
    }
    ConsoleFormat(CONSOLE_OUT, "\nValues written : %d and Errors: %d \n", static_cast<int>(count), errors);
    Say(errors == 0 ? "PASSED: GPIO Loopback Test\n\n" : "FAILED: GPIO Loopback Test\n\n");
    return true;
}

void PortLoopbackTest()
{
    int32_t verboseFlag = 0;
    int32_t layoutAnswer = 0;  // an answer without a number repeats the previous layout
    Say("Do you want to enable the Verbose Mode 0-Enable 1-Disable\n");
    if (!ReadAnswer(&verboseFlag)) return;
    const bool verbose = verboseFlag == VERBOSE_ON;
    for (;;) {
        g_directionMask = SAFE_DIRECTION;
        if (!ConfigureDirection(SAFE_DIRECTION) || !WriteByte(SAFE_OUTPUT)) return;
        Say("Enter GPIO Bits to Write \n"
            "0 - BIT 0 to BIT 3 [Output] BIT 4 to BIT 7 [Input];\n"
            "1 - BIT 0 to BIT 3 [Input] & BIT 4 to BIT 7 [Output]\n"
            "-1 go to Main menu: ");
        if (!ReadAnswer(&layoutAnswer) || layoutAnswer == LAYOUT_BACK_TO_MENU) return;
        if (layoutAnswer < 0) {
            Say("ERROR: Valid options are: (0-1)\n ");
            return;
        }
        const LoopbackLayout &layout = layoutAnswer == 0 ? LAYOUT_A : LAYOUT_B;
        g_directionMask = layout.direction;
        if (!ConfigureDirection(layout.direction)) return;
        if (!RunCycles(layout, verbose)) return;
        // The key that ended a run is never read, so it ends the test here too.
        if (ConsoleKeyPressWaiting()) return;
    }
}
