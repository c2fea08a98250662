// The program's whole dialogue for a given input, byte for byte, with its exact board calls,
// run as a process on Linux or, under Wine, as the Windows build.
#include "tests/support/program_under_test.h"
#include "tests/transcript/dialogue.h"
#include "tests/transcript/process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <vector>

using namespace text;

namespace {

// The board library a run loads: the simulator, the fake board, a fake without CgosIOWrite, or
// none at all.
enum class Board { Simulated, Fake, Incomplete, NoLibrary };

// The simulator's line on standard error. The table test puts it in front of the expected error
// text of each case on the simulated board, so those cases leave it out of err.
const std::string SIM_NOTICE = "Simulated board: no hardware is used; pins 0-3 are wired to pins 4-7.\n";
const std::string LIBRARY = UnderWine() ? "Cgos.dll" : "libCgos.so";
// This line goes to standard output, while the reason for the failed load goes to standard error.
// Cases that cannot load the library therefore expect both streams to hold something.
const std::string LOAD_FAILED = "Init error: Could not load CGOS library SOFTWARE FAILURE\n";
// The system's own reasons under Wine.
const char WINE_BROKEN_PIPE[] = "error 233: Pipe not connected.";
// Wine words its messages differently from both Linux and Windows, so these texts are compared
// only when the tests run under Wine.
const char WINE_READ_REFUSED[] = "error 6: Invalid handle.";
const char WINE_DISK_FULL[] = "error 112: Disk full.";

// One row of the table: what to run, what to feed it and what must come back. Rows are filled in
// by position, so the order of the fields matters, and a new field belongs at the end with a
// default. Rows that need no seam simply stop after calls.
struct Transcript {
    // Becomes the test's name once CaseName has replaced its punctuation, so two rows must still
    // differ after that replacement.
    std::string name;
    Board board;
    std::string script;  // the fake board's script
    std::string input;
    std::string out;
    std::string err;
    int status;
    std::string calls;  // the fake board's calls; not checked on the simulated board
    // When this is not empty, RunProgram starts the seamed build of the program and adds the
    // setting to its environment.
    std::string seam;   // NAME=VALUE for the demo built with test seams
    bool linuxOnly = false;
};

// ---- board calls ----
std::string Hex(unsigned value)
{
    // Lower case and without leading zeros, as in 0x2c for 44 and 0x0 for 0. A 32-bit value needs
    // at most 2 + 8 characters and the terminator, so 16 are enough.
    char text[16];
    snprintf(text, sizeof text, "0x%x", value);
    return text;
}
// The calls of a start that succeeds, in order. A start that fails earlier shows a shorter list,
// and one whose open is refused shows these three with no close after them.
const std::string OPEN = "CgosLibInitialize()\nCgosLibIsAvailable()\nCgosBoardOpen(0, 0, 0, 0)\n";
// The handle defaults to 1, which is what the fake board hands out when its script does not set
// another. Cases with handle=7 in their script must pass 7 to each of these helpers.
std::string Close(unsigned handle = 1)
{
    return "CgosBoardClose(" + std::to_string(handle) + ")\nCgosLibUninitialize()\n";
}
// A set bit makes its pin an input and a clear bit makes it an output: 0xFF is all inputs, 0x00
// all outputs, and 0xF0 leaves pins 0-3 as outputs.
std::string Direction(unsigned value, unsigned handle = 1)
{
    return "CgosIOSetDirection(" + std::to_string(handle) + ", 0, " + Hex(value) + ")\n";
}
std::string Write(unsigned value, unsigned handle = 1)
{
    return "CgosIOWrite(" + std::to_string(handle) + ", 0, " + Hex(value) + ")\n";
}
// The log shows the argument as the text &value, not the number that was read; what the board
// returned is visible only in the program's output.
std::string Read(unsigned handle = 1) { return "CgosIORead(" + std::to_string(handle) + ", 0, &value)\n"; }
std::string Repeat(const std::string &text, int count)
{
    std::string all;
    for (int i = 0; i < count; ++i) all += text;
    return all;
}
std::string Reads(int count, unsigned handle = 1) { return Repeat(Read(handle), count); }
// Wraps the calls of the actions in a successful start and a normal end, both with handle 1.
// Session("") therefore says that the board was opened and closed and nothing else was done to it.
std::string Session(const std::string &calls) { return OPEN + calls + Close(); }

// ---- loopback ----
constexpr bool WIRED = true;
// With WIRED above, names the bool argument of LoopbackLines, so a case says whether the inputs
// follow the outputs or stay at 0.
constexpr bool INPUTS_LOW = false;

// Layout 0 drives pins 0-3 with the count itself; layout 1 drives pins 4-7 with the count moved up
// four bits. Count 5 gives 0x5 in layout 0 and 0x50 in layout 1, and count 15 gives 0xF and 0xF0.
unsigned LoopbackOutput(int layout, int count) { return layout == 0 ? count : (count << 4) & 0xFF; }

// The per-value lines of the cycles from first up to cycles.
std::string LoopbackLines(int layout, bool wired, int cycles, int first = 0)
{
    std::string lines;
    for (int k = first; k < cycles; ++k) {
        unsigned out = LoopbackOutput(layout, k);
        // An unwired board reads 0 in each cycle, so cycle 0, which writes 0, still passes and the
        // other 15 fail. This is where the Summary(16, 15) of so many cases comes from.
        unsigned in = wired ? out : 0;
        lines += std::string(out == in ? "PASSED" : "FAILED") + ": Output: " + Hex(out) +
                 "  Input: " + Hex(in) + " \n";
    }
    return lines;
}
// The verdict depends on the error count alone: a run cut short after 3 values without an error
// still says PASSED.
std::string Summary(int count, int errors)
{
    return "\nValues written : " + std::to_string(count) + " and Errors: " + std::to_string(errors) + " \n" +
           (errors == 0 ? "PASSED" : "FAILED") + ": GPIO Loopback Test\n\n";
}
// All pins become inputs before 0 is written, in that order. The loopback test does this once
// before its first layout prompt and again after each completed run. It uses handle 1, so the case
// with handle 7 spells out the same two calls.
const std::string SAFE_STATE = Direction(0xFF) + Write(0);
std::string LoopbackRunCalls(int layout, int cycles, unsigned handle = 1)
{
    // The pins that are read back become inputs first: 4-7 for layout 0 (0xF0), 0-3 for layout 1
    // (0x0F). Then each cycle writes its value and reads the port once. The calls that restore the
    // safe state are not included, because a run that fails or is stopped by a key ends without
    // them.
    std::string calls = Direction(layout == 0 ? 0xF0 : 0x0F, handle);
    for (int k = 0; k < cycles; ++k) calls += Write(LoopbackOutput(layout, k), handle) + Read(handle);
    return calls;
}

// The eight prompts of choice 2 when every answer is valid.
std::string AllPinPrompts()
{
    std::string prompts;
    for (int pin = 0; pin < 8; ++pin) prompts += BitDirectionPrompt(pin);
    return prompts;
}

// Where Windows found no Cgos.dll for the program without one: its own folder, the system folder
// and the Windows folder, then the absolute folders of PATH (Wine's own), each once.
std::string FoldersSearched()
{
    // Wine shows the Linux root as drive Z:, so a native path becomes a Windows one by adding the
    // drive and turning the slashes round. The result begins with a space because callers append
    // it directly to the system's reason.
    std::string folder = "Z:" + Setting("PROGRAM_NO_LIBRARY") + "/";
    for (char &c : folder)
        if (c == '/') c = '\\';
    return " Searched: " + folder +
           "; C:\\windows\\system32; C:\\windows; C:\\windows\\system32\\wbem; "
           "C:\\windows\\system32\\WindowsPowershell\\v1.0";
}

// Shared by the pin and byte reads of choices 4 and 7. The read inside choice 6 reports a
// different text, "Could not read GPIO via CGOS", so the two must not be merged.
const std::string READ_FAILED = "Could not read GPIO state via CGOS";
// This and the two constants below are the last part of a Report line, the kind of the failure.
const std::string SOFTWARE = "SOFTWARE FAILURE";
const std::string HARDWARE = "HARDWARE FAILURE";
const std::string INVALID = "INVALID PARAMETER";
// The literal is split after \x96 because a hexadecimal escape takes in all hex digits that
// follow: written in one piece, the 7 would become part of the escape. The byte 0x96 is expected
// in the output as it stands.
const std::string BAD_PIN =
    "Invalid Bit. Valid Range: 0\x96"
    "7";
// Split for the same reason as BAD_PIN: the digit 1 would otherwise be read as part of the escape.
const std::string BAD_PIN_VALUE =
    "Invalid Value. Valid 0\x96"
    "1";

// Covers how a session starts, how it ends and which lines the menu accepts. A start-up failure
// prints one Init error line in place of the banner and menu and ends with status 1, while a quit
// and the end of input both print the completion line and end with 0.
std::vector<Transcript> StartAndMenuCases()
{
    std::vector<Transcript> cases;
    // An answer that begins with a lower-case q quits whatever follows it, and so does 113, the
    // character code of q. The capital Q and the q after a space in the next case are refused.
    for (const char *quit : {"q", "quit", "q5", "113", "q and anything after it"})
        cases.push_back({std::string("quits with ") + quit, Board::Fake, "", std::string(quit) + "\n",
                         Dialogue({}), "", 0, Session("")});
    // 4294967297 saturates at the last digit; wrapped it would be 1 and run choice 1.
    cases.push_back({"lines that are not options", Board::Fake, "",
                     "Q\n q\n0\n8\n-1\n\n+\n9999999999\n4294967297\nq\n",
                     Dialogue({INVALID_OPTION, INVALID_OPTION, INVALID_OPTION, INVALID_OPTION, INVALID_OPTION,
                               INVALID_OPTION, INVALID_OPTION, INVALID_OPTION, INVALID_OPTION}),
                     "", 0, Session("")});
    // A line is one answer, however long: nothing of it is read as the next line.
    cases.push_back({"a long menu line is one choice, its number read to the last digit", Board::Fake,
                     "port=0x5", "00000000000000000003\nq\n",
                     Dialogue({"Byte value received from GPIO = 0x5\r\n"}), "", 0, Session(Read())});
    // The 200 on the menu line must not become a byte to write. The action asks with its own
    // prompt, the first q leaves it and the second quits, so no CgosIOWrite appears between open
    // and close.
    cases.push_back({"the rest of a long menu line never answers the action's prompt", Board::Fake, "",
                     "5                  200\nq\nq\n", Dialogue({BYTE_PROMPT}), "", 0, Session("")});
    // If the \r were left over, the menu would take it for a further line and answer with the
    // invalid option text, which the expected dialogue does not contain.
    cases.push_back({"a \\r\\n line end is one line end", Board::Fake, "", "1\r\n1\r\nq\r\n",
                     Dialogue({BYTE_CONFIG_PROMPT}), "", 0, Session(Direction(0xFF))});
    cases.push_back({"end of input at the menu ends as quit does", Board::Fake, "", "", Dialogue({}), "", 0,
                     Session("")});
    // The last line counts even without a line end: the 8 is judged and refused, the menu is shown
    // again, and only then does the end of input finish the session.
    cases.push_back({"end of input after an unfinished menu line", Board::Fake, "", "8",
                     Dialogue({INVALID_OPTION}), "", 0, Session("")});
    // Nothing was initialised, so nothing is undone: the log stops at the failed call, with no
    // CgosLibUninitialize after it.
    cases.push_back({"initialise fails", Board::Fake, "fail=LibInitialize", "q\n",
                     "Init error: Could not initialize CGOS library SOFTWARE FAILURE\n", "", 1,
                     "CgosLibInitialize()\n"});
    cases.push_back({"board access not available", Board::Fake, "fail=LibIsAvailable", "q\n",
                     "Init error: CGOS board access not available HARDWARE FAILURE\n", "", 1,
                     "CgosLibInitialize()\nCgosLibIsAvailable()\n"});
    // A handle of 0 counts as a failed open. The log ends with CgosBoardOpen, since there is no
    // board to close.
    cases.push_back({"board does not open", Board::Fake, "handle=0", "q\n",
                     "Init error: Could not open board via CGOS HARDWARE FAILURE\n", "", 1, OPEN});
    // The system's own reason: Wine's text for error 126 is shorter than Windows's.
    const std::string missing = UnderWine() ? "error 126: Module not found." + FoldersSearched()
                                            : "cannot open shared object file: No such file or directory";
    // Why the library could not be loaded is a diagnostic, on standard error.
    cases.push_back({"a board library that cannot be found is a start-up failure", Board::NoLibrary, "",
                     "q\n", LOAD_FAILED, LIBRARY + ": " + missing + "\n", 1, ""});
    cases.push_back({"a board library without CgosIOWrite is refused at start-up", Board::Incomplete, "",
                     "q\n", LOAD_FAILED, LIBRARY + ": CgosIOWrite not found\n", 1, ""});
    // The event is created before the board library is used, so the expected call log is empty.
    // The number 1450 from the seam setting comes back in the first line of the output.
    cases.push_back(
        {"event creation fails", Board::Fake, "", "q\n",
         "error creating I/O event - 1450\nInit error: Could not create I/O event SOFTWARE FAILURE\n", "", 1,
         "", "VELMOR_TEST_EVENT_ERROR=1450", true});
    // Runs each choice once with handle 7. The port always reads 0x5, so choice 4 shows pins 2 and
    // 0 as 1, and choice 6 setting pin 1 writes 0x5 | 0x2 = 0x7. In the loopback only count 5
    // equals what is read, which leaves 15 errors out of 16. The calls are spelled out with handle
    // 7 because Session and SAFE_STATE use handle 1.
    cases.push_back(
        {"the opened handle goes to every later call", Board::Fake, "handle=7 port=0x5",
         "1\n1\n2\n0\n0\n0\n0\n0\n0\n0\n0\n3\n4\n5\n9\nq\n6\n1\n1\nq\n7\n1\n0\n-1\nq\n",
         Dialogue({BYTE_CONFIG_PROMPT, BIT_CONFIG_HEADER + AllPinPrompts(),
                   "Byte value received from GPIO = 0x5\r\n", BITS_HEADER + "\t0\t0\t0\t0\t0\t1\t0\t1\n",
                   BYTE_PROMPT + ByteSent(9) + BYTE_PROMPT, PIN_PROMPT + PIN_VALUE_PROMPT + PIN_PROMPT,
                   VERBOSE_PROMPT + LAYOUT_PROMPT + Summary(16, 15) + LAYOUT_PROMPT}),
         "", 0,
         OPEN + Direction(0xFF, 7) + Direction(0, 7) + Read(7) + Reads(8, 7) + Write(9, 7) + Read(7) +
             Write(7, 7) + Direction(0xFF, 7) + Write(0, 7) + LoopbackRunCalls(0, 16, 7) +
             Direction(0xFF, 7) + Write(0, 7) + Close(7)});
    return cases;
}

// Covers choices 1 and 2, which set the direction of the pins. Besides the value sent, the cases
// fix how much input each answer uses up: a wrong or failed choice 1 leaves the line end behind,
// and the menu then answers it with INVALID_OPTION.
std::vector<Transcript> DirectionCases()
{
    const std::string allPins = AllPinPrompts();
    // The report on standard error only; the same failure also prints DIO_ERROR on standard
    // output, which the cases add to the dialogue.
    const std::string configFailed =
        Report("Velmor1185VIRGPIOConfig", "Failed to Set GPIO Direction", HARDWARE);
    // Choice 2 asks from pin 0 upwards and each answer becomes that pin's bit: 1 0 1 0 1 0 1 0
    // gives 0x55. In the repeating case the first empty line stands for 0, pin 1 gets 1, and pin 2
    // refuses 7, refuses it again for the empty line, then takes 0. Pins 3 and 4 get 1, pin 5
    // repeats it, pin 6 gets 0 and abc repeats that for pin 7. Bits 1, 3, 4 and 5 make 0x3A.
    return {
        {"choice 1 answered 1 makes all pins inputs and leaves nothing unread", Board::Fake, "", "1\n1\nq\n",
         Dialogue({BYTE_CONFIG_PROMPT}), "", 0, Session(Direction(0xFF))},
        {"choice 1 answered 0 after empty lines makes all pins outputs", Board::Fake, "", "1\n\n \n0\nq\n",
         Dialogue({BYTE_CONFIG_PROMPT}), "", 0, Session(Direction(0x00))},
        {"choice 1 answered 5 is a wrong entry whose line end reaches the menu", Board::Fake, "", "1\n5\nq\n",
         Dialogue({BYTE_CONFIG_PROMPT + WRONG_ENTRY, INVALID_OPTION}), "", 0, Session("")},
        {"choice 1 answered abc is a wrong entry and sets nothing", Board::Fake, "", "1\nabc\nq\n",
         Dialogue({BYTE_CONFIG_PROMPT + WRONG_ENTRY, INVALID_OPTION}), "", 0, Session("")},
        {"choice 1 reads past the 19 characters of a line", Board::Fake, "",
         "1\n                         1\nq\n", Dialogue({BYTE_CONFIG_PROMPT}), "", 0,
         Session(Direction(0xFF))},
        {"choice 1 whose setting fails leaves the line end unread", Board::Fake, "fail=IOSetDirection",
         "1\n1\nq\n", Dialogue({BYTE_CONFIG_PROMPT + DIO_ERROR, INVALID_OPTION}), configFailed, 0,
         Session(Direction(0xFF))},
        {"choice 1 at end of input", Board::Fake, "", "1\n  \n", DialogueEndingIn({}, BYTE_CONFIG_PROMPT), "",
         0, Session("")},
        {"choice 2 answered pin by pin", Board::Fake, "", "2\n1\n0\n1\n0\n1\n0\n1\n0\nq\n",
         Dialogue({BIT_CONFIG_HEADER + allPins}), "", 0, Session(Direction(0x55))},
        {"choice 2 repeats the previous answer for one that is not a number", Board::Fake, "",
         "2\n\n1\n7\n\n0\n1\n1\n\n0\nabc\nq\n",
         Dialogue({BIT_CONFIG_HEADER + BitDirectionPrompt(0) + BitDirectionPrompt(1) + BitDirectionPrompt(2) +
                   BIT_CONFIG_INVALID + BitDirectionPrompt(2) + BIT_CONFIG_INVALID + BitDirectionPrompt(2) +
                   BitDirectionPrompt(3) + BitDirectionPrompt(4) + BitDirectionPrompt(5) +
                   BitDirectionPrompt(6) + BitDirectionPrompt(7)}),
         "", 0, Session(Direction(0x3A))},
        {"choice 2 whose setting fails", Board::Fake, "fail=IOSetDirection", "2\n0\n0\n0\n0\n0\n0\n0\n0\nq\n",
         Dialogue({BIT_CONFIG_HEADER + allPins + DIO_ERROR}), configFailed, 0, Session(Direction(0x00))},
        {"choice 2 at end of input sets nothing", Board::Fake, "", "2\n1\n",
         DialogueEndingIn({}, BIT_CONFIG_HEADER + BitDirectionPrompt(0) + BitDirectionPrompt(1)), "", 0,
         Session("")},
    };
}

// Choice 5 writing 1 through lines of 200 characters, 12 KiB in all: more than the program's input
// buffer holds at once.
constexpr int LONG_SESSION_LINES = 60;

// Covers choices 3 to 6, which read and write the port by byte and by pin. A failed read or write
// is reported on standard error and the program goes back to the menu; the session still ends with
// status 0.
std::vector<Transcript> ReadWriteCases()
{
    const std::string readReport = Report("Velmor1185VIRGPIOInputBit", READ_FAILED, SOFTWARE);
    // What standard output shows in place of one pin's value: the error line, which breaks into
    // the table row, and then a dash in the pin's column. The matching readReport goes to standard
    // error once for each failed pin.
    const std::string pinFailed = DIO_ERROR + "\t-";
    // Choice 5 keeps the low 8 bits, so 300 is sent as 44 (0x2C) and -1 as 255. Choice 4 reads
    // once per pin from 7 down, so a failure of read 3 puts the dash at pin 5. Choice 6 reads the
    // port, changes one bit and writes it back: 0xA5 with pin 3 set is 0xAD. The fake board's port
    // stays at 0xA5 after that write, so clearing pin 0 next gives 0xA4.
    return {
        {"choice 3 shows the whole value read", Board::Fake, "port=0x1A5", "3abc\nq\n",
         Dialogue({"Byte value received from GPIO = 0x1a5\r\n"}), "", 0, Session(Read())},
        {"choice 3 on a failing board prints only the report", Board::Fake, "fail=IORead", "3\nq\n",
         Dialogue({""}), readReport, 0, Session(Read())},
        {"choice 4 lists pins 7 down to 0 with one read each", Board::Fake, "port=0xA5", "4\nq\n",
         Dialogue({BITS_HEADER + "\t1\t0\t1\t0\t0\t1\t0\t1\n"}), "", 0, Session(Reads(8))},
        {"choice 4 shows a pin whose read failed as a dash", Board::Fake, "port=0xFF fail=IORead@3", "4\nq\n",
         Dialogue({BITS_HEADER + "\t1\t1" + pinFailed + "\t1\t1\t1\t1\t1\n"}), readReport, 0,
         Session(Reads(8))},
        {"choice 4 on a failing board", Board::Fake, "fail=IORead", "4\nq\n",
         Dialogue({BITS_HEADER + pinFailed + pinFailed + pinFailed + pinFailed + pinFailed + pinFailed +
                   pinFailed + pinFailed + "\n"}),
         readReport + readReport + readReport + readReport + readReport + readReport + readReport +
             readReport,
         0, Session(Reads(8))},
        {"choice 5 writes the low 8 bits and repeats an answer that is not a number", Board::Fake, "",
         "5\n\n300\n-1\n255\nx\n2147483648\nq\n",
         Dialogue({BYTE_PROMPT + ByteSent(0) + BYTE_PROMPT + ByteSent(44) + BYTE_PROMPT + ByteSent(255) +
                   BYTE_PROMPT + ByteSent(255) + BYTE_PROMPT + ByteSent(255) + BYTE_PROMPT + ByteSent(255) +
                   BYTE_PROMPT}),
         "", 0, Session(Write(0) + Write(0x2C) + Write(0xFF) + Write(0xFF) + Write(0xFF) + Write(0xFF))},
        {"choice 5 reads a long answer to its end and writes it once", Board::Fake, "",
         "5\n00000000000000000255\n99999999999999999999\nq\nq\n",
         Dialogue({BYTE_PROMPT + ByteSent(255) + BYTE_PROMPT + ByteSent(255) + BYTE_PROMPT}), "", 0,
         Session(Write(0xFF) + Write(0xFF))},
        {"a session longer than the input buffer goes on to its end", Board::Fake, "",
         "5\n" + Repeat("1" + std::string(198, ' ') + "\n", LONG_SESSION_LINES) + "q\nq\n",
         Dialogue({BYTE_PROMPT + Repeat(ByteSent(1) + BYTE_PROMPT, LONG_SESSION_LINES)}), "", 0,
         Session(Repeat(Write(1), LONG_SESSION_LINES))},
        {"choice 5 answered q writes nothing", Board::Fake, "", "5\nquit\nq\n", Dialogue({BYTE_PROMPT}), "",
         0, Session("")},
        {"choice 5 whose write fails", Board::Fake, "fail=IOWrite", "5\n7\nq\n", Dialogue({BYTE_PROMPT}),
         Report("Velmor1185VIRGPIOOutputByte", "Could not write GPIO via CGOS", SOFTWARE), 0,
         Session(Write(7))},
        {"choice 5 at end of input", Board::Fake, "", "5\n1\n",
         DialogueEndingIn({}, BYTE_PROMPT + ByteSent(1) + BYTE_PROMPT), "", 0, Session(Write(1))},
        {"choice 6 sets and clears single pins of the port read", Board::Fake, "port=0xA5",
         "6\n3\n1\n0\n0\nq\n",
         Dialogue({PIN_PROMPT + PIN_VALUE_PROMPT + PIN_PROMPT + PIN_VALUE_PROMPT + PIN_PROMPT}), "", 0,
         Session(Read() + Write(0xAD) + Read() + Write(0xA4))},
        {"choice 6 answered q at the value prompt writes nothing", Board::Fake, "", "6\n2\nq\nq\n",
         Dialogue({PIN_PROMPT + PIN_VALUE_PROMPT}), "", 0, Session("")},
        {"choice 6 with pin 9", Board::Fake, "", "6\n9\n1\nq\n", Dialogue({PIN_PROMPT + PIN_VALUE_PROMPT}),
         Report("Velmor1185VIRGPIOOutputBit", BAD_PIN, INVALID), 0, Session("")},
        {"choice 6 with a negative pin", Board::Fake, "", "6\n-1\n1\nq\n",
         Dialogue({PIN_PROMPT + PIN_VALUE_PROMPT}), Report("Velmor1185VIRGPIOOutputBit", BAD_PIN, INVALID), 0,
         Session("")},
        {"choice 6 with value 2", Board::Fake, "", "6\n3\n2\nq\n", Dialogue({PIN_PROMPT + PIN_VALUE_PROMPT}),
         Report("Velmor1185VIRGPIOOutputBit", BAD_PIN_VALUE, INVALID), 0, Session("")},
        {"choice 6 whose read fails", Board::Fake, "fail=IORead", "6\n1\n1\nq\n",
         Dialogue({PIN_PROMPT + PIN_VALUE_PROMPT}),
         Report("Velmor1185VIRGPIOOutputBit", "Could not read GPIO via CGOS", SOFTWARE), 0, Session(Read())},
        {"choice 6 whose write fails", Board::Fake, "fail=IOWrite", "6\n1\n1\nq\n",
         Dialogue({PIN_PROMPT + PIN_VALUE_PROMPT}),
         Report("Velmor1185VIRGPIOOutputBit", "Could not write GPIO via CGOS", SOFTWARE), 0,
         Session(Read() + Write(0x2))},
        {"the simulated board reads back what its outputs drive", Board::Simulated, "",
         "1\n0\n5\n165\nq\n3\n2\n0\n0\n0\n0\n1\n1\n1\n1\n6\n1\n1\nq\n4\nq\n",
         Dialogue({BYTE_CONFIG_PROMPT, BYTE_PROMPT + ByteSent(165) + BYTE_PROMPT,
                   "Byte value received from GPIO = 0xa5\r\n", BIT_CONFIG_HEADER + AllPinPrompts(),
                   PIN_PROMPT + PIN_VALUE_PROMPT + PIN_PROMPT,
                   // pins 0-3 drive 0111 (0x5 with pin 1 set); pins 4-7 read it back
                   BITS_HEADER + "\t0\t1\t1\t1\t0\t1\t1\t1\n"}),
         "", 0, ""},
    };
}

// Covers choice 7, from its two prompts through the 16 cycles to each way a run can stop. A
// completed run restores the safe state and asks for a layout again. A failure or a key press goes
// back to the menu with no restoring calls in the log.
std::vector<Transcript> LoopbackCases()
{
    // The board calls of one full run with layout 0 and handle 1, shared by the cases that differ
    // only in what the board returns.
    const std::string runA = LoopbackRunCalls(0, 16);
    // The number after @ counts calls of that kind over the whole session. The safe state makes
    // the first write and cycles 0 and 1 the next two, so IOWrite@4 fails when 2 is written. It
    // makes no read, so IORead@3 fails in the same cycle. Likewise flip_read=6 changes the read of
    // count 5, giving 0x4. A key at check 4 stops after four lines with 3 values counted; check 17
    // is the first one after the 16 cycles.
    return {
        {"loopback layout 0 on the simulated board", Board::Simulated, "", "7\n0\n0\n-1\nq\n",
         Dialogue(
             {VERBOSE_PROMPT + LAYOUT_PROMPT + LoopbackLines(0, WIRED, 16) + Summary(16, 0) + LAYOUT_PROMPT}),
         "", 0, ""},
        {"loopback layout 1 on the simulated board, verbose by an empty answer", Board::Simulated, "",
         "7\n\n1\n-1\nq\n",
         Dialogue(
             {VERBOSE_PROMPT + LAYOUT_PROMPT + LoopbackLines(1, WIRED, 16) + Summary(16, 0) + LAYOUT_PROMPT}),
         "", 0, ""},
        {"loopback on inputs that read 0, with its board calls", Board::Fake, "", "7\n0\n0\n-1\nq\n",
         Dialogue({VERBOSE_PROMPT + LAYOUT_PROMPT + LoopbackLines(0, INPUTS_LOW, 16) + Summary(16, 15) +
                   LAYOUT_PROMPT}),
         "", 0, Session(SAFE_STATE + runA + SAFE_STATE)},
        {"a run with a single mismatch fails", Board::Fake, "wired=1 flip_read=6", "7\n0\n0\n-1\nq\n",
         Dialogue({VERBOSE_PROMPT + LAYOUT_PROMPT + LoopbackLines(0, WIRED, 5) +
                   "FAILED: Output: 0x5  Input: 0x4 \n" + LoopbackLines(0, WIRED, 16, 6) + Summary(16, 1) +
                   LAYOUT_PROMPT}),
         "", 0, Session(SAFE_STATE + runA + SAFE_STATE)},
        {"loopback keeps only the low 8 bits of the port read", Board::Fake, "port=0xF00", "7\n0\n0\n-1\nq\n",
         Dialogue({VERBOSE_PROMPT + LAYOUT_PROMPT + LoopbackLines(0, INPUTS_LOW, 16) + Summary(16, 15) +
                   LAYOUT_PROMPT}),
         "", 0, Session(SAFE_STATE + runA + SAFE_STATE)},
        {"loopback layout 1 on inputs that read 0", Board::Fake, "", "7\n0\n1\n-1\nq\n",
         Dialogue({VERBOSE_PROMPT + LAYOUT_PROMPT + LoopbackLines(1, INPUTS_LOW, 16) + Summary(16, 15) +
                   LAYOUT_PROMPT}),
         "", 0, Session(SAFE_STATE + LoopbackRunCalls(1, 16) + SAFE_STATE)},
        {"loopback layout 2 is layout 1, verbose off", Board::Fake, "", "7\n1\n2\n-1\nq\n",
         Dialogue({VERBOSE_PROMPT + LAYOUT_PROMPT + Summary(16, 15) + LAYOUT_PROMPT}), "", 0,
         Session(SAFE_STATE + LoopbackRunCalls(1, 16) + SAFE_STATE)},
        {"loopback repeats the previous layout for an answer that is not a number", Board::Fake, "",
         "7\n1\nx\n1\n\n-1\nq\n",
         Dialogue({VERBOSE_PROMPT + LAYOUT_PROMPT + Summary(16, 15) + LAYOUT_PROMPT + Summary(16, 15) +
                   LAYOUT_PROMPT + Summary(16, 15) + LAYOUT_PROMPT}),
         "", 0,
         Session(SAFE_STATE + runA + SAFE_STATE + LoopbackRunCalls(1, 16) + SAFE_STATE +
                 LoopbackRunCalls(1, 16) + SAFE_STATE)},
        {"loopback layout -5", Board::Fake, "", "7\n0\n-5\nq\n",
         Dialogue({VERBOSE_PROMPT + LAYOUT_PROMPT + LAYOUT_ERROR}), "", 0, Session(SAFE_STATE)},
        {"loopback layout -1", Board::Fake, "", "7\n0\n-1\nq\n", Dialogue({VERBOSE_PROMPT + LAYOUT_PROMPT}),
         "", 0, Session(SAFE_STATE)},
        {"loopback whose safe direction fails", Board::Fake, "fail=IOSetDirection@1", "7\n0\nq\n",
         Dialogue({VERBOSE_PROMPT + DIO_ERROR}),
         Report("Velmor1185VIRGPIOConfig", "Failed to Set GPIO Direction", HARDWARE), 0,
         Session(Direction(0xFF))},
        {"loopback whose layout direction fails", Board::Fake, "fail=IOSetDirection@2", "7\n0\n0\nq\n",
         Dialogue({VERBOSE_PROMPT + LAYOUT_PROMPT + DIO_ERROR}),
         Report("Velmor1185VIRGPIOConfig", "Failed to Set GPIO Direction", HARDWARE), 0,
         Session(SAFE_STATE + Direction(0xF0))},
        {"loopback whose safe output fails", Board::Fake, "fail=IOWrite@1", "7\n0\nq\n",
         Dialogue({VERBOSE_PROMPT}),
         Report("Velmor1185VIRGPIOOutputByte", "Could not write GPIO via CGOS", SOFTWARE), 0,
         Session(SAFE_STATE)},
        {"loopback whose write fails mid-run", Board::Fake, "fail=IOWrite@4", "7\n0\n0\nq\n",
         Dialogue({VERBOSE_PROMPT + LAYOUT_PROMPT + LoopbackLines(0, INPUTS_LOW, 2)}),
         Report("Velmor1185VIRGPIOOutputByte", "Could not write GPIO via CGOS", SOFTWARE), 0,
         Session(SAFE_STATE + LoopbackRunCalls(0, 2) + Write(2))},
        {"loopback whose read fails mid-run", Board::Fake, "fail=IORead@3", "7\n0\n0\nq\n",
         Dialogue({VERBOSE_PROMPT + LAYOUT_PROMPT + LoopbackLines(0, INPUTS_LOW, 2)}),
         Report("Velmor1185VIRGPIOInputByte", READ_FAILED, SOFTWARE), 0,
         Session(SAFE_STATE + LoopbackRunCalls(0, 2) + Write(2) + Read())},
        {"a key pressed in the fourth cycle ends the run and the test", Board::Simulated, "", "7\n0\n0\nq\n",
         Dialogue({VERBOSE_PROMPT + LAYOUT_PROMPT + LoopbackLines(0, WIRED, 4) + Summary(3, 0)}), "", 0, "",
         "VELMOR_TEST_KEY_AT_CHECK=4"},
        {"a key pressed after a whole run ends the test", Board::Fake, "", "7\n1\n0\nq\n",
         Dialogue({VERBOSE_PROMPT + LAYOUT_PROMPT + Summary(16, 15)}), "", 0, Session(SAFE_STATE + runA),
         "VELMOR_TEST_KEY_AT_CHECK=17"},
        {"loopback at end of input at the verbose prompt", Board::Fake, "", "7\n",
         DialogueEndingIn({}, VERBOSE_PROMPT), "", 0, Session("")},
        {"loopback at end of input at the layout prompt", Board::Fake, "", "7\n0\n0\n",
         DialogueEndingIn({}, VERBOSE_PROMPT + LAYOUT_PROMPT + LoopbackLines(0, INPUTS_LOW, 16) +
                                  Summary(16, 15) + LAYOUT_PROMPT),
         "", 0, Session(SAFE_STATE + runA + SAFE_STATE)},
    };
}

std::vector<Transcript> AllCases()
{
    std::vector<Transcript> all;
    // The list holds the functions themselves, and each is called once here. A new group of cases
    // runs only after its function has been added to this list.
    for (auto group : {StartAndMenuCases, DirectionCases, ReadWriteCases, LoopbackCases})
        for (Transcript &t : group()) all.push_back(t);
    return all;
}

// GoogleTest finds this by the argument's type and prints the name when a case fails. Without it
// the parameter would be shown as raw bytes.
void PrintTo(const Transcript &t, std::ostream *os) { *os << t.name; }

// ---- running the program ----
const char *BoardFolder(Board board)
{
    // Returns the name of a setting, not a path: the caller hands it on to be looked up. The
    // switch has no default, so compilers can warn when a new Board value lacks a case.
    switch (board) {
    case Board::Simulated:
        return "PROGRAM_BIN";
    case Board::Fake:
        return "PROGRAM_FAKE";
    case Board::Incomplete:
        return "PROGRAM_INCOMPLETE";
    case Board::NoLibrary:
        return "PROGRAM_NO_LIBRARY";
    }
    return "";
}

// The call log is held as text because its file is gone by the time the test compares it.
struct RunOutcome {
    ProcessResult result;
    std::string calls;
};

// Builds a ProcessRun from a table row, runs it in a fresh directory and brings back the result
// with the board's call log. Tests outside the table use it as well: mergeStreams puts both
// streams in one log, and adjust changes single fields, such as where a stream leads. It compares
// nothing itself, so such tests may leave the expected fields of their Transcript empty.
RunOutcome RunProgram(
    const Transcript &t, bool mergeStreams = false, void (*adjust)(ProcessRun &run) = [](ProcessRun &) {})
{
    const bool seamed = !t.seam.empty();
    const std::string program = seamed ? "velmor-gpio-demo-seamed" : "velmor-gpio-demo";
    ProcessRun run;
    UseProgramWithLibraryIn(BoardFolder(t.board), program, &run.argv, &run.environment);
    // Natively the program that finds no library stands in a folder of its own, away from ../lib.
    if (t.board == Board::NoLibrary && !UnderWine())
        run.argv = {Setting("PROGRAM_NO_LIBRARY") + "/" + program};
    run.environment.push_back("FAKE_CGOS=" + t.script);
    // A relative name, so the log lands in the working directory of this run and the logs of
    // different runs cannot mix.
    run.environment.push_back("FAKE_CGOS_LOG=calls.log");
    if (seamed) run.environment.push_back(t.seam);
    run.directory = MakeTemporaryDirectory();
    run.input = t.input;
    run.mergeStreams = mergeStreams;
    // Called after all other fields are set and just before the start, so a test can override
    // whatever was chosen above, including the input.
    adjust(run);
    // The members of a braced list are evaluated from left to right, so the program has ended
    // before its log is read. Parentheses would not promise that order for function arguments.
    RunOutcome done{RunProcess(run), ReadWholeFile(run.directory + "/calls.log")};
    // Only after the log has been read. A failed removal marks the test as failed but still
    // returns the outcome, so the comparisons are made as well.
    if (!RemoveDirectory(run.directory)) ADD_FAILURE() << "could not remove " << run.directory;
    return done;
}

class TranscriptTable : public testing::TestWithParam<Transcript> {};

// Runs one row and compares output, error text, exit status and board calls. The comparisons are
// EXPECTs, so one failure shows all the differences of a case together.
TEST_P(TranscriptTable, MatchesByteForByteWithItsBoardCalls)
{
    const Transcript &t = GetParam();
    if (t.linuxOnly && UnderWine()) GTEST_SKIP() << "the event seam exists on Linux only";
    RunOutcome run = RunProgram(t);
    // An ASSERT, because a program that was killed leaves cut-off output, and comparing that would
    // only bury the real cause.
    ASSERT_FALSE(run.result.timedOut);
    EXPECT_EQ(run.result.out, t.out);
    EXPECT_EQ(run.result.err, (t.board == Board::Simulated ? SIM_NOTICE : "") + t.err);
    EXPECT_EQ(run.result.status, t.status);
    // Rows for the simulated board leave calls empty, so comparing there would say nothing about
    // what the program did.
    if (t.board != Board::Simulated) {
        EXPECT_EQ(run.calls, t.calls);
    }
}

// GoogleTest allows only letters, digits and underscores in a parameter name, and the names must
// be unique. "choice 6 with pin 9" becomes choice_6_with_pin_9. The cast is needed because isalnum
// is undefined for negative char values.
std::string CaseName(const testing::TestParamInfo<Transcript> &info)
{
    std::string name;
    for (char c : info.param.name) name += isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, TranscriptTable, testing::ValuesIn(AllCases()), CaseName);

// The first write succeeds and the second fails. With both streams in one file, the report must
// stand after the second prompt and before the menu that follows it, which separate logs could not
// show. The failure also ends choice 5, so the q that comes next quits the program.
TEST(OneLog, ReportsStandBetweenThePromptsAroundThem)
{
    Transcript t{"", Board::Fake, "fail=IOWrite@2", "5\n1\n2\nq\n", "", "", 0, ""};
    RunOutcome run = RunProgram(t, true);
    EXPECT_EQ(run.result.out,
              Dialogue({BYTE_PROMPT + ByteSent(1) + BYTE_PROMPT +
                        Report("Velmor1185VIRGPIOOutputByte", "Could not write GPIO via CGOS", SOFTWARE)}));
}

// Standard input and output that fail: not the end of input, and never reported as success.
TEST(ConsoleFailure, ADirectoryAsStandardInputIsAReadError)
{
    // A directory can be opened for reading, but read then fails, which tells a failing input from
    // an empty one. The completion line is missing from the output, yet the board is closed in the
    // normal way before the program ends with status 1.
    if (UnderWine()) GTEST_SKIP() << "a Linux directory";
    Transcript t{"", Board::Fake, "", "", "", "", 0, ""};
    RunOutcome run = RunProgram(t, false, [](ProcessRun &r) { r.inputPath = "/"; });
    EXPECT_EQ(run.result.out, BANNER + MENU);
    EXPECT_EQ(run.result.err, "standard input: Is a directory\n");
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.calls, Session(""));
}

