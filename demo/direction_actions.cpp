// Menu choices 1 and 2: all pins' direction with one answer, or pin by pin.
#include "demo/actions.h"
#include "demo/console.h"
#include "demo/report.h"

#include "gpio/velmor_gpio.h"
#include "platform/console_output.h"

// The byte choice 2 assembles, a pin at a time, kept at module level as the dialogue has always
// kept it: written here and read nowhere else, on purpose. It is no record of the port's
// directions (the board has those): nothing should start reading it as one.
uint8_t g_directionMask = 0;

static constexpr uint32_t ALL_OUTPUTS = 0x00;
static constexpr uint32_t ALL_INPUTS = 0xFF;
static constexpr int32_t ANSWER_OUTPUT = 0;
static constexpr int32_t ANSWER_INPUT = 1;

void SetGpioConfiguration()
{
    int32_t answer = 0;
    Say("Enter the GPIO Byte Configuration (1=input, 0=output): \n");
    FormattedRead read = ReadFormattedInt(&answer);
    if (read == FORMATTED_END_OF_INPUT) return;
    if (read == FORMATTED_NO_NUMBER || (answer != ANSWER_OUTPUT && answer != ANSWER_INPUT)) {
        Say("Wrong Entry...\n");
        return;
    }
    if (!ConfigureDirection(answer == ANSWER_INPUT ? ALL_INPUTS : ALL_OUTPUTS)) return;
    DiscardConsoleChar();  // the line end after the number
}

// Asks for one pin's direction until the answer is 0 or 1. False at end of input.
static bool AskPinDirection(int pin, int32_t *answer)
{
    for (;;) {
        ConsoleFormat(CONSOLE_OUT, "Enter direction for Bit %d (0/1): ", pin);
        if (!ReadAnswer(answer)) return false;
        if (*answer == ANSWER_OUTPUT || *answer == ANSWER_INPUT) return true;
        Say("Invalid value! Use only 0 or 1.\n");
    }
}

void SetGpioBitConfiguration()
{
    int32_t answer = 0;  // kept across pins: an answer without a number repeats the last one
    Say("\nInfo Mapping: Configure GPIO (0 = Output, 1 = Input)\n");
    Say("----------------------------------------\n");
    g_directionMask = 0;
    for (int pin = 0; pin <= static_cast<int>(GPIO_MAX_BIT); ++pin) {
        if (!AskPinDirection(pin, &answer)) return;
        uint8_t bit = static_cast<uint8_t>(1u << pin);
        g_directionMask =
            static_cast<uint8_t>(answer == ANSWER_INPUT ? g_directionMask | bit : g_directionMask & ~bit);
    }
    ConfigureDirection(g_directionMask);
}
