// The program's texts, for composing whole expected dialogues in the transcript table.
#pragma once

#include <initializer_list>
#include <string>

namespace text {

// Holds the prompts, result lines and error texts as strings that a test joins into the exact
// bytes it expects on standard output. A step passed to Dialogue or DialogueEndingIn is what one
// menu choice printed; both functions put the banner and menu in front and add the menu after each
// step. Longer constants are built from shorter ones above them, so a constant must stay below the
// ones it uses. Line ends and stray spaces are part of the comparison and must not be tidied.
inline const std::string BANNER =
    "\nVELMOR 1185VIR GPIO FUNCTIONS DEMO\n\nGPIO INPUT AND OUTPUT: Main Menu \n";
inline const std::string MENU_RULE = std::string(56, '#') + "\n";
inline const std::string MENU = MENU_RULE +
                                "Please Select an option from below!\n"
                                "1) Set GPIO Configuration\n"
                                "2) Set GPIO BIT Level Configuration\n"
                                "3) Read Byte from  port\n"
                                "4) Read all bits from port\n"
                                "5) Write Byte to port\n"
                                "6) Write Bit to a port\n"
                                "7) Port loopback 0 to 15 read/write repetitive\n"
                                "q) Quit Program\n" +
                                MENU_RULE;
inline const std::string COMPLETED = "\nVELMOR GPIO FUNCTION completed.\n";
// Ends in \r\n, unlike most texts here; the comparison is by byte, so the two kinds of line end
// are not interchangeable.
inline const std::string INVALID_OPTION = "Please enter a valid option\r\n";
inline const std::string DIO_ERROR = "Error using standard DIO ports.\n";

inline const std::string BYTE_CONFIG_PROMPT = "Enter the GPIO Byte Configuration (1=input, 0=output): \n";
inline const std::string WRONG_ENTRY = "Wrong Entry...\n";
inline const std::string BIT_CONFIG_HEADER =
    "\nInfo Mapping: Configure GPIO (0 = Output, 1 = Input)\n" + std::string(40, '-') + "\n";
inline const std::string BIT_CONFIG_INVALID = "Invalid value! Use only 0 or 1.\n";
// Has no line end: the answer comes from a file or pipe and is not echoed, so the next output
// follows directly after the colon.
inline std::string BitDirectionPrompt(int pin)
{
    return "Enter direction for Bit " + std::to_string(pin) + " (0/1): ";
}

inline const std::string BITS_RULE = std::string(68, '-') + "\r\n";
// Stops after "Value:" so that a case can append one tab and value for each pin, 7 first, and then
// the line end.
inline const std::string BITS_HEADER = "The GPIO each bit values are \n" + BITS_RULE +
                                       "BitNo:\t7\t6\t5\t4\t3\t2\t1\t0\r\n" + BITS_RULE + "Value:";
inline const std::string BYTE_PROMPT = "Enter value 0-255 or q to quit:";
inline std::string ByteSent(int value)
{
    return "The Byte value  " + std::to_string(value) + " is sent to GPIO \n";
}
inline const std::string PIN_PROMPT = "Enter Bit (0-7):or q to quit :";
inline const std::string PIN_VALUE_PROMPT = "Enter Bit value (0-1):";

inline const std::string VERBOSE_PROMPT = "Do you want to enable the Verbose Mode 0-Enable 1-Disable\n";
inline const std::string LAYOUT_PROMPT =
    "Enter GPIO Bits to Write \n"
    "0 - BIT 0 to BIT 3 [Output] BIT 4 to BIT 7 [Input];\n"
    "1 - BIT 0 to BIT 3 [Input] & BIT 4 to BIT 7 [Output]\n"
    "-1 go to Main menu: ";
// The space after the line end is printed too, so the menu that follows starts one column in.
inline const std::string LAYOUT_ERROR = "ERROR: Valid options are: (0-1)\n ";

// The failure report of an operation, as standard error shows it.
inline std::string Report(const std::string &operation, const std::string &message, const std::string &kind)
{
    return operation + " error: " + message + " " + kind + "\n";
}

// A whole dialogue: banner and menu, then for each menu line what it printed and the menu again,
// then the completion line.
inline std::string Dialogue(std::initializer_list<std::string> steps)
{
    // With no steps this is banner, menu and completion line. An empty step still adds a menu,
    // which is how a choice that printed nothing to standard output is written.
    std::string all = BANNER + MENU;
    for (const std::string &step : steps) all += step + MENU;
    return all + COMPLETED;
}

// A dialogue whose input ends inside an action: no menu after the last step.
inline std::string DialogueEndingIn(std::initializer_list<std::string> steps, const std::string &last)
{
    std::string all = BANNER + MENU;
    for (const std::string &step : steps) all += step + MENU;
    return all + last + COMPLETED;
}

}  // namespace text