// Waited on, not spun on: the program takes next to no processor time while nothing comes.
TEST(ConsoleFailure, ANonBlockingInputWithNothingYetIsWaitedOn)
{
    if (UnderWine()) GTEST_SKIP() << "a Linux descriptor's flag";
    Transcript t{"", Board::Fake, "port=0x5", "3\nq\n", "", "", 0, ""};
    // The pipe stays empty for a full second while the program waits at the menu. A loop that kept
    // retrying the read would use about a second of processor time, twice the limit below.
    RunOutcome run = RunProgram(t, false, [](ProcessRun &r) { r.inputDelayMs = 1000; });
    EXPECT_EQ(run.result.out, Dialogue({"Byte value received from GPIO = 0x5\r\n"}));
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(run.calls, Session(Read()));
    EXPECT_LT(run.result.cpuSeconds, 0.5) << "the wait took a core";
}

// A non-blocking pipe whose reader comes a second late fills up: the program waits for room,
// and the whole dialogue arrives.
TEST(ConsoleFailure, ANonBlockingOutputThatFillsUpIsWaitedOn)
{
    if (UnderWine()) GTEST_SKIP() << "a Linux descriptor's flag";
    const int listings = 200;  // well past a pipe's 64 KiB
    std::string input;
    std::string expected = BANNER + MENU;
    for (int i = 0; i < listings; ++i) {
        input += "4\n";
        // Each listing with its menu is more than 500 bytes, so 200 of them come to over 100,000
        // bytes. The pipe is full long before the reader starts, and the program has to wait for
        // room in the middle of the dialogue.
        expected += BITS_HEADER + "\t0\t0\t0\t0\t0\t0\t0\t0\n" + MENU;
    }
    Transcript t{"", Board::Fake, "", input + "q\n", "", "", 0, ""};
    RunOutcome run = RunProgram(t, false, [](ProcessRun &r) { r.outputDelayMs = 1000; });
    EXPECT_EQ(run.result.out, expected + COMPLETED);
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.result.status, 0);
}

