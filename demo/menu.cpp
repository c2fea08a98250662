// Start-up, the menu loop and quit. One table carries each choice's label and action.
#include "demo/actions.h"
#include "demo/console.h"
#include "demo/demo.h"
#include "demo/report.h"

#include "gpio/velmor_gpio.h"

#include "platform/console_input.h"
#include "platform/console_output.h"

static constexpr int32_t QUIT_CHOICE = 'q';  // so the number 113 quits too
static constexpr int EXIT_QUIT = 0;
static constexpr int EXIT_FAILED = 1;  // start-up failed, or the console did, or a report was lost

struct MenuEntry {
    int32_t choice;
    const char *label;
    void (*action)();  // null for quit
};

static const MenuEntry MENU[] = {
    {1, "1) Set GPIO Configuration\n", SetGpioConfiguration},
    {2, "2) Set GPIO BIT Level Configuration\n", SetGpioBitConfiguration},
    {3, "3) Read Byte from  port\n", ReadPortByte},
    {4, "4) Read all bits from port\n", ReadPortBits},
    {5, "5) Write Byte to port\n", WritePortByte},
    {6, "6) Write Bit to a port\n", WritePortBit},
    {7, "7) Port loopback 0 to 15 read/write repetitive\n", PortLoopbackTest},
    {QUIT_CHOICE, "q) Quit Program\n", nullptr},
};

static const char MENU_RULE[] = "########################################################\n";

static void PrintMenu()
{
    Say(MENU_RULE);
    Say("Please Select an option from below!\n");
    for (const MenuEntry &entry : MENU) Say(entry.label);
    Say(MENU_RULE);
}

static const MenuEntry *FindMenuEntry(int32_t choice)
{
    for (const MenuEntry &entry : MENU)
        if (entry.choice == choice) return &entry;
    return nullptr;
}

static void RunMenuLoop()
{
    for (;;) {
        PrintMenu();
        char line[CONSOLE_LINE_SIZE];
        int32_t choice = 0;
        if (!ReadConsoleLine(line, sizeof line, &choice)) return;
        // Any line that begins with 'q' quits, whatever follows it.
        if (line[0] == 'q') choice = QUIT_CHOICE;
        const MenuEntry *entry = FindMenuEntry(choice);
        if (entry == nullptr) {
            Say("Please enter a valid option\r\n");
            continue;
        }
        if (entry->action == nullptr) return;
        entry->action();
        // End of input inside an action ends the program as quit does.
        if (ConsoleInputEnded()) return;
    }
}

// A console that failed is said on standard error. True when one did.
static bool ReportedConsoleFailure()
{
    const char *inputError = ConsoleReadErrorText();
    if (inputError != nullptr) ConsoleReportFailure(ConsoleReadErrorSubject(), inputError);
    const char *outputError = ConsoleFlush() ? nullptr : ConsoleOutputErrorText();
    if (outputError != nullptr) ConsoleReportFailure("standard output", outputError);
    return inputError != nullptr || outputError != nullptr;
}

int RunDemo()
{
    if (Velmor1185VIRGPIOInit() != GPIO_SUCCESS) {
        GpioErrorInfo startupError;
        Velmor1185VIRGPIOGetLastError(&startupError);
        const char *message = Velmor1185VIRGPIOErrorString(&startupError);
        ConsoleFormat(CONSOLE_OUT, "Init error: %s %s\n", message, startupError.kindName);
        ReportedConsoleFailure();
        return EXIT_FAILED;
    }
    Say("\nVELMOR 1185VIR GPIO FUNCTIONS DEMO\n");
    Say("\nGPIO INPUT AND OUTPUT: Main Menu \n");
    RunMenuLoop();
    // A console that failed ends the dialogue without the completion line.
    const bool consoleFailed = ReportedConsoleFailure();
    Velmor1185VIRGPIOClose();
    if (consoleFailed) return EXIT_FAILED;
    Say("\nVELMOR GPIO FUNCTION completed.\n");
    // A failure report that could not be written is not passed off as a session without failures.
    return ReportedConsoleFailure() || ConsoleReportLost() ? EXIT_FAILED : EXIT_QUIT;
}