// A closed standard output stays closed: the board library's log file, opened later, does not
// take its number and get the menu.
TEST(ConsoleFailure, AClosedStandardOutputStaysClosed)
{
    if (UnderWine()) GTEST_SKIP() << "a Linux descriptor";
    Transcript t{"", Board::Fake, "", "3\nq\n", "", "", 0, ""};
    RunOutcome run = RunProgram(t, false, [](ProcessRun &r) { r.closeOutput = true; });
    EXPECT_EQ(run.result.err, "standard output: Bad file descriptor\n");
    EXPECT_EQ(run.result.status, 1);
    // The 3 in the input leads to no CgosIORead: the failed output ends the session before the
    // answer is acted on, and the board is still closed.
    EXPECT_EQ(run.calls, Session(""));
}

// A start-up failure whose console line cannot be written still says so.
TEST(ConsoleFailure, AStartUpFailureOnAFullOutputIsSaid)
{
    // Two failures meet here: the library is missing, and the Init error line cannot be written to
    // /dev/full, where each write fails for lack of space. Standard error must name both, the
    // library first.
    Transcript t{"", Board::NoLibrary, "", "q\n", "", "", 0, ""};
    RunOutcome run = RunProgram(t, false, [](ProcessRun &r) { r.outputPath = "/dev/full"; });
    const std::string notFound = UnderWine() ? "error 126: Module not found." + FoldersSearched()
                                             : "cannot open shared object file: No such file or directory";
    EXPECT_EQ(run.result.err, LIBRARY + ": " + notFound + "\nstandard output: " +
                                  std::string(UnderWine() ? WINE_DISK_FULL : "No space left on device") +
                                  "\n");
    EXPECT_EQ(run.result.status, 1);
}

// A reader that has gone away is an output failure like a full disk: said, the board closed, status 1.
TEST(ConsoleFailure, StandardOutputToAClosedPipeEndsWithStatusOne)
{
    Transcript t{"", Board::Fake, "", "3\nq\n", "", "", 0, ""};
    // The child starts with the default SIGPIPE action, which kills a process that writes to a
    // pipe without a reader. Status 1 thus shows that the program dealt with the signal itself,
    // since a death by signal would give -1.
    RunOutcome run = RunProgram(t, false, [](ProcessRun &r) { r.outputToClosedPipe = true; });
    EXPECT_EQ(run.result.err,
              "standard output: " + std::string(UnderWine() ? WINE_BROKEN_PIPE : "Broken pipe") + "\n");
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.calls, Session(""));
}

// A failure report that cannot be written leaves the session as it was, and ends it with status 1;
// without a failure to report, the same session ends with 0.
TEST(ConsoleFailure, AReportThatCannotBeWrittenEndsWithStatusOne)
{
    // Two ways to lose standard error, each as a change to the run. The lambdas capture nothing,
    // so they convert to the plain function pointers that RunProgram takes.
    const struct {
        const char *name;
        void (*adjust)(ProcessRun &);
    } errorStreams[] = {
        {"full", [](ProcessRun &r) { r.errorPath = "/dev/full"; }},
        {"closed", [](ProcessRun &r) { r.closeError = true; }},
    };
    for (const auto &stream : errorStreams) {
        // The run without a failure is the control: the same broken error stream must do no harm
        // when there is nothing to report.
        for (bool failing : {true, false}) {
            Transcript t{"", Board::Fake, failing ? "fail=IOWrite" : "", "5\n7\nq\n", "", "", 0, ""};
            RunOutcome run = RunProgram(t, false, stream.adjust);
            // A failed write ends choice 5 at once, and the q then quits at the menu. A successful
            // one prints the sent line and asks again, the q leaves the action, and the end of
            // input finishes the session. Both ways show the completion line and a single
            // CgosIOWrite.
            const std::string sent = failing ? "" : ByteSent(7) + BYTE_PROMPT;
            EXPECT_EQ(run.result.out, Dialogue({BYTE_PROMPT + sent})) << stream.name << failing;
            EXPECT_EQ(run.result.status, failing ? 1 : 0) << stream.name << failing;
            EXPECT_EQ(run.calls, Session(Write(7))) << stream.name << failing;
        }
    }
}

// A read that fails is not the end of input: standard input opened for writing only.
TEST(ConsoleFailure, AFailedReadIsSaidAndEndsWithStatusOne)
{
    Transcript t{"", Board::Fake, "", "", "", "", 0, ""};
    // The file can be opened but each read from it is refused. Taken for the end of input, this
    // would print the completion line and return 0.
    RunOutcome run = RunProgram(t, false, [](ProcessRun &r) { r.inputWriteOnly = true; });
    EXPECT_EQ(run.result.out, BANNER + MENU);
    EXPECT_EQ(
        run.result.err,
        "standard input: " + std::string(UnderWine() ? WINE_READ_REFUSED : "Bad file descriptor") + "\n");
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.calls, Session(""));
}

// Scripts saved by Windows editors: a UTF-8 byte order mark at the very start is no answer and is
// skipped; UTF-16 (FF FE or FE FF first) is refused at the first read, as a read error, with
// nothing written to the port.
TEST(ScriptEncodings, AUtf8ByteOrderMarkIsSkipped)
{
    // The mark stands in a literal of its own because the 5 after it is a hex digit and would
    // otherwise be taken into the \xBF escape. The first 5 chooses the byte action, 7 is written,
    // and the two q lines leave the action and the program.
    Transcript marked{"",
                      Board::Fake,
                      "",
                      "\xEF\xBB\xBF"
                      "5\n7\nq\nq\n",
                      "",
                      "",
                      0,
                      ""};
    Transcript plain{"", Board::Fake, "", "5\n7\nq\nq\n", "", "", 0, ""};
    const RunOutcome run = RunProgram(marked);
    // Compared with a run of the same script without the mark, so this test holds no copy of the
    // dialogue and shows that the mark changes nothing.
    EXPECT_EQ(run.result.out, RunProgram(plain).result.out);
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(run.calls, Session(Write(7)));
}

TEST(ScriptEncodings, AMarkLaterIsAnAnswerLikeAnyOther)
{
    // Here the mark is at the start of the second line. The answer to the byte prompt is then the
    // mark and a 7, which does not begin with a number, so the 7 is not sent.
    Transcript t{"",
                 Board::Fake,
                 "",
                 "5\n\xEF\xBB\xBF"
                 "7\nq\nq\n",
                 "",
                 "",
                 0,
                 ""};
    const RunOutcome run = RunProgram(t);
    EXPECT_EQ(run.calls, Session(Write(0)));  // no number: the previous value, 0, again
}

TEST(ScriptEncodings, AUtf16ScriptIsRefused)
{
    // Both byte orders are tried. The text after the mark is the same in the two runs, with the
    // low byte first, so the refusal rests on the mark and not on the characters behind it.
    for (const std::string &mark : {std::string("\xFF\xFE"), std::string("\xFE\xFF")}) {
        // The length 8 is given because the text holds zero bytes, and a string made from the bare
        // pointer would stop at the first one. The literal is split before the 7 because \0
        // followed by 7 would be read as one octal escape.
        Transcript t{"",
                     Board::Fake,
                     "",
                     mark + std::string("5\0\n\0"
                                        "7\0\n\0",
                                        8),
                     "",
                     "",
                     0,
                     ""};
        const RunOutcome run = RunProgram(t);
        // The banner and the first menu come out before the script is looked at, since the
        // encoding is noticed at the first read.
        EXPECT_EQ(run.result.out, BANNER + MENU) << mark;
        EXPECT_EQ(run.result.err, "standard input is UTF-16: save the answers as ANSI or UTF-8\n");
        EXPECT_EQ(run.result.status, 1);
        EXPECT_EQ(run.calls, Session(""));
    }
}

// Standard output is flushed before each report: in one log a failed pin stands inside the table.
TEST(OneLog, AReportStandsInsideThePinTable)
{
    // Read 3 belongs to pin 5, as the pins are read from 7 down. Two values are already in the row
    // when the report appears, and the error line, the dash and the remaining five values follow
    // it.
    Transcript t{"", Board::Fake, "port=0xFF fail=IORead@3", "4\nq\n", "", "", 0, ""};
    RunOutcome run = RunProgram(t, true);
    EXPECT_EQ(run.result.out,
              Dialogue({BITS_HEADER + "\t1\t1" + Report("Velmor1185VIRGPIOInputBit", READ_FAILED, SOFTWARE) +
                        DIO_ERROR + "\t-\t1\t1\t1\t1\t1\n"}));
}

// ---- where the board library is looked for ----
struct LibraryRun {
    // Holds one run of the program standing alone, together with its working directory. Tests
    // create it first and pass it to RunAlone by reference, so there is one object and the
    // directory is removed once.
    ProcessResult result;
    std::string calls;
    std::string directory;  // the working folder, kept until the test has looked at it
    // Runs when the test ends, also when an ASSERT leaves it early, so a test can still read files
    // the program left behind.
    ~LibraryRun()
    {
        if (!RemoveDirectory(directory)) ADD_FAILURE() << "could not remove " << directory;
    }
};

// The fake board library's file, and a Windows path for a folder Wine shows as drive Z:.
std::string FakeLibraryFile() { return Setting("PROGRAM_FAKE") + "/" + LIBRARY; }
// Adds only the drive and leaves the slashes as they are. The expected messages therefore show
// forward slashes up to the folder and a backslash before the library's name.
std::string WindowsPath(const std::string &folder) { return "Z:" + folder; }

void CopyFile(const std::string &from, const std::string &to)
{
    // The quotes keep a semicolon in a folder's name from ending the shell command; the test with
    // the folder boards;a depends on that.
    if (system(("cp '" + from + "' '" + to + "'").c_str()) != 0) ADD_FAILURE() << "could not copy " << from;
}

// Runs the program that stands alone in its folder (none of the build's libraries beside it, none
// in ../lib) with "q" as input, after prepare has set up the working folder and the environment.
void RunAlone(LibraryRun &run, void (*prepare)(const std::string &directory, ProcessRun &process))
{
    // Sets up the run without RunProgram, because the folder settings used there would put a board
    // library within reach. Each test says through prepare what the program can find.
    ProcessRun process;
    const std::string program = Setting("PROGRAM_NO_LIBRARY") + "/velmor-gpio-demo";
    if (UnderWine())
        process.argv = {Setting("PROGRAM_WINE", "/usr/lib/wine/wine64"), program + ".exe"};
    else
        process.argv = {program};
    // Both records get the same path: the process works in it, and the LibraryRun removes it
    // later.
    process.directory = run.directory = MakeTemporaryDirectory();
    // Assigned before prepare is called, so prepare must add to the list and not replace it, or
    // the call log would be lost.
    process.environment = {"FAKE_CGOS_LOG=calls.log"};
    process.input = "q\n";
    prepare(run.directory, process);
    run.result = RunProcess(process);
    run.calls = ReadWholeFile(run.directory + "/calls.log");
}

// The system's bare reason, without the list of folders that the program adds under Wine when it
// found no library at all.
const std::string NOT_FOUND = UnderWine() ? "error 126: Module not found."
                                          : "cannot open shared object file: No such file or directory";

// A library in the working folder, where anyone could plant one, is never loaded, nor through a
// relative entry on the search path.
TEST(BoardLibrarySearch, NeverFindsALibraryInTheWorkingFolder)
{
    LibraryRun run;
    RunAlone(run, [](const std::string &directory, ProcessRun &process) {
        CopyFile(FakeLibraryFile(), directory + "/" + LIBRARY);
        // Under Wine the entries . and lib are relative and must be passed over. On Linux the
        // search path is set but empty, which also overrides a value inherited from the test's own
        // environment.
        process.environment.push_back(UnderWine() ? "WINEPATH=.;lib" : "LD_LIBRARY_PATH=");
    });
    EXPECT_EQ(run.result.out, LOAD_FAILED);
    if (UnderWine()) {
        // Found nowhere: the folders searched follow, in order, each once, the program's first.
        const std::string said = LIBRARY + ": " + NOT_FOUND + " Searched: Z:\\";
        EXPECT_EQ(run.result.err.substr(0, said.size()), said);
        EXPECT_LT(run.result.err.find("\\no-library\\bin"), run.result.err.find("C:\\windows"));
        const std::string system = "; C:\\windows\\system32;";
        EXPECT_NE(run.result.err.find(system), std::string::npos) << run.result.err;
        // The first and the last place found are the same, so the system folder is listed once.
        // The check before it is needed because both searches would also agree if the folder were
        // not listed at all.
        EXPECT_EQ(run.result.err.find(system), run.result.err.rfind(system)) << run.result.err;
    } else {
        EXPECT_EQ(run.result.err, LIBRARY + ": " + NOT_FOUND + "\n");
    }
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.calls, "");
}

// A folder named on the search path (PATH on Windows, LD_LIBRARY_PATH on Linux) is searched.
TEST(BoardLibrarySearch, FindsALibraryInAFolderOnTheSearchPath)
{
    LibraryRun run;
    RunAlone(run, [](const std::string &, ProcessRun &process) {
        const std::string folder = Setting("PROGRAM_FAKE");
        // Under Wine a relative entry comes first, so the test also shows that skipping it does
        // not end the search.
        process.environment.push_back(UnderWine() ? "WINEPATH=.;" + WindowsPath(folder)
                                                  : "LD_LIBRARY_PATH=" + folder);
    });
    EXPECT_EQ(run.result.out, Dialogue({}));
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(run.calls, Session(""));
}

// The program's own folder comes before the system's: with a board driver's Cgos.dll in system32
// (here the simulator, which says so), the one copied beside the program is the one loaded.
TEST(BoardLibrarySearch, TheProgramsFolderComesBeforeTheSystemFolder)
{
    if (!UnderWine()) GTEST_SKIP() << "the Windows folders";
    const char *prefix = getenv("WINEPREFIX");
    // Built before the assertion below, so it has to cope with a missing WINEPREFIX: constructing
    // a string from a null pointer is undefined.
    const std::string system32 = std::string(prefix != nullptr ? prefix : "") + "/drive_c/windows/system32";
    ASSERT_NE(prefix, nullptr);
    const std::string planted = system32 + "/" + LIBRARY;
    // The simulator is planted because it gives itself away: loaded by mistake, it would print its
    // notice on standard error and leave the fake board's call log empty.
    CopyFile(Setting("PROGRAM_BIN") + "/" + LIBRARY, planted);
    Transcript t{"", Board::Fake, "", "q\n", "", "", 0, ""};
    RunOutcome run = RunProgram(t);
    // Removed before the comparisons, so that later tests in the same Wine prefix do not find a
    // library in the system folder.
    unlink(planted.c_str());
    EXPECT_EQ(run.result.err, "") << "the system folder's library was loaded";
    EXPECT_EQ(run.result.out, Dialogue({}));
    EXPECT_EQ(run.calls, Session(""));
}

// A broken library ends the search with its reason: a good one in a later folder is not loaded
// in its place, and no board call is made.
TEST(BoardLibrarySearch, ABrokenLibraryStopsTheSearch)
{
    if (!UnderWine()) GTEST_SKIP() << "the Windows search";
    LibraryRun run;
    RunAlone(run, [](const std::string &directory, ProcessRun &process) {
        const std::string broken = directory + "/broken";
        ASSERT_EQ(mkdir(broken.c_str(), 0700), 0);
        WriteWholeFile(broken + "/" + LIBRARY, std::string(512, 'x'));
        // The broken folder comes first and a working fake second. A search that went on after the
        // bad file would load the fake, and the output would be a normal dialogue instead of
        // LOAD_FAILED.
        process.environment.push_back("WINEPATH=" + WindowsPath(broken) + ";" +
                                      WindowsPath(Setting("PROGRAM_FAKE")));
    });
    EXPECT_EQ(run.result.out, LOAD_FAILED);
    // The message names the full path of the broken file, which shows which of the two folders the
    // search stopped at.
    EXPECT_EQ(run.result.err, WindowsPath(run.directory + "/broken") + "\\" + LIBRARY +
                                  ": error 193: Bad EXE format for " + LIBRARY + ".\n");
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.calls, "");
}

// A library that is there but needs one that is missing is named by its path, and says so: the
// system's error is the same as for no library at all.
TEST(BoardLibrarySearch, ALibraryThatNeedsAMissingOneSaysSo)
{
    if (!UnderWine()) GTEST_SKIP() << "the Windows search";
    LibraryRun run;
    RunAlone(run, [](const std::string &directory, ProcessRun &process) {
        const std::string folder = directory + "/needy";
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        std::string library = ReadWholeFile(FakeLibraryFile());
        // Looks for the import's name in the raw bytes of the fake library. The assertion makes
        // the test fail clearly if the fake was built without that import.
        const size_t import = library.find("msvcrt.dll");
        ASSERT_NE(import, std::string::npos);
        // The new name has the same 10 characters, so nothing else in the file moves and it
        // remains a valid library apart from the missing import.
        library.replace(import, 10, "msvcrX.dll");  // an import that no system has
        WriteWholeFile(folder + "/" + LIBRARY, library);
        process.environment.push_back("WINEPATH=" + WindowsPath(folder));
    });
    EXPECT_EQ(run.result.out, LOAD_FAILED);
    EXPECT_EQ(run.result.err, WindowsPath(run.directory + "/needy") + "\\" + LIBRARY +
                                  ": found, but a library it needs is missing: " + NOT_FOUND + "\n");
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.calls, "");
}

// A PATH entry in quotes keeps a ';' in its folder's name: split at it, the entry would name two
// folders that do not exist.
TEST(BoardLibrarySearch, AQuotedPathEntryKeepsItsSemicolon)
{
    if (!UnderWine()) GTEST_SKIP() << "the Windows PATH";
    LibraryRun run;
    RunAlone(run, [](const std::string &directory, ProcessRun &process) {
        const std::string folder = directory + "/boards;a";
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        CopyFile(FakeLibraryFile(), folder + "/" + LIBRARY);
        // The quotes are part of the variable's value and stand around the whole entry. Without
        // them the list would be cut into the two folders boards and a.
        process.environment.push_back("WINEPATH=\"" + WindowsPath(folder) + "\"");
    });
    EXPECT_EQ(run.result.out, Dialogue({}));
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(run.calls, Session(""));
}

// A library that is there but broken is named with the system's whole reason.
TEST(BoardLibrarySearch, ABrokenLibraryIsReportedWithTheWholeReason)
{
    LibraryRun run;
    RunAlone(run, [](const std::string &directory, ProcessRun &process) {
        const std::string folder = directory + "/board";
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        // These 512 letters contain no valid header, so both systems find the file and then refuse
        // it.
        WriteWholeFile(folder + "/" + LIBRARY, std::string(512, 'x'));
        process.environment.push_back(UnderWine() ? "WINEPATH=" + WindowsPath(folder)
                                                  : "LD_LIBRARY_PATH=" + folder);
    });
    // On Linux the system's own reason already holds the full path, and the program puts the bare
    // library name in front. Under Wine the program supplies the path itself, so the parts are put
    // together differently.
    const std::string reason = UnderWine() ? "error 193: Bad EXE format for " + LIBRARY + "."
                                           : run.directory + "/board/" + LIBRARY + ": invalid ELF header";
    EXPECT_EQ(run.result.out, LOAD_FAILED);
    const std::string tried = UnderWine() ? WindowsPath(run.directory + "/board") + "\\" + LIBRARY : LIBRARY;
    EXPECT_EQ(run.result.err, tried + ": " + reason + "\n");
    EXPECT_EQ(run.result.status, 1);
}

// A system message goes to a pipe or a file in the system's ANSI code page: Russian in 1251.
TEST(BoardLibrarySearch, ASystemMessageToAFileIsInTheSystemsCodePage)
{
    if (!UnderWine()) GTEST_SKIP() << "Windows code pages";
    LibraryRun run;
    RunAlone(run, [](const std::string &, ProcessRun &process) {
        // Both variables are set in the child only, so the tests that follow keep their own
        // language. The expected bytes below are the Russian message in code page 1251, one byte
        // to a letter; in UTF-8 each of these letters would take two.
        process.environment.push_back("LANG=ru_RU.UTF-8");
        process.environment.push_back("LC_ALL=ru_RU.UTF-8");
    });
    EXPECT_EQ(run.result.out, LOAD_FAILED);
    const std::string said =
        "Cgos.dll: error 126: \xcc\xee\xe4\xf3\xeb\xfc \xed\xe5 \xed\xe0\xe9\xe4\xe5\xed. Searched: ";
    // The folders searched come after this text and are not compared, as they depend on the
    // machine.
    EXPECT_EQ(run.result.err.substr(0, said.size()), said);
    EXPECT_EQ(run.result.status, 1);
}

// While the library loads, the system's error boxes are off: the fake records the error mode its
// DllMain sees.
TEST(BoardLibrarySearch, ErrorBoxesAreOffWhileTheLibraryLoads)
{
    if (!UnderWine()) GTEST_SKIP() << "Windows error boxes";
    LibraryRun run;
    RunAlone(run, [](const std::string &, ProcessRun &process) {
        process.environment.push_back("WINEPATH=" + WindowsPath(Setting("PROGRAM_FAKE")));
        process.environment.push_back("FAKE_CGOS_ERROR_MODE_LOG=error-mode.txt");
    });
    EXPECT_EQ(run.result.status, 0);
    // The file holds the mode as a hexadecimal number. If the library was never loaded, the file
    // is missing and reads as an empty string, which gives 0 and fails the check below.
    const unsigned long mode = strtoul(ReadWholeFile(run.directory + "/error-mode.txt").c_str(), nullptr, 16);
    const unsigned long quiet = 0x0001 | 0x8000;  // SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX
    // Both flags must be set, but others may be too: masking with quiet ignores any further bits
    // in the mode.
    EXPECT_EQ(mode & quiet, quiet) << std::hex << mode;
}

TEST(ConsoleFailure, StandardOutputThatCannotBeWrittenEndsWithStatusOne)
{
    // Unlike the start-up case on a full output, the library loads here, so the failure comes at
    // the menu. The board is open by then and must be closed, and the 3 waiting in the input must
    // cause no read.
    Transcript t{"", Board::Fake, "", "3\nq\n", "", "", 0, ""};
    RunOutcome run = RunProgram(t, false, [](ProcessRun &r) { r.outputPath = "/dev/full"; });
    EXPECT_EQ(
        run.result.err,
        "standard output: " + std::string(UnderWine() ? WINE_DISK_FULL : "No space left on device") + "\n");
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.calls, Session(""));
}

}  // namespace
