// The line editor of a Linux terminal as a person meets it: cursor keys and history, the key that
// ended a loopback run edited at the prompt, the prompt whole on a rendered screen, signals and job
// control in the middle of a line, and the places where the kernel's own line is used instead.
#include "platform/linux/terminal/core/key_reader.h"
#include "tests/support/program_under_test.h"
#include "tests/terminal/editor_session.h"
#include "tests/terminal/terminal.h"
#include "tests/terminal/tmux.h"
#include "tests/transcript/dialogue.h"
#include "tests/transcript/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

using namespace editor_session;

#define LINUX_ONLY() \
    if (UnderWine()) GTEST_SKIP() << "a Linux terminal's line editor"

struct Editing {
    const char *name;
    std::string keys;
    int sent;
    std::string afterAPause = "";   // typed after a pause longer than the key timeout
    std::vector<int> allSent = {};  // where the keys make more than one answer
    std::string apart = "";         // typed once the keys are read, within the key timeout
    int apartAfterMs = 0;           // and this long after
};

void PrintTo(const Editing &e, std::ostream *os) { *os << e.name; }

class EditingKeys : public testing::TestWithParam<Editing> {};

// The keys edit the line as in bash; what stands on the line at Enter is the answer, and no key
// reaches the parser as characters. The terminal's own erase, kill and word-erase keys keep their
// meaning.
TEST_P(EditingKeys, EditTheLineThatIsTheAnswer)
{
    LINUX_ONLY();
    Terminal terminal;
    terminal.Start(OnFakeBoard(""));
    const Editing &e = GetParam();
    if (e.afterAPause.empty() && e.apart.empty()) {
        const std::vector<int> expected = e.allSent.empty() ? std::vector<int>{e.sent} : e.allSent;
        EXPECT_EQ(WriteBytes(terminal, {e.keys}), expected) << terminal.screen;
        return;
    }
    ASSERT_TRUE(terminal.WaitFor("q) Quit Program"));
    terminal.Type("5\r");
    ASSERT_TRUE(terminal.WaitFor(text::BYTE_PROMPT));
    WaitForEditor(terminal);
    const size_t from = terminal.screen.size();
    terminal.Type(e.keys);
    ASSERT_TRUE(terminal.WaitForInputRead());
    // An Esc read alone shows the line as it would leave it, cleared, while it waits.
    if (e.keys.back() == '\x1b') {
        ASSERT_TRUE(terminal.WaitFor(std::string("\r\x1b[J") + text::BYTE_PROMPT, from)) << terminal.screen;
    }
    // The key's timeout run out: the editor waits for keys with none.
    if (!e.afterAPause.empty()) {
        ASSERT_TRUE(terminal.WaitUntilWaitingForInput());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(e.apartAfterMs));
    terminal.Type(e.apart + e.afterAPause + "\rq\rq\r");
    EXPECT_EQ(terminal.Wait(), 0);
    EXPECT_EQ(ValuesSent(terminal.screen), e.allSent.empty() ? std::vector<int>{e.sent} : e.allSent)
        << terminal.screen;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EditingKeys,
    testing::Values(
        Editing{"LeftThenInsert", "25" + LEFT + "1", 215},
        Editing{"LeftRightThenInsert", "12" + LEFT + LEFT + RIGHT + "3", 132},
        Editing{"HomeThenInsert", "55" + HOME + "1", 155},
        Editing{"EndAfterHome", "12" + HOME + END + "3", 123},
        Editing{"CtrlAThenInsert",
                "55\x01"
                "1",
                155},
        Editing{"CtrlEAfterCtrlA",
                "12\x01\x05"
                "3",
                123},
        Editing{"DeleteUnderTheCursor", "123" + LEFT + LEFT + DELETE, 13},
        Editing{"CtrlKToTheEnd", "123" + LEFT + LEFT + "\x0b", 1},
        Editing{"EraseKey",
                "129\x7f"
                "8",
                128},
        Editing{"KillKey",
                "99\x15"
                "7",
                7},
        Editing{"WordEraseKey",
                "99\x17"
                "42",
                42},
        // Home, End and Delete as every common terminal sends them
        Editing{"HomeSs3", "55\x1bOH1", 155}, Editing{"HomeVt220", "55\x1b[1~1", 155},
        Editing{"HomeRxvt", "55\x1b[7~1", 155}, Editing{"EndSs3", "12\x1bOH\x1bOF3", 123},
        Editing{"EndVt220", "12" + HOME + "\x1b[4~3", 123}, Editing{"EndRxvt", "12" + HOME + "\x1b[8~3", 123},
        // keys the editor does not bind leave nothing on the line
        Editing{"F5", "12\x1b[15~3", 123}, Editing{"F12", "12\x1b[24~3", 123},
        Editing{"Insert", "12\x1b[2~3", 123}, Editing{"PageUp", "12\x1b[5~3", 123},
        Editing{"PageDown", "12\x1b[6~3", 123}, Editing{"ShiftLeft", "12\x1b[1;2D3", 123},
        Editing{"CtrlRight", "12\x1b[1;5C3", 123}, Editing{"F1Ss3", "12\x1bOP3", 123},
        Editing{"F1LinuxConsole", "12\x1b[[A3", 123},
        // Tab inserts itself, as on the kernel's line: "12\t3" is 12 there too
        Editing{"TabInsertsItself", "12\t3", 12},
        // the kernel's word erase: "-" and "." end a word
        Editing{"WordEraseStopsAtADash", "5-3\x17", 5}, Editing{"WordEraseStopsAtADot", "12.34\x17", 12},
        // Alt with a key the editor does not use does nothing: no command line (where "'" then
        // Enter once crashed the program), no repeat counts, no search; NUL is a character
        Editing{"AltXOpensNoCommandLine", "\x1bx'\r5", 5, "", {0, 5}},
        Editing{"AltDigitIsNoRepeatCount",
                "\x1b"
                "37",
                7},
        Editing{"CtrlROpensNoSearch",
                "12\x12"
                "3",
                123},
        Editing{"CtrlSpaceQuotesNoLineEnd", std::string("1\x00\r2\x15", 5) + "7", 7, "", {1, 7}},
        Editing{"AltBMovesAWordBack",
                "34\x1b"
                "b1",
                134},
        // a lone Esc clears the line, and takes no key with it
        // a terminal's reply that arrives as input goes whole
        Editing{"TerminalReplyGoesWhole", "12\x1b[?1;2c3", 123},
        // below the smallest 32-bit number, the answer is that number: its low byte is 0
        Editing{"FarBelowTheSmallestNumber", "-99999999999", 0}, Editing{"LoneEscClears", "12\x1b", 3, "3"},
        Editing{"CutShortSequenceGoes", "12\x1b[1", 125, "5"},
        // Alt with a character's first byte, then a digit: the digit, as typed
        Editing{"AltWithALeadByteThenADigit",
                "1\x1b\xc3"
                "2",
                12},

        // what a terminal draws as nothing is in the line as on the kernel's line: the same number
        Editing{"SoftHyphen",
                "1\xc2\xad"
                "65",
                1},
        Editing{"ZeroWidthSpace",
                "16\xe2\x80\x8b"
                "5",
                16},
        Editing{"ZeroWidthNonJoiner",
                "2\xe2\x80\x8c"
                "00",
                2},
        Editing{"ByteOrderMarkFirst",
                "\xef\xbb\xbf"
                "165",
                0,
                "",
                {0}},
        Editing{"CombiningMarkFirst",
                "\xcc\x81"
                "165",
                0,
                "",
                {0}},
        Editing{"ALeadByteAlone",
                "1\xc3"
                "2",
                1},
        Editing{"C1Control",
                "1\xc2\x85"
                "2",
                1},
        // a key whose bytes come apart, within the timeout, is that key, as over a slow link
        Editing{"LeftCutAfterItsEsc", "25\x1b", 215, "", {}, "[D1"},
        Editing{"HomeCutAfterItsEsc", "55\x1b", 155, "", {}, "OH1"},
        Editing{"LeftCutByAFifthOfASecond", "25\x1b", 215, "", {}, "[D1", 200},
        // later than the timeout, a lone Esc, and the rest typed as itself
        Editing{"LeftCutByMoreThanTheTimeout", "25\x1b", 0, "", {}, "[D1", 800},
        Editing{"AltBCutAfterItsEsc", "34\x1b", 134, "", {}, "b1"},
        Editing{"DeleteCutAfterItsDigit", "123" + LEFT + LEFT + "\x1b[3", 13, "", {}, "~"},
        // after a lone Esc, a key that goes on with none: the line cleared, then that key
        Editing{"EscThenADigitApart", "12\x1b", 7, "", {}, "7"},
        Editing{"EscThenEnterApart", "12\x1b", 7, "", {0, 7}, "\r7"}),
    NameOf<Editing>);

// At choice 5's prompt with the editor reading, keys typed and drawn: returns where the screen
// ended then.
size_t AtBytePromptWithKeysDrawn(Terminal &terminal, const std::string &keys)
{
    terminal.Start(OnFakeBoard(""));
    EXPECT_TRUE(terminal.WaitFor("q) Quit Program"));
    terminal.Type("5\r");
    EXPECT_TRUE(terminal.WaitFor(text::BYTE_PROMPT));
    WaitForEditor(terminal);
    const size_t from = terminal.screen.size();
    terminal.Type(keys);
    EXPECT_TRUE(terminal.WaitFor(keys, from)) << terminal.screen.substr(from);
    return terminal.screen.size();
}

// The line drawn whole at the prompt, the cursor as the column given puts it (none: at the end).
std::string DrawnWhole(const std::string &line, const std::string &cursorMove = "")
{
    return "\r\x1b[J" + text::BYTE_PROMPT + line + cursorMove;
}

// A key whose bytes come apart (Esc [, then D 300 ms later) leaves the line shown as it is while
// the rest is awaited: nothing is drawn meanwhile.
TEST(KeysComingApart, TheLineStaysShownWhileASequenceWaits)
{
    LINUX_ONLY();
    Terminal terminal;
    const size_t drawn = AtBytePromptWithKeysDrawn(terminal, "25");
    terminal.Type("\x1b[");
    ASSERT_TRUE(terminal.WaitForInputRead());
    terminal.Drain(300ms);  // the key's bytes apart, as over a slow link
    EXPECT_EQ(terminal.screen.substr(drawn), "");
    terminal.Type("D1\rq\rq\r");
    EXPECT_EQ(terminal.Wait(), 0);
    EXPECT_EQ(ValuesSent(terminal.screen), std::vector<int>{215}) << terminal.screen;
}

// Alt-b whose b comes after the Esc was shown alone (the line cleared): the line is drawn again,
// the cursor before 34.
TEST(KeysComingApart, AltBAfterTheEscWasShownDrawsTheLineAgain)
{
    LINUX_ONLY();
    Terminal terminal;
    const size_t drawn = AtBytePromptWithKeysDrawn(terminal, "34");
    terminal.Type("\x1b");
    ASSERT_TRUE(terminal.WaitFor(DrawnWhole(""), drawn)) << terminal.screen.substr(drawn);
    const size_t cleared = terminal.screen.find(DrawnWhole(""), drawn) + DrawnWhole("").size();
    terminal.Type("b");
    const std::string again = DrawnWhole("34", "\b\b");  // back over 34 in the fewest bytes
    EXPECT_TRUE(terminal.WaitFor(again, cleared)) << terminal.screen.substr(cleared);
    terminal.Type("1\rq\rq\r");
    EXPECT_EQ(terminal.Wait(), 0);
    EXPECT_EQ(ValuesSent(terminal.screen), std::vector<int>{134}) << terminal.screen;
}

struct Paste {
    const char *name;
    std::string keys;   // in one write, after 12 is drawn
    std::string drawn;  // the one drawing they make, after the prompt
    int sent;
};

void PrintTo(const Paste &p, std::ostream *os) { *os << p.name; }

class Pasted : public testing::TestWithParam<Paste> {};

// Keys that come in one write are applied together and drawn once, as the line then is.
TEST_P(Pasted, KeysAreDrawnOnceAsTheLineThenIs)
{
    LINUX_ONLY();
    const Paste &p = GetParam();
    Terminal terminal;
    const size_t drawn = AtBytePromptWithKeysDrawn(terminal, "12");
    terminal.Type(p.keys);
    const std::string drawing = DrawnWhole(p.drawn);
    EXPECT_TRUE(terminal.WaitFor(drawing, drawn)) << terminal.screen.substr(drawn);
    EXPECT_EQ(terminal.screen.substr(drawn), drawing);
    terminal.Type("\rq\rq\r");
    EXPECT_EQ(terminal.Wait(), 0);
    EXPECT_EQ(ValuesSent(terminal.screen), std::vector<int>{p.sent}) << terminal.screen;
}

INSTANTIATE_TEST_SUITE_P(Keys, Pasted,
                         testing::Values(Paste{"EraseThenCharacters",
                                               "\x7f"
                                               "34",
                                               "134", 134},
                                         Paste{"LeftThenACharacter", LEFT + "3", "132\b", 132}),
                         NameOf<Paste>);

// Up and Down step through the lines entered in this session, as on the Windows console.
TEST(History, UpAndDownStepThroughTheSessionsLines)
{
    LINUX_ONLY();
    Terminal terminal;
    terminal.Start(OnFakeBoard(""));
    EXPECT_EQ(WriteBytes(terminal, {"165", "7", UP + UP, UP + UP + UP + DOWN}),
              (std::vector<int>{165, 7, 165, 7}))
        << terminal.screen;
}

// Lines typed ahead whole are read as the kernel gives them, and join the history too.
TEST(History, LinesTypedAheadJoinIt)
{
    LINUX_ONLY();
    Terminal terminal;
    terminal.Start(OnFakeBoard(""));
    ASSERT_TRUE(terminal.WaitFor("q) Quit Program"));
    terminal.Type("5\r21\r");  // at once: whole lines before the editor starts
    ASSERT_TRUE(terminal.WaitFor(text::ByteSent(21).substr(0, 20)));
    for (const std::string &answer : {std::string("7"), UP + UP, std::string("q")}) {
        const size_t from = terminal.screen.size();
        WaitForEditor(terminal);
        terminal.Type(answer + "\r");
        ASSERT_TRUE(terminal.WaitFor(answer == "q" ? "q) Quit Program" : "is sent", from));
    }
    terminal.Type("q\r");
    EXPECT_EQ(terminal.Wait(), 0);
    EXPECT_EQ(ValuesSent(terminal.screen), (std::vector<int>{21, 7, 21})) << terminal.screen;
}

class HandedOverUnfinished : public testing::TestWithParam<std::string> {};

// Keys the terminal handed over without a line end (typed at the shell before the program
// started, then Ctrl-D) are the keys of the first line: shown at its prompt and erased there, with
// the editor and on the kernel's line alike.
TEST_P(HandedOverUnfinished, KeysTypedBeforeTheStartAreTheFirstLinesKeys)
{
    LINUX_ONLY();
    Terminal terminal;
    terminal.Type("5\x04");
    ASSERT_TRUE(terminal.WaitForInputQueued(1));  // handed over before the program starts
    terminal.Start(DemoOnFakeBoard("", EDITOR, GetParam()));
    // The menu's last row read, not only its first: the menu's own 5 is no key shown.
    const std::string menuEnd =
        "q) Quit Program\r\n########################################################\r\n";
    ASSERT_TRUE(terminal.WaitFor(menuEnd));
    const size_t menu = terminal.screen.rfind(menuEnd) + menuEnd.size();
    ASSERT_TRUE(terminal.WaitFor("5", menu)) << terminal.screen.substr(menu);
    terminal.Type(
        "\x7f"
        "3\r");
    ASSERT_TRUE(terminal.WaitFor("Byte value received from GPIO", menu)) << terminal.screen.substr(menu);
    terminal.Type("q\r");
    EXPECT_EQ(terminal.Wait(), 0);
}

// Keys pasted with the command that starts the program reach the terminal while the shell's own
// editor holds it (canonical mode and icrnl off); the program's first read gets them all at once.
// Every line end in them ends one answer, and what follows the last is the next line's start.
class PastedWithTheCommand : public testing::TestWithParam<std::pair<std::string, std::string>> {};

TEST_P(PastedWithTheCommand, KeysAreEveryAnswerInOrder)
{
    LINUX_ONLY();
    Terminal terminal;
    const termios user = terminal.Settings();
    termios shellEditor = user;
    shellEditor.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    shellEditor.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    ASSERT_EQ(tcsetattr(terminal.slave, TCSANOW, &shellEditor), 0);
    const std::string pasted = "5\r7\r9\r12";
    terminal.Type(pasted);
    // The keys are in the terminal's input before it changes back.
    ASSERT_TRUE(terminal.WaitForInputQueued(pasted.size()));
    ASSERT_EQ(tcsetattr(terminal.slave, TCSANOW, &user), 0);
    terminal.Start(DemoOnFakeBoard("", GetParam().first, GetParam().second));
    ASSERT_TRUE(terminal.WaitFor(text::ByteSent(9).substr(0, 20))) << terminal.screen;
    const size_t nine = terminal.screen.find(text::ByteSent(9).substr(0, 20));
    ASSERT_TRUE(terminal.WaitFor(text::BYTE_PROMPT + "12", nine)) << terminal.screen.substr(nine);
    terminal.Type("3\rq\rq\r");
    EXPECT_EQ(terminal.Wait(), 0);
    EXPECT_EQ(ValuesSent(terminal.screen), (std::vector<int>{7, 9, 123})) << terminal.screen;
}

INSTANTIATE_TEST_SUITE_P(Lines, PastedWithTheCommand,
                         testing::Values(std::pair{EDITOR, "xterm"}, std::pair{EDITOR, "dumb"},
                                         std::pair{std::string("velmor-gpio-demo-no-tiocsti"), "dumb"}),
                         [](const testing::TestParamInfo<std::pair<std::string, std::string>> &info) {
                             return info.param.second == "xterm" ? std::string("Editor")
                                    : info.param.first == EDITOR ? std::string("KernelsLine")
                                                                 : std::string("KernelsLineTiocstiRefused");
                         });

// Typed at the shell before the program started, while another command ran: 5 and Enter, then 12
// handed over by Ctrl-D, then 34 and Enter: 12 and 34 are one answer, 1234, in the order typed.
TEST_P(HandedOverUnfinished, KeysBeforeAndAfterACtrlDAreOneAnswer)
{
    LINUX_ONLY();
    Terminal terminal;
    const std::string typed =
        "5\r12\x04"
        "34\r";
    terminal.Type(typed);
    ASSERT_TRUE(terminal.WaitForInputQueued(typed.size() - 1));  // Ctrl-D is no byte of the input
    terminal.Start(DemoOnFakeBoard("", EDITOR, GetParam()));
    ASSERT_TRUE(terminal.WaitFor(text::ByteSent(1234 & 0xff).substr(0, 20))) << terminal.screen;
    terminal.Type("q\rq\r");
    EXPECT_EQ(terminal.Wait(), 0);
    EXPECT_EQ(ValuesSent(terminal.screen), std::vector<int>{1234 & 0xff}) << terminal.screen;
}

// Typed before the start, a line end quoted with Ctrl-V is in the line, as the kernel's line
// quoted it: 1, Ctrl-V Ctrl-J, 2 and Enter are one answer, 1.
TEST_P(HandedOverUnfinished, AQuotedLineEndTypedBeforeTheStartIsInTheLine)
{
    LINUX_ONLY();
    Terminal terminal;
    const std::string typed = "5\r1\x16\n2\r";
    terminal.Type(typed);
    ASSERT_TRUE(terminal.WaitForInputQueued(typed.size() - 1));  // the quoting key is no byte of it
    terminal.Start(DemoOnFakeBoard("", EDITOR, GetParam()));
    ASSERT_TRUE(terminal.WaitFor(text::ByteSent(1).substr(0, 20))) << terminal.screen;
    const size_t sent = terminal.screen.find(text::ByteSent(1).substr(0, 20));
    ASSERT_TRUE(terminal.WaitFor(text::BYTE_PROMPT, sent)) << terminal.screen;
    terminal.Type("q\rq\r");
    EXPECT_EQ(terminal.Wait(), 0);
    EXPECT_EQ(ValuesSent(terminal.screen), std::vector<int>{1}) << terminal.screen;
}

// Typed before the start with stty eol ^A, 5 Ctrl-A is a line as the kernel's line ended it: shown
// once, where the terminal echoed it, read as typed (choice 5), and the line after it is its own.
TEST_P(HandedOverUnfinished, ALineEndedByEolTypedBeforeTheStartIsReadAsTyped)
{
    LINUX_ONLY();
    Terminal terminal;
    termios settings = terminal.Settings();
    settings.c_cc[VEOL] = '\x01';
    ASSERT_EQ(tcsetattr(terminal.slave, TCSANOW, &settings), 0);
    terminal.Type("5\x01");
    ASSERT_TRUE(terminal.WaitForInputQueued(2));
    terminal.Start(DemoOnFakeBoard("", EDITOR, GetParam()));
    ASSERT_TRUE(terminal.WaitFor(text::BYTE_PROMPT)) << terminal.screen;
    if (GetParam() == std::string("xterm")) WaitForEditor(terminal);
    terminal.Type("7\r");
    ASSERT_TRUE(terminal.WaitFor(text::ByteSent(7).substr(0, 20))) << terminal.screen;
    const size_t sent = terminal.screen.find(text::ByteSent(7).substr(0, 20));
    ASSERT_TRUE(terminal.WaitFor(text::BYTE_PROMPT, sent)) << terminal.screen;
    terminal.Type("q\rq\r");
    EXPECT_EQ(terminal.Wait(), 0);
    EXPECT_EQ(ValuesSent(terminal.screen), std::vector<int>{7}) << terminal.screen;
    EXPECT_EQ(Occurrences(terminal.screen, "5^A"), 1u) << terminal.screen;
}

// A line begun on the kernel's line before the editor takes the terminal keeps what the kernel made
// of its keys: 12, Ctrl-V Backspace, 3 typed before the start is 12 followed by a DEL character, as
// the kernel's line reads it, not 13.
TEST_P(HandedOverUnfinished, ALineBegunOnTheKernelsLineKeepsItsQuotedKeys)
{
    LINUX_ONLY();
    Terminal terminal;
    terminal.Type(
        "5\r12\x16\x7f"
        "3");
    ASSERT_TRUE(terminal.WaitForInputQueued(2));  // the menu's line; the rest is the kernel's line's
    terminal.Start(DemoOnFakeBoard("", EDITOR, GetParam()));
    ASSERT_TRUE(terminal.WaitFor(text::BYTE_PROMPT)) << terminal.screen;
    if (GetParam() != std::string("dumb")) WaitForEditor(terminal);
    terminal.Type("\r");
    const size_t sent = terminal.screen.find(text::BYTE_PROMPT);
    ASSERT_TRUE(terminal.WaitFor(text::BYTE_PROMPT, sent + 1)) << terminal.screen;
    terminal.Type("q\rq\r");
    EXPECT_EQ(terminal.Wait(), 0);
    EXPECT_EQ(ValuesSent(terminal.screen), std::vector<int>{12}) << terminal.screen;
}

INSTANTIATE_TEST_SUITE_P(Terminals, HandedOverUnfinished, testing::Values("xterm", "dumb"));

// Lines typed before the start join the editor's history: 5 and q typed ahead, then Up Up at the
// menu is 5 again.
TEST(History, LinesTypedBeforeTheStartJoinIt)
{
    LINUX_ONLY();
    Terminal terminal;
    terminal.Type("5\rq\r");
    ASSERT_TRUE(terminal.WaitForInputQueued(4));
    terminal.Start(OnFakeBoard(""));
    ASSERT_TRUE(terminal.WaitFor(text::BYTE_PROMPT));
    const size_t first = terminal.screen.find(text::BYTE_PROMPT);
    ASSERT_TRUE(terminal.WaitFor("q) Quit Program", first));
    WaitForEditor(terminal);
    terminal.Type(UP + UP + "\r");
    ASSERT_TRUE(terminal.WaitFor(text::BYTE_PROMPT, first + 1)) << terminal.screen.substr(first);
    terminal.Type("q\rq\r");
    EXPECT_EQ(terminal.Wait(), 0);
}

struct TypedAhead {
    const char *name;
    std::string line;   // typed before the start, at choice 5's prompt
    std::string shown;  // how Up shows it at the next prompt
    int sent;
};

void PrintTo(const TypedAhead &t, std::ostream *os) { *os << t.name; }

class TypedBeforeTheStart : public testing::TestWithParam<TypedAhead> {};

// A line typed before the start comes back with Up as it was typed, and is read the same again:
// what in it makes no character, or stands on nothing, shown as its code.
TEST_P(TypedBeforeTheStart, ALineComesBackWithUpAsTyped)
{
    LINUX_ONLY();
    const TypedAhead &t = GetParam();
    Terminal terminal;
    const std::string typed = "5\r" + t.line + "\r";
    terminal.Type(typed);
    ASSERT_TRUE(terminal.WaitForInputQueued(typed.size()));
    TerminalStart start = OnFakeBoard("");
    start.environment.push_back("LC_ALL=C.UTF-8");
    terminal.Start(start);
    const std::string sent = text::ByteSent(t.sent).substr(0, 20);
    ASSERT_TRUE(terminal.WaitFor(sent)) << terminal.screen;
    const size_t first = terminal.screen.find(sent);
    ASSERT_TRUE(terminal.WaitFor(text::BYTE_PROMPT, first));
    WaitForEditor(terminal);
    terminal.Type(UP);
    EXPECT_TRUE(terminal.WaitFor(text::BYTE_PROMPT + t.shown, first)) << terminal.screen.substr(first);
    terminal.Type("\rq\rq\r");
    EXPECT_EQ(terminal.Wait(), 0);
    EXPECT_EQ(ValuesSent(terminal.screen), (std::vector<int>{t.sent, t.sent})) << terminal.screen;
}

INSTANTIATE_TEST_SUITE_P(History, TypedBeforeTheStart,
                         testing::Values(TypedAhead{"AByteOfNoCharacter",
                                                    "1\xc3"
                                                    "2",
                                                    "1<C3>2", 1},
                                         TypedAhead{"ALoneCombiningMarkFirst",
                                                    "\xcc\x81"
                                                    "165",
                                                    "<U+0301>165", 0}),
                         NameOf<TypedAhead>);

// On the kernel's line, on a slow terminal (150 ms a write, a serial line at a low rate), a run
// begun: its layout answer read.
void StartRunOnASlowTerminal(Terminal &terminal)
{
    TerminalStart start = DemoOnFakeBoard("read_delay_ms=50", "velmor-gpio-demo-slow-output", "dumb");
    start.environment.push_back("VELMOR_TEST_WRITE_DELAY_MS=150");
    terminal.Start(start);
    StartLoopbackRun(terminal, "1", false);
    ASSERT_TRUE(terminal.WaitForInputRead());
}

// On the kernel's line, a key typed during a run, taken by the run's look, then Enter while the
// program writes to a slow terminal: they are the menu's next line, in the order typed, shown at
// its prompt as typed before choice 3's answer.
TEST(KeysDuringARunOnTheKernelsLine, AKeyThenEnterAreTheMenusLine)
{
    LINUX_ONLY();
    Terminal terminal;
    StartRunOnASlowTerminal(terminal);
    terminal.Type("3");
    ASSERT_TRUE(terminal.WaitFor("Values written"));  // the run's look took it, and the run ended
    const size_t summary = terminal.screen.find("Values written");
    terminal.Type("\r");
    ASSERT_TRUE(terminal.WaitFor("Byte value received from GPIO")) << terminal.screen;
    EXPECT_NE(terminal.screen.find(OnScreen(text::MENU) + "3\r\nByte value received from GPIO", summary),
              std::string::npos)
        << terminal.screen.substr(summary);
    EXPECT_EQ(terminal.screen.find("Please enter a valid option"), std::string::npos) << terminal.screen;
    terminal.Type("q\r");
    EXPECT_EQ(terminal.Wait(), 0);
}

// A key, then Ctrl-D, typed during a run on the kernel's line: the run ends, and the key waits at
// the menu's prompt, editable there; the input does not end, and no key reaches another program.
TEST(KeysDuringARunOnTheKernelsLine, AKeyThenCtrlDWaitAtTheMenusPrompt)
{
    LINUX_ONLY();
    Terminal terminal;
    StartRunOnASlowTerminal(terminal);
    terminal.Type("1");
    ASSERT_TRUE(terminal.WaitFor("Values written"));  // the run's look took it, and the run ended
    const size_t summary = terminal.screen.find("Values written");
    terminal.Type("\x04");
    ASSERT_TRUE(terminal.WaitFor(OnScreen(text::MENU) + "1", summary)) << terminal.screen.substr(summary);
    terminal.Type(
        "\x7f"
        "4\r");
    ASSERT_TRUE(terminal.WaitFor("The GPIO each bit values are", summary)) << terminal.screen.substr(summary);
    EXPECT_EQ(terminal.screen.find("VELMOR GPIO FUNCTION completed.", summary), std::string::npos);
    terminal.Type("q\r");
    EXPECT_EQ(terminal.Wait(), 0);
}

// A key erased, then Ctrl-D, typed during a run on the kernel's line: the line is empty again, so
// the Ctrl-D is the end of the input there, and the program ends as quit does.
TEST(KeysDuringARunOnTheKernelsLine, CtrlDAfterTheKeyWasErasedEndsTheInput)
{
    LINUX_ONLY();
    Terminal terminal;
    StartRunOnASlowTerminal(terminal);
    terminal.Type("1");
    ASSERT_TRUE(terminal.WaitFor("Values written"));  // the run's look took it, and the run ended
    const size_t summary = terminal.screen.find("Values written");
    terminal.Type("\x7f\x04");
    ASSERT_TRUE(terminal.WaitFor("VELMOR GPIO FUNCTION completed.", summary))
        << terminal.screen.substr(summary);
    EXPECT_EQ(terminal.Wait(), 0);
}

// On the kernel's line, keys handed over without a line end during a run (3, then Ctrl-D) end it
// and are the menu line's keys, shown at its prompt and erased there.
TEST(HandedOverUnfinished, KeysDuringARunOnTheKernelsLineAreTheMenuLinesKeys)
{
    LINUX_ONLY();
    Terminal terminal;
    terminal.Start(DemoOnFakeBoard("read_delay_ms=50", EDITOR, "dumb"));
    StartLoopbackRun(terminal, "1", false);
    ASSERT_TRUE(WaitForRunsFirstLook(terminal));
    terminal.Type("3\x04");
    ASSERT_TRUE(terminal.WaitFor("Values written"));
    const std::string menu = OnScreen(text::MENU);
    const size_t summary = terminal.screen.find("Values written");
    ASSERT_TRUE(terminal.WaitFor(menu + "3", summary)) << terminal.screen.substr(summary);
    terminal.Type(
        "\x7f"
        "4\r");
    ASSERT_TRUE(terminal.WaitFor("The GPIO each bit values are", summary)) << terminal.screen.substr(summary);
    terminal.Type("q\r");
    EXPECT_EQ(terminal.Wait(), 0);
}

class KeyThatEndedARun : public testing::TestWithParam<std::string> {};

// The key that ended a run starts the next line in the editor: it shows at the prompt and
// Backspace erases it, whether or not the kernel lets a program push keys into a terminal.
TEST_P(KeyThatEndedARun, ShowsAtThePromptAndIsErased)
{
    LINUX_ONLY();
    Terminal terminal;
    terminal.Start(OnFakeBoard("read_delay_ms=10", GetParam()));
    const termios before = terminal.Settings();
    const size_t menuAfterRun = EndRunWithKey(terminal, "x");
    ASSERT_TRUE(terminal.WaitFor("x", menuAfterRun)) << terminal.screen.substr(menuAfterRun);
    terminal.Type(
        "\x7f"
        "3\r");
    ASSERT_TRUE(terminal.WaitFor(OnScreen("Byte value received from GPIO = 0x0\r\n"), menuAfterRun))
        << terminal.screen.substr(menuAfterRun);
    EXPECT_EQ(terminal.screen.find(text::INVALID_OPTION, menuAfterRun), std::string::npos);
    terminal.Type("q\r");
    EXPECT_EQ(terminal.Wait(), 0);
    EXPECT_TRUE(SameSettings(before, terminal.Settings()));
}

INSTANTIATE_TEST_SUITE_P(Kernels, KeyThatEndedARun, testing::Values(EDITOR, "velmor-gpio-demo-no-tiocsti"),
                         [](const testing::TestParamInfo<std::string> &info) {
                             return info.param == EDITOR ? std::string("TiocstiAllowed")
                                                         : std::string("TiocstiRefused");
                         });

// Lines typed ahead stay lines and Ctrl-D stays the end of the input, with the editor too: the
// lines answer the prompts as typed, then a Ctrl-D typed during the run ends it and the program.
TEST(WaitingInput, WholeLinesAndCtrlDKeepTheirMeaning)
{
    LINUX_ONLY();
    Terminal terminal;
    terminal.Start(OnFakeBoard("read_delay_ms=10"));
    ASSERT_TRUE(terminal.WaitFor("q) Quit Program"));
    terminal.Type("7\r1\r0\r");
    ASSERT_TRUE(terminal.WaitForProgramState(InBoardDelay));
    terminal.Type("\x04");
    EXPECT_EQ(terminal.Wait(), 0);
    // The menu after the run, then the end; the editor, where it read the Ctrl-D, draws ^D.
    const std::string completed = OnScreen(text::COMPLETED);
    EXPECT_EQ(terminal.screen.rfind(completed), terminal.screen.size() - completed.size()) << terminal.screen;
    const size_t summary = terminal.screen.find("Values written");
    ASSERT_NE(summary, std::string::npos);
    const size_t menu = terminal.screen.find(OnScreen(text::MENU), summary);
    ASSERT_NE(menu, std::string::npos) << terminal.screen;
    std::string between = terminal.screen.substr(menu + OnScreen(text::MENU).size());
    between.resize(between.size() - completed.size());
    EXPECT_TRUE(between == "\r^D" || between.empty()) << between;
}

// Ctrl-D on an empty line ends the input as quit does, at the menu and at an action's prompt.
TEST(WaitingInput, CtrlDOnAnEmptyLineEndsAsQuit)
{
    LINUX_ONLY();
    for (const std::string &before : {std::string(), std::string("5\r")}) {
        Terminal terminal;
        terminal.Start(OnFakeBoard(""));
        ASSERT_TRUE(terminal.WaitFor("q) Quit Program"));
        terminal.Type(before);
        if (!before.empty()) {
            ASSERT_TRUE(terminal.WaitFor(text::BYTE_PROMPT));
        }
        WaitForEditor(terminal);
        terminal.Type("\x04");
        EXPECT_EQ(terminal.Wait(), 0);
        const std::string completed = OnScreen(text::COMPLETED);
        EXPECT_EQ(terminal.screen.rfind(completed), terminal.screen.size() - completed.size())
            << terminal.screen;
    }
}

struct Ending {
    const char *name;
    int signal;
    std::string key;        // the key typed for it; none: sent with kill, as from another terminal
    tcflag_t localOff = 0;  // local settings turned off before the start (stty -echoctl)
};

void PrintTo(const Ending &e, std::ostream *os) { *os << e.name; }

class EndingSignal : public testing::TestWithParam<Ending> {};

// A signal that ends the program in the middle of a line ends it by that signal, with the terminal
// as it was, and leaves after the line what the kernel's line leaves: a key typed echoes as the
// kernel echoes it (^C, or the key itself with -echoctl), a signal sent with kill echoes nothing.
TEST_P(EndingSignal, MidLineLeavesTheTerminalAsTheKernelsLine)
{
    LINUX_ONLY();
    const Ending &e = GetParam();
    std::string afterTheLine[2];
    for (const bool edited : {true, false}) {
        Terminal terminal;
        termios user = terminal.Settings();
        user.c_lflag &= ~e.localOff;
        ASSERT_EQ(tcsetattr(terminal.slave, TCSANOW, &user), 0);
        terminal.Start(DemoOnFakeBoard("", EDITOR, edited ? "xterm" : "dumb"));
        const termios before = terminal.Settings();
        ASSERT_TRUE(terminal.WaitFor("q) Quit Program"));
        terminal.Type("5\r");
        ASSERT_TRUE(terminal.WaitFor(text::BYTE_PROMPT));
        if (edited) WaitForEditor(terminal);
        const size_t prompt = terminal.screen.find(text::BYTE_PROMPT);
        terminal.Type("12");
        ASSERT_TRUE(terminal.WaitFor("12", prompt));
        if (e.key.empty())
            kill(terminal.child, e.signal);
        else
            terminal.Type(e.key);
        const int status = terminal.Wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == e.signal) << status;
        EXPECT_TRUE(SameSettings(before, terminal.Settings()));
        afterTheLine[edited ? 0 : 1] = terminal.screen.substr(terminal.screen.find("12", prompt) + 2);
    }
    EXPECT_EQ(afterTheLine[0], afterTheLine[1]) << "with the editor, then on the kernel's line";
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         testing::Values(Ending{"CtrlC", SIGINT, "\x03"},
                                         Ending{"CtrlCWithoutEchoctl", SIGINT, "\x03", ECHOCTL},
                                         Ending{"KillInt", SIGINT, ""}, Ending{"KillTerm", SIGTERM, ""},
                                         Ending{"KillHup", SIGHUP, ""}),
                         NameOf<Ending>);

// With standard output not on the terminal, its file gets the dialogue's own bytes and nothing
// of an editor: no carriage return, no escape sequence.
TEST(OtherStreams, OutputToAFileHoldsOnlyTheDialogue)
{
    LINUX_ONLY();
    const std::string directory = MakeTemporaryDirectory();
    Terminal terminal;
    TerminalStart start = OnFakeBoard("");
    start.outputFile = directory + "/out";
    terminal.Start(start);
    terminal.Drain(300ms);
    terminal.Type("5\r25\rq\rq\r");
    EXPECT_EQ(terminal.Wait(), 0);
    EXPECT_EQ(ReadWholeFile(directory + "/out"),
              text::Dialogue({text::BYTE_PROMPT + text::ByteSent(25) + text::BYTE_PROMPT}));
    EXPECT_TRUE(RemoveDirectory(directory));
}

struct PlainLine {
    const char *name;
    std::string program;
    std::vector<std::string> environment;
    bool echoOff = false;        // stty -echo: the kernel shows nothing, and no editor starts
    bool otherTerminal = false;  // standard output on another terminal than the input
    tcflag_t outputOff = 0;      // output settings turned off (stty -onlcr, -opost)
};

void PrintTo(const PlainLine &p, std::ostream *os) { *os << p.name; }

class WithoutTheEditor : public testing::TestWithParam<PlainLine> {};

// Without the terminfo library, or on a terminal type without the editor's cursor moves, the
// kernel's line is read as before: an arrow key is characters on the line, which end its number.
// Nothing is said of the terminal type on standard error.
TEST_P(WithoutTheEditor, TheKernelsLineIsRead)
{
    LINUX_ONLY();
    const PlainLine &p = GetParam();
    const std::string errors = "/tmp/velmor-editor-errors-" + std::to_string(getpid());
    Terminal terminal;
    Terminal display;  // where standard output goes when it is not the input's terminal
    TerminalStart start = OnFakeBoard("", p.program);
    start.environment.insert(start.environment.end(), p.environment.begin(), p.environment.end());
    start.errorFile = errors;
    if (p.otherTerminal) start.outputFile = ttyname(display.slave);
    if (p.echoOff || p.outputOff != 0) {
        termios settings = terminal.Settings();
        if (p.echoOff) settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        settings.c_oflag &= ~p.outputOff;
        ASSERT_EQ(tcsetattr(terminal.slave, TCSANOW, &settings), 0);
    }
    terminal.Start(start);
    Terminal &shown = p.otherTerminal ? display : terminal;
    ASSERT_TRUE(shown.WaitFor("q) Quit Program"));
    terminal.Type("5\r");
    ASSERT_TRUE(shown.WaitFor(text::BYTE_PROMPT));
    shown.Drain(300ms);  // the next line is read by then, by whichever reads it
    terminal.Type("25" + LEFT + "1\r");
    ASSERT_TRUE(shown.WaitFor("is sent"));
    terminal.Type("q\rq\r");
    EXPECT_EQ(terminal.Wait(), 0);
    shown.Drain(100ms);
    EXPECT_EQ(ValuesSent(shown.screen), std::vector<int>{25});
    EXPECT_EQ(terminal.screen.find("25^[[D1") != std::string::npos, !p.echoOff) << terminal.screen;
    EXPECT_EQ(ReadWholeFile(errors), "");
    unlink(errors.c_str());
}

INSTANTIATE_TEST_SUITE_P(Systems, WithoutTheEditor,
                         testing::Values(PlainLine{"NoTerminfoLibrary", NO_TERMINFO, {}},
                                         PlainLine{"DumbTerminal", EDITOR, {"TERM=dumb"}},
                                         PlainLine{"UnknownTerminalType", EDITOR, {"TERM=nosuchterminal"}},
                                         PlainLine{"NoTerminalType", EDITOR, {"TERM="}},
                                         PlainLine{"EchoOff", EDITOR, {}, true},
                                         PlainLine{"OutputOnAnotherTerminal", EDITOR, {}, false, true},
                                         // the program's line ends leave the cursor mid-row there
                                         PlainLine{"OutputWithoutOnlcr", EDITOR, {}, false, false, ONLCR},
                                         PlainLine{"OutputNotProcessed", EDITOR, {}, false, false, OPOST}),
                         NameOf<PlainLine>);

// The demo in a shell in tmux, the screen 40 columns wide, at the prompt of choice 5.
bool StartAtBytePromptInTmux(const Tmux &tmux, int width = 40, int height = 20,
                             const std::string &before = "")
{
    if (!tmux.StartShell(width, height)) return false;
    tmux.Literally(DemoCommand(before));
    tmux.Keys("Enter");
    if (!tmux.WaitFor("q) Quit Program")) return false;
    tmux.Keys("5 Enter");
    return tmux.WaitFor(text::BYTE_PROMPT);
}

// At choice 5's prompt in tmux, 12 typed, then Ctrl-Z: the shell has the terminal.
bool StopAtBytePromptWith12(const Tmux &tmux)
{
    if (!StartAtBytePromptInTmux(tmux)) return false;
    tmux.Keys("12");
    if (!tmux.WaitFor(text::BYTE_PROMPT + "12")) return false;
    tmux.Keys("C-z");
    return tmux.WaitFor("Stopped");
}

// A resize signal that changes nothing (tmux sends one on attach, kill -WINCH does) draws nothing
// again: one prompt row stays on the screen.
TEST(RenderedScreen, AResizeOfNoChangeMovesNoRow)
{
    LINUX_ONLY();
    Tmux tmux;
    ASSERT_TRUE(StartAtBytePromptInTmux(tmux)) << tmux.Screen();
    tmux.Keys("12");
    ASSERT_TRUE(tmux.WaitFor(text::BYTE_PROMPT + "12")) << tmux.Screen();
    const pid_t job = tmux.JobOfShell();
    ASSERT_GT(job, 0);
    ASSERT_EQ(kill(job, SIGWINCH), 0);
    tmux.Keys("3");
    ASSERT_TRUE(tmux.WaitFor(text::BYTE_PROMPT + "123")) << tmux.Screen();
    const std::string screen = tmux.Settled();
    EXPECT_EQ(Occurrences(screen, text::BYTE_PROMPT), 1u) << screen;
}

// A terminal that reports no size (a serial console: stty cols 0 rows 0) is taken to be as wide as
// its type says (xterm: 80): a line past that width is edited in place, the prompt drawn once.
TEST(RenderedScreen, NoSizeReportedIsTheTypesWidth)
{
    LINUX_ONLY();
    Tmux tmux;
    ASSERT_TRUE(StartAtBytePromptInTmux(tmux, 80, 24, "stty cols 0 rows 0; ")) << tmux.Screen();
    tmux.Literally("1" + std::string(59, '0'));
    tmux.Keys("BSpace BSpace BSpace");
    ASSERT_TRUE(tmux.WaitFor("1" + std::string(48, '0') + "\n" + std::string(8, '0') + "\n"))
        << tmux.Screen();
    const std::string screen = tmux.Settled();
    EXPECT_EQ(Occurrences(screen, text::BYTE_PROMPT), 1u) << screen;
    tmux.Keys("C-u 4 Enter");
    ASSERT_TRUE(tmux.WaitFor("The Byte value  4 is sent")) << tmux.Screen();
}

// A terminal type of the test's own, 40 columns by 12 rows, compiled with tic into a private
// terminfo database: a width and height that are not the defaults'.
struct SmallTerminalType {
    std::string directory = MakeTemporaryDirectory();
    bool compiled = false;
    SmallTerminalType()
    {
        const std::string source = directory + "/velmor-small.src";
        WriteWholeFile(
            source, "velmor-small|a terminal of 40 columns and 12 rows,\n\tcols#40, lines#12, use=xterm,\n");
        compiled = system(("tic -x -o " + directory + " " + source + " >/dev/null 2>&1").c_str()) == 0;
    }
    ~SmallTerminalType() { RemoveDirectory(directory); }
};

class NoSizeReported : public testing::TestWithParam<std::string> {};

// A terminal that reports no width, no height, or neither (a serial console: stty cols 0 rows 0)
// takes what it does not report from its type's terminfo entry: a line past the width is edited in
// place, the prompt drawn once, Left moves, and in a line taller than the screen Home stays on it.
TEST_P(NoSizeReported, TheTypesSizeStandsForWhatIsNotReported)
{
    LINUX_ONLY();
    const SmallTerminalType type;
    ASSERT_TRUE(type.compiled) << "tic could not compile the entry";
    TerminalStart start = DemoOnFakeBoard("", EDITOR, "velmor-small");
    start.environment.push_back("TERMINFO=" + type.directory);
    Tmux tmux;
    ASSERT_TRUE(tmux.StartShell(40, 12));
    tmux.Literally(CommandOf(start, GetParam() + "; "));
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor("q) Quit Program")) << tmux.Screen();
    tmux.Keys("5 Enter");
    ASSERT_TRUE(tmux.WaitFor(text::BYTE_PROMPT)) << tmux.Screen();
    tmux.Literally("1" + std::string(59, '0'));
    tmux.Keys("BSpace BSpace BSpace Left 5");
    // The prompt takes 31 of the 40 columns: the line is drawn over three rows.
    const std::string line = "1" + std::string(55, '0') + "50";
    EXPECT_TRUE(tmux.WaitFor(text::BYTE_PROMPT + line.substr(0, 9) + "\n" + line.substr(9, 40) + "\n" +
                             line.substr(49) + "\n"))
        << tmux.Screen();
    EXPECT_EQ(Occurrences(tmux.Settled(), text::BYTE_PROMPT), 1u) << tmux.Screen();
    tmux.Keys("C-u");
    tmux.Literally(std::string(1999, '0') + "9");
    ASSERT_TRUE(tmux.WaitFor("09\n")) << tmux.Screen();  // drawn to its end
    tmux.Keys("Home");
    ASSERT_TRUE(tmux.WaitForCursor(0, 0)) << tmux.Screen();  // on the first character shown
    tmux.Keys("7");
    ASSERT_TRUE(tmux.WaitFor("7")) << tmux.Screen();
    const std::string screen = tmux.Settled();
    EXPECT_EQ(screen.substr(0, screen.find('\n')), "7" + std::string(39, '0')) << screen;
    tmux.Keys("End C-u 4 Enter");
    EXPECT_TRUE(tmux.WaitFor("The Byte value  4 is sent")) << tmux.Screen();
}

INSTANTIATE_TEST_SUITE_P(Sides, NoSizeReported,
                         testing::Values("stty cols 0 rows 0", "stty cols 0", "stty rows 0"),
                         [](const testing::TestParamInfo<std::string> &info) {
                             return info.param == "stty cols 0 rows 0" ? std::string("Neither")
                                    : info.param == "stty cols 0"      ? std::string("NoWidth")
                                                                       : std::string("NoHeight");
                         });

// Output that is not processed (stty -onlcr, -opost) leaves the cursor where a line end found it:
// the kernel's line is read there, and the prompt stands once as it does.
TEST(RenderedScreen, UnprocessedOutputIsReadOnTheKernelsLine)
{
    LINUX_ONLY();
    for (const std::string setting : {"-onlcr", "-opost"}) {
        Tmux tmux;
        // narrow, so that the prompt, starting where the line end before it left the cursor, wraps
        ASSERT_TRUE(tmux.StartShell(40, 24));
        tmux.Literally(DemoCommand("stty " + setting + "; "));
        tmux.Keys("Enter");
        ASSERT_TRUE(tmux.WaitFor("q) Quit Program", "", true)) << tmux.Screen();
        tmux.Keys("5 Enter");
        ASSERT_TRUE(tmux.WaitFor(text::BYTE_PROMPT, "", true)) << tmux.Screen();
        tmux.Keys("1 2 BSpace 3");
        ASSERT_TRUE(tmux.WaitFor(text::BYTE_PROMPT + "13", "", true)) << setting << "\n" << tmux.Screen();
        tmux.Settled();
        const std::string screen = tmux.Screen(false, true);
        EXPECT_EQ(Occurrences(screen, text::BYTE_PROMPT), 1u) << setting << "\n" << screen;
        tmux.Keys("Enter");
        ASSERT_TRUE(tmux.WaitFor("The Byte value  13 is sent", "", true)) << setting << "\n" << tmux.Screen();
    }
}

// What the demo in tmux shows (its rows that wrapped joined) from its start to its end, and the
// values choice 5 sent, with keys typed at choice 5's prompt, then more to end the program; the
// shell's command line runs what is given before the demo.
struct TypedSession {
    std::string screen;
    std::vector<int> sent;
};

TypedSession TypedAtBytePrompt(const std::string &type, const std::string &before,
                               const std::vector<std::string> &keys, const std::vector<int> &sent,
                               const std::vector<std::string> &ending)
{
    Tmux tmux;
    TypedSession session;
    if (!tmux.StartShell(40, 50)) return session;
    const std::string ended = "demo-$((6*7))-ended";  // no blank: a row wrapped there is joined without it
    tmux.Literally(CommandOf(DemoOnFakeBoard("", EDITOR, type), before, "; echo " + ended));
    tmux.Keys("Enter");
    EXPECT_TRUE(tmux.WaitFor("q) Quit Program", "", true)) << tmux.Screen();
    tmux.Keys("5 Enter");
    EXPECT_TRUE(tmux.WaitFor(text::BYTE_PROMPT, "", true)) << tmux.Screen();
    tmux.Settled();
    for (const std::string &key : keys) tmux.Keys(key);
    // The state the keys leave, before more is typed: the prompt after the last value sent, or
    // the menu after choice 5 was quit.
    const std::string state = sent.empty() ? "q) Quit Program" : text::BYTE_PROMPT;
    const std::string after = sent.empty() ? "quit:q" : "value  " + std::to_string(sent.back()) + " is sent";
    EXPECT_TRUE(tmux.WaitFor(state, after, true)) << type << "\n" << tmux.Screen();
    for (size_t i = 0; i < ending.size(); ++i) {
        if (i > 0) {
            EXPECT_TRUE(tmux.WaitFor("q) Quit Program", "quit:q", true)) << tmux.Screen();
        }
        tmux.Keys(ending[i]);
    }
    EXPECT_TRUE(tmux.WaitFor("demo-42-ended\n", "", true)) << type << "\n" << tmux.Screen(true, true);
    const std::string screen = tmux.Screen(true, true);
    const size_t start = screen.find(ended + "\n");
    const size_t end = screen.find("demo-42-ended\n");
    if (start != std::string::npos && end != std::string::npos && end > start)
        session.screen = screen.substr(start + ended.size() + 1, end - start - ended.size() - 1);
    session.sent = ValuesSent(session.screen);
    return session;
}

// The shell's commands that start what follows them with a signal ignored, as a script's
// `trap "" INT` or a shell without job control (which an interactive bash's own trap is not).
std::string Ignoring(const std::string &signal)
{
    return "bash -c \"trap \\\"\\\" " + signal + "; exec \\\"\\$@\\\"\" ignoring ";
}

struct KernelsOwnSetting {
    const char *name;
    std::string before;             // the shell's commands before the demo: stty, trap
    std::vector<std::string> keys;  // at choice 5's prompt, for tmux to send
    std::vector<int> sent;          // as on the kernel's line
    std::vector<std::string> ending = {"q Enter", "q Enter"};  // each once the program is at the menu
};

void PrintTo(const KernelsOwnSetting &c, std::ostream *os) { *os << c.name; }

class KernelsOwnSettings : public testing::TestWithParam<KernelsOwnSetting> {};

// Settings under which the kernel's line reads or draws what the editor would not: there the
// kernel's line is read, and the same keys draw the same screen and send the same values with a
// terminal type the editor knows as with TERM=dumb.
TEST_P(KernelsOwnSettings, LeaveTheTerminalToTheKernelsLine)
{
    LINUX_ONLY();
    const KernelsOwnSetting &c = GetParam();
    TypedSession edited;
    std::thread editing([&] { edited = TypedAtBytePrompt("xterm", c.before, c.keys, c.sent, c.ending); });
    const TypedSession kernel = TypedAtBytePrompt("dumb", c.before, c.keys, c.sent, c.ending);
    editing.join();
    EXPECT_EQ(kernel.sent, c.sent) << kernel.screen;
    EXPECT_EQ(edited.sent, c.sent) << edited.screen;
    EXPECT_EQ(edited.screen, kernel.screen);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, KernelsOwnSettings,
    testing::Values(
        // capitals folded: Q quits choice 5, and the menu
        KernelsOwnSetting{"Iuclc", "stty iuclc; ", {"Q Enter"}, {}, {"Q Enter"}},
        // Ctrl-J made a carriage return, which ends no line
        KernelsOwnSetting{"Inlcr", "stty inlcr; ", {"1 2 C-j 3 Enter"}, {12}},
        // every carriage return written as a line end
        KernelsOwnSetting{"Ocrnl", "stty ocrnl; ", {"1 2 BSpace 3 Enter"}, {13}},
        // a signal key whose signal is ignored still echoes and drops the line, but with noflsh
        KernelsOwnSetting{"IgnoredInterrupt", Ignoring("INT"), {"1 2 C-c 3 Enter"}, {3}},
        KernelsOwnSetting{
            "IgnoredInterruptWithNoflsh", "stty noflsh; " + Ignoring("INT"), {"1 2 C-c 3 Enter"}, {123}},
        KernelsOwnSetting{"IgnoredQuit", Ignoring("QUIT"), {"1 2", "-H 1c", "3 Enter"}, {3}},
        KernelsOwnSetting{"IgnoredStop", Ignoring("TSTP"), {"1 2 C-z 3 Enter"}, {3}}),
    NameOf<KernelsOwnSetting>);

// Alt-Left and Alt-Right are a word back and forward, as Alt-b and Alt-f: as PuTTY and rxvt send
// them (an Esc before the arrow) and as tmux sends them to the program.
TEST(RenderedScreen, AltLeftAndAltRightMoveAWord)
{
    LINUX_ONLY();
    Tmux tmux;
    ASSERT_TRUE(StartAtBytePromptInTmux(tmux)) << tmux.Screen();
    const std::vector<std::pair<std::vector<std::string>, std::string>> answers = {
        {{"3 4", "-H 1b 1b 5b 44", "1"}, "134"},
        {{"1 2 C-a", "-H 1b 1b 5b 43", "5"}, "125"},
        {{"5 6", "M-Left", "1"}, "156"},
        {{"1 3 C-a", "M-Right", "7"}, "137"},
    };
    std::vector<int> sent;
    for (const auto &[keys, line] : answers) {
        for (const std::string &key : keys) tmux.Keys(key);
        ASSERT_TRUE(tmux.WaitFor(text::BYTE_PROMPT + line, "", true)) << line << "\n" << tmux.Screen();
        tmux.Keys("Enter");
        ASSERT_TRUE(tmux.WaitFor("The Byte value  " + line + " is sent", "", true)) << tmux.Screen();
        tmux.Settled();
        sent.push_back(atoi(line.c_str()));
    }
    EXPECT_EQ(ValuesSent(tmux.Screen(true, true)), sent);
}

// An answer ended by stty eol stays on its row with no line end after it, as on the kernel's line;
// the next prompt follows it there, and the editor's drawing of that answer is on the record of the
// row: a Left arrow at the next prompt moves the cursor and changes no cell, whether the prompt
// wraps (40 columns) or not (80).
TEST(RenderedScreen, ALeftArrowAfterAnAnswerEndedByEolChangesNoCell)
{
    LINUX_ONLY();
    for (const int width : {40, 80}) {
        Tmux tmux;
        ASSERT_TRUE(tmux.StartShell(width, 20));
        tmux.Literally(DemoCommand("stty eol ^A; "));
        tmux.Keys("Enter");
        ASSERT_TRUE(tmux.WaitFor("q) Quit Program")) << tmux.Screen();
        tmux.Keys("6 Enter");
        ASSERT_TRUE(tmux.WaitFor("Enter Bit (0-7):or q to quit :")) << tmux.Screen();
        tmux.Keys("3 C-a");
        ASSERT_TRUE(tmux.WaitFor("Enter Bit value (0-1):", "", true)) << tmux.Screen();
        tmux.Keys("1");
        ASSERT_TRUE(tmux.WaitFor("Enter Bit value (0-1):1", "", true)) << tmux.Screen();
        const std::string before = tmux.Settled();
        const std::pair<long, long> cursor = tmux.Cursor();
        tmux.Keys("Left");
        for (int tries = 0; tries < 200 && tmux.Cursor() == cursor; ++tries)
            std::this_thread::sleep_for(10ms);
        const std::string after = tmux.Settled();
        EXPECT_EQ(after, before) << width << " columns";
        const std::pair<long, long> moved = tmux.Cursor();
        EXPECT_EQ(moved.second, cursor.second) << width << " columns";
        EXPECT_EQ(moved.first, cursor.first - 1) << width << " columns\n" << after;
        // the answer ended by eol, the prompt after it and the 1, as the rows of the screen hold them
        std::string rows = "Enter Bit (0-7):or q to quit :3^AEnter Bit value (0-1):1";
        for (size_t at = static_cast<size_t>(width); at < rows.size(); at += static_cast<size_t>(width) + 1)
            rows.insert(at, "\n");
        EXPECT_NE(after.find(rows), std::string::npos) << width << " columns\n" << after;
    }
}

// After Esc, a function key whose bytes come a fifth of a second later: the Esc stood alone and
// cleared the line, and the key after it draws the line as it then is. What the screen shows is
// what Enter then reads.
TEST(RenderedScreen, TheKeyAfterAnEscDrawsTheLineAsItIs)
{
    LINUX_ONLY();
    Tmux tmux;
    ASSERT_TRUE(StartAtBytePromptInTmux(tmux)) << tmux.Screen();
    tmux.Keys("1 2 Escape");
    std::this_thread::sleep_for(200ms);  // within the key timeout: the Esc is still undecided
    tmux.Keys("F5");
    std::this_thread::sleep_for(std::chrono::milliseconds(KEY_TIMEOUT_MS + 200));
    const std::string screen = tmux.Settled();
    const size_t prompt = screen.rfind(text::BYTE_PROMPT);
    ASSERT_NE(prompt, std::string::npos) << screen;
    const size_t from = prompt + text::BYTE_PROMPT.size();
    const std::string shown = screen.substr(from, screen.find('\n', from) - from);
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor("The Byte value ")) << tmux.Screen();
    const std::string answered = tmux.Settled();
    // An empty line writes the value before it again: 12 is read only where 12 is shown.
    EXPECT_EQ(answered.find("The Byte value  12 is sent") != std::string::npos, shown == "12")
        << "shown: \"" << shown << "\"\n"
        << answered;
}

// What a terminal draws as nothing is in the line, shown as its code: the number read is the
// kernel's line's (a soft hyphen pasted from a web page ends it).
TEST(RenderedScreen, WhatDrawsNothingShowsAsItsCode)
{
    LINUX_ONLY();
    Tmux tmux;
    ASSERT_TRUE(StartAtBytePromptInTmux(tmux, 60, 20, "LC_ALL=C.UTF-8 ")) << tmux.Screen();
    tmux.Literally(
        "1\xc2\xad"
        "65");
    ASSERT_TRUE(tmux.WaitFor(text::BYTE_PROMPT + "1<U+00AD>65")) << tmux.Screen();
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor("The Byte value  1 is sent")) << tmux.Screen();
}

// Ctrl-C and Ctrl-\ at a prompt show as the kernel's line shows them with echoctl, before the
// program ends.
TEST(RenderedScreen, SignalKeysShowAsOnTheKernelsLine)
{
    LINUX_ONLY();
    for (const std::string key : {"C-c", "C-\\\\"}) {
        Tmux tmux;
        ASSERT_TRUE(StartAtBytePromptInTmux(tmux)) << tmux.Screen();
        tmux.Keys("1 2");
        ASSERT_TRUE(tmux.WaitFor(text::BYTE_PROMPT + "12")) << tmux.Screen();
        tmux.Keys(key);
        const std::string shown = key == "C-c" ? "^C" : "^\\";
        ASSERT_TRUE(tmux.WaitFor(text::BYTE_PROMPT + "12" + shown)) << key << "\n" << tmux.Screen();
    }
}

// Characters a terminal may join into one narrower glyph (a family of three people joined by
// zero-width joiners is two columns in tmux, six where it is not joined) are not put in as joined:
// the drawing never moves above the prompt's row, and the menu above it stays as it was.
TEST(RenderedScreen, JoinedCharactersNeverMoveTheDrawingIntoTheMenu)
{
    LINUX_ONLY();
    Tmux tmux;
    // room for the line's rows: nothing scrolls
    ASSERT_TRUE(StartAtBytePromptInTmux(tmux, 40, 30, "LC_ALL=C.UTF-8 ")) << tmux.Screen();
    const std::string before = tmux.Settled();
    const std::string family = "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7";
    tmux.Keys("1");
    tmux.Literally(family + family);
    tmux.Keys("2345 BSpace Left Left 9");
    ASSERT_TRUE(tmux.WaitFor("2934")) << tmux.Screen();
    const std::string screen = tmux.Settled();
    const std::string menuEnd = text::BYTE_PROMPT;
    EXPECT_EQ(screen.substr(0, screen.rfind(menuEnd)), before.substr(0, before.rfind(menuEnd))) << screen;
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor("The Byte value  1 is sent")) << tmux.Screen();
}

// A line longer than the screen scrolls its start away: Home puts the cursor on the line's first
// character still on the screen, at the screen's top, and what is typed there goes in there.
TEST(RenderedScreen, HomeInALineTallerThanTheScreenStaysOnTheLine)
{
    LINUX_ONLY();
    Tmux tmux;
    ASSERT_TRUE(StartAtBytePromptInTmux(tmux, 40, 12)) << tmux.Screen();
    tmux.Literally(std::string(599, '0') + "9");
    ASSERT_TRUE(tmux.WaitFor("09\n")) << tmux.Screen();  // drawn to its end
    tmux.Keys("Home");
    ASSERT_TRUE(tmux.WaitForCursor(0, 0)) << tmux.Screen();
    tmux.Keys("7");
    ASSERT_TRUE(tmux.WaitFor("7")) << tmux.Screen();
    const std::string screen = tmux.Settled();
    EXPECT_EQ(screen.substr(0, screen.find('\n')), "7" + std::string(39, '0')) << screen;
    tmux.Keys("End C-u 4 Enter");
    ASSERT_TRUE(tmux.WaitFor("The Byte value  4 is sent")) << tmux.Screen();
}

// DISABLED: a fault of the editor today. Home and a key that come in one read (typed fast, or
// pasted) in a line taller than the screen: Home takes the cursor to the line's first character,
// scrolled away above the screen, and the key goes in there, unseen; typed apart, it goes in before
// the first character shown, as the screen has it. The cursor is kept on the screen only when a
// drawing is made, and keys read together are drawn once, after all of them.
TEST(RenderedScreen, DISABLED_HomeAndAKeyTogetherInALineTallerThanTheScreenStayOnIt)
{
    LINUX_ONLY();
    Terminal terminal;
    const winsize small = {12, 40, 0, 0};
    ASSERT_EQ(ioctl(terminal.master, TIOCSWINSZ, &small), 0);
    AtBytePromptWithKeysDrawn(terminal, "1" + std::string(599, ' '));
    terminal.Type(HOME + "7\rq\rq\r");
    EXPECT_EQ(terminal.Wait(), 0);
    // 7 goes in among the blanks still on the screen, after the 1 that has scrolled away.
    EXPECT_EQ(ValuesSent(terminal.screen), std::vector<int>{1}) << terminal.screen;
}

// The row the cursor stands on, in a screen tmux shows.
std::string RowAt(const std::string &screen, long row)
{
    size_t start = 0;
    for (long i = 0; i < row && start != std::string::npos; ++i) start = screen.find('\n', start) + 1;
    return screen.substr(start, screen.find('\n', start) - start);
}

// A control character quoted into the line shows in its caret form, the cursor after it.
TEST(RenderedScreen, AQuotedControlCharacterShowsInCaretForm)
{
    LINUX_ONLY();
    Tmux tmux;
    ASSERT_TRUE(StartAtBytePromptInTmux(tmux)) << tmux.Screen();
    tmux.Keys("1 C-v BSpace 2");
    ASSERT_TRUE(tmux.WaitFor(text::BYTE_PROMPT + "1^?2")) << tmux.Screen();
    const std::string screen = tmux.Settled();
    const auto [column, row] = tmux.Cursor();
    EXPECT_EQ(RowAt(screen, row), text::BYTE_PROMPT.substr(31 - 31 % 40) + "1^?2") << screen;
    EXPECT_EQ(column, static_cast<long>(text::BYTE_PROMPT.size() + 4)) << screen;
}

// Enter in the middle of a wrapped line leaves both of its rows on the screen, and the next line
// starts below them.
TEST(RenderedScreen, EnterMidLineLeavesTheWholeLineShown)
{
    LINUX_ONLY();
    Tmux tmux;
    ASSERT_TRUE(StartAtBytePromptInTmux(tmux)) << tmux.Screen();
    tmux.Keys("000000000000012 Home Enter");
    ASSERT_TRUE(tmux.WaitFor("The Byte value  12 is sent")) << tmux.Screen();
    const std::string screen = tmux.Settled();
    EXPECT_NE(screen.find(text::BYTE_PROMPT + "000000000\n000012\nThe Byte value  12 is sent"),
              std::string::npos)
        << screen;
}

// A wrapped line, Ctrl-Z and fg: the line is drawn again below the shell's rows, none of which
// it overwrites.
TEST(RenderedScreen, FgDrawsAWrappedLineBelowTheShellsRows)
{
    LINUX_ONLY();
    Tmux tmux;
    ASSERT_TRUE(StartAtBytePromptInTmux(tmux)) << tmux.Screen();
    tmux.Keys("123456789012345");
    ASSERT_TRUE(tmux.WaitFor("012345")) << tmux.Screen();
    tmux.Keys("C-z");
    ASSERT_TRUE(tmux.WaitFor("Stopped")) << tmux.Screen();
    tmux.Keys("fg Enter");
    ASSERT_TRUE(tmux.WaitFor(text::BYTE_PROMPT + "123456789\n012345", "fg\n")) << tmux.Screen();
    const std::string screen = tmux.Settled();
    EXPECT_NE(screen.find("Stopped"), std::string::npos) << screen;
    // bash writes the job's command after fg, over as many rows as its path takes: the line stands
    // on the row after them, all of which stay whole
    const size_t fg = screen.find("fg\n");
    const size_t redrawn = screen.find(text::BYTE_PROMPT + "123456789\n012345", fg);
    ASSERT_NE(redrawn, std::string::npos) << screen;
    std::string command = screen.substr(fg + 3, redrawn - fg - 3);
    command.erase(std::remove(command.begin(), command.end(), '\n'), command.end());
    EXPECT_EQ(command.substr(command.size() - strlen("velmor-gpio-demo")), "velmor-gpio-demo") << screen;
    tmux.Keys("C-u q Enter q Enter");
    EXPECT_TRUE(tmux.WaitFor("completed.")) << tmux.Screen();
}

// With the extended keys off, Ctrl-W is a character of the line, as on the kernel's line.
TEST(TheTerminalsKeys, WordEraseIsACharacterWithoutIexten)
{
    LINUX_ONLY();
    Terminal terminal;
    termios settings = terminal.Settings();
    settings.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);
    ASSERT_EQ(tcsetattr(terminal.slave, TCSANOW, &settings), 0);
    terminal.Start(OnFakeBoard(""));
    EXPECT_EQ(WriteBytes(terminal, {"8\x17"
                                    "9"}),
              std::vector<int>{8})
        << terminal.screen;
}

// On the kernel's line with TIOCSTI refused, a Tab that ended a run shows at the menu's prompt as
// the terminal echoes a tab, blanks to its stop, not in caret form.
TEST(HandedOverUnfinished, ATabHeldFromARunShowsAsATab)
{
    LINUX_ONLY();
    Tmux tmux;
    ASSERT_TRUE(tmux.StartShell(60));
    // 16 reads of half a second: the Tab comes during the run
    tmux.Literally(CommandOf(DemoOnFakeBoard("read_delay_ms=500", "velmor-gpio-demo-no-tiocsti", "dumb")));
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor("q) Quit Program"));
    tmux.Keys("7 Enter 1 Enter 0 Enter");
    ASSERT_TRUE(tmux.WaitFor("Main menu:")) << tmux.Screen();
    tmux.Keys("Tab");
    ASSERT_TRUE(tmux.WaitFor("Values written")) << tmux.Screen();
    ASSERT_TRUE(tmux.WaitFor("q) Quit Program", "Values written")) << tmux.Screen();
    const std::string screen = tmux.Settled();
    EXPECT_EQ(screen.find("^I"), std::string::npos) << screen;
    const auto [column, row] = tmux.Cursor();
    EXPECT_EQ(column, 8) << screen;
    tmux.Keys("Enter q Enter");  // the tab is the line's start: no menu choice
    EXPECT_TRUE(tmux.WaitFor("completed.")) << tmux.Screen();
}

// With standard output piped to a reader slower than the terminal's echo, a key that ended a run
// shows once, where it was typed, never again above the summary the pipe brings later; it is still
// the menu's line.
TEST(HandedOverUnfinished, AKeyOfARunWithOutputPipedShowsOnce)
{
    LINUX_ONLY();
    Tmux tmux;
    ASSERT_TRUE(tmux.StartShell(80, 40));
    tmux.Literally(DemoCommand("", " | (sleep 1; cat)", "read_delay_ms=150"));
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor("q) Quit Program"));
    tmux.Keys("7 Enter");
    ASSERT_TRUE(tmux.WaitFor("1-Disable")) << tmux.Screen();
    tmux.Keys("1 Enter");
    ASSERT_TRUE(tmux.WaitFor("Main menu:")) << tmux.Screen();
    tmux.Keys("0 Enter");
    ASSERT_TRUE(tmux.WaitFor(LAYOUT_ASKED + "0\n")) << tmux.Screen();
    tmux.Keys("5");
    ASSERT_TRUE(tmux.WaitFor("q) Quit Program", "Values written")) << tmux.Screen();
    const std::string screen = tmux.Settled();
    const size_t run = screen.find(LAYOUT_ASKED + "0\n") + LAYOUT_ASKED.size() + 2;
    EXPECT_EQ(screen.substr(run, screen.find("Values written") - run), "5\n") << screen;
    tmux.Keys("Enter");  // the 5 held is the menu's choice
    EXPECT_TRUE(tmux.WaitFor(text::BYTE_PROMPT, "q) Quit Program")) << tmux.Screen();
    tmux.Keys("q Enter q Enter");
    EXPECT_TRUE(tmux.WaitFor("completed.")) << tmux.Screen();
}

// A line end inside one write starts a new row for the editor's prompt: after choice 4's table,
// a redraw at the menu's prompt draws only the prompt's row.
TEST(RenderedScreen, ARedrawAfterATableDrawsOnlyThePromptsRow)
{
    LINUX_ONLY();
    Tmux tmux;
    ASSERT_TRUE(tmux.StartShell(80));
    tmux.Literally(DemoCommand());
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor("q) Quit Program"));
    tmux.Keys("4 Enter");
    ASSERT_TRUE(tmux.WaitFor("q) Quit Program", "Value")) << tmux.Screen();
    tmux.Keys("12 Left");
    const std::string screen = tmux.Settled();
    const auto [column, row] = tmux.Cursor();
    EXPECT_EQ(RowAt(screen, row), "12") << screen;
    EXPECT_EQ(column, 1) << screen;
    tmux.Keys("C-u q Enter");
    EXPECT_TRUE(tmux.WaitFor("completed.")) << tmux.Screen();
}

// A line longer than the screen is wide wraps, and erased again leaves the prompt whole.
TEST(RenderedScreen, ALongLineErasedLeavesThePromptWhole)
{
    LINUX_ONLY();
    Tmux tmux;
    ASSERT_TRUE(StartAtBytePromptInTmux(tmux)) << tmux.Screen();
    tmux.Keys(std::string(70, '1'));
    ASSERT_TRUE(tmux.WaitFor(std::string(30, '1'))) << tmux.Screen();
    for (int i = 0; i < 70; ++i) tmux.Keys("BSpace");
    tmux.Keys("7");
    ASSERT_TRUE(tmux.WaitFor(text::BYTE_PROMPT + "7\n")) << tmux.Screen();
    const std::string screen = tmux.Screen();
    const size_t line = screen.rfind('\n', screen.find(text::BYTE_PROMPT + "7\n")) + 1;
    EXPECT_EQ(screen.substr(line, text::BYTE_PROMPT.size() + 2), text::BYTE_PROMPT + "7\n") << screen;
    EXPECT_EQ(screen.find('1', line), std::string::npos) << screen;
    tmux.Keys("Enter");
    EXPECT_TRUE(tmux.WaitFor("The Byte value  7 is sent")) << tmux.Screen();
}

// Characters typed at the start of a line that wraps push the rest along every row it takes: the
// row below is drawn whole, not blanked (an insertion in place once lost it). Found by the
// terminal fuzz target's screen check.
TEST(RenderedScreen, TypingAtTheStartOfAWrappedLineKeepsItsRows)
{
    LINUX_ONLY();
    Tmux tmux;
    ASSERT_TRUE(StartAtBytePromptInTmux(tmux)) << tmux.Screen();
    const std::string typed = "222222622222222222222222222222222222222222222222222222";
    tmux.Literally(typed);
    ASSERT_TRUE(tmux.WaitFor(typed.substr(typed.size() - 5) + "\n")) << tmux.Screen();
    tmux.Keys("C-a");
    tmux.Literally("03");
    // The prompt takes 31 of the 40 columns: the line is drawn over three rows.
    const std::string line = "03" + typed;
    const std::string rows =
        text::BYTE_PROMPT + line.substr(0, 9) + "\n" + line.substr(9, 40) + "\n" + line.substr(49) + "\n";
    EXPECT_TRUE(tmux.WaitFor(rows)) << tmux.Screen();
    tmux.Keys("C-a Delete Delete");
    const std::string back = text::BYTE_PROMPT + typed.substr(0, 9) + "\n" + typed.substr(9, 40) + "\n";
    EXPECT_TRUE(tmux.WaitFor(back)) << tmux.Screen();
    tmux.Keys("Enter");
    EXPECT_TRUE(tmux.WaitFor("The Byte value  255 is sent")) << tmux.Screen();
}

// A resize in the middle of a line that wraps: the editor takes the new width, so erasing the line
// again leaves the prompt whole, and editing goes on.
TEST(RenderedScreen, AResizeTakesTheNewWidth)
{
    LINUX_ONLY();
    Tmux tmux;
    ASSERT_TRUE(StartAtBytePromptInTmux(tmux)) << tmux.Screen();
    tmux.Keys(std::string(20, '1'));  // the prompt and the line take 51 of 40 columns
    ASSERT_TRUE(tmux.WaitFor(text::BYTE_PROMPT + std::string(9, '1') + "\n" + std::string(11, '1')))
        << tmux.Screen();
    tmux.Run("resize-window -t " + tmux.session + " -x 80 -y 20");
    ASSERT_TRUE(tmux.WaitFor(text::BYTE_PROMPT + std::string(20, '1') + "\n")) << tmux.Screen();
    for (int i = 0; i < 20; ++i) tmux.Keys("BSpace");
    tmux.Keys("7");
    ASSERT_TRUE(tmux.WaitFor(text::BYTE_PROMPT + "7\n")) << tmux.Screen();
    const std::string screen = tmux.Screen();
    EXPECT_EQ(screen.find('1', screen.find(text::BYTE_PROMPT + "7\n")), std::string::npos) << screen;
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor("The Byte value  7 is sent")) << tmux.Screen();
    // Nothing of the old drawing stands on the rows written after it.
    const std::string after = tmux.Screen();
    const size_t result = after.rfind("The Byte value  7 is sent");
    EXPECT_EQ(after.substr(result, after.find('\n', result) - result), "The Byte value  7 is sent to GPIO")
        << after;
    EXPECT_EQ(after.find('1', result), std::string::npos) << after;
}

class ResizeWhileStopped : public testing::TestWithParam<std::pair<int, int>> {};

// A resize while the program is stopped: fg draws the prompt and the line at the width then, and
// an edit at the line's start is drawn and read as it stands.
TEST_P(ResizeWhileStopped, FgDrawsTheLineAtTheWidthThen)
{
    LINUX_ONLY();
    const auto [before, after] = GetParam();
    Tmux tmux;
    ASSERT_TRUE(tmux.StartShell(before));
    tmux.Literally(DemoCommand());
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor("q) Quit Program")) << tmux.Screen();
    tmux.Keys("5 Enter");
    ASSERT_TRUE(tmux.WaitFor(text::BYTE_PROMPT)) << tmux.Screen();
    const std::string typed = "12 abcdefghijklmnopqrstuvwxyz0123456789ABCDEF";
    tmux.Literally(typed);
    ASSERT_TRUE(tmux.WaitFor("ABCDEF\n")) << tmux.Screen();
    tmux.Keys("C-z");
    ASSERT_TRUE(tmux.WaitFor("Stopped")) << tmux.Screen();
    tmux.Run("resize-window -t " + tmux.session + " -x " + std::to_string(after) + " -y 20");
    tmux.Keys("fg Enter");
    ASSERT_TRUE(tmux.WaitFor("ABCDEF\n", "fg\n")) << tmux.Screen();
    tmux.Keys("Home 3");
    // The prompt takes 31 columns: the line's first row holds what is left of the width.
    const std::string line = "3" + typed;
    const size_t first = static_cast<size_t>(after) - text::BYTE_PROMPT.size();
    const std::string rows = text::BYTE_PROMPT + line.substr(0, first) + "\n" +
                             (line.size() > first ? line.substr(first) + "\n" : "");
    EXPECT_TRUE(tmux.WaitFor(rows, "fg\n")) << tmux.Screen();
    const std::string screen = tmux.Screen();
    EXPECT_EQ(Occurrences(screen.substr(screen.find("fg\n")), text::BYTE_PROMPT), 1u) << screen;
    tmux.Keys("Enter");
    EXPECT_TRUE(tmux.WaitFor("The Byte value  56 is sent")) << tmux.Screen();  // 312
}

INSTANTIATE_TEST_SUITE_P(Widths, ResizeWhileStopped, testing::Values(std::pair{80, 40}, std::pair{40, 80}),
                         [](const testing::TestParamInfo<std::pair<int, int>> &info) {
                             return "From" + std::to_string(info.param.first) + "To" +
                                    std::to_string(info.param.second);
                         });

// Waits until the shell's job is stopped.
bool JobStopped(const Tmux &tmux)
{
    for (int tries = 0; tries < 4000; ++tries) {
        const pid_t job = tmux.JobOfShell();
        if (job > 0 && StateOf(job) == 'T') return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// After Ctrl-Z and bg, the program draws nothing over the shell: it stops when it would read, and
// fg draws the line again.
TEST(RenderedScreen, BgDrawsNothingOverTheShell)
{
    LINUX_ONLY();
    Tmux tmux;
    ASSERT_TRUE(StopAtBytePromptWith12(tmux)) << tmux.Screen();
    tmux.Keys("bg Enter");
    // The shell says it continued the job (the job ran from then on), then it stops again at its
    // read from the background; all it wrote is drawn.
    ASSERT_TRUE(tmux.WaitFor("&", "bg\n", true)) << tmux.Screen();
    ASSERT_TRUE(JobStopped(tmux)) << tmux.Screen();
    tmux.Settled();
    tmux.Literally("echo typed-for-the-shell");
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor("\ntyped-for-the-shell")) << tmux.Screen();
    const std::string screen = tmux.Screen();
    const size_t bg = screen.find("bg\n");
    EXPECT_TRUE(bg != std::string::npos && screen.find(text::BYTE_PROMPT, bg) == std::string::npos) << screen;
    tmux.Keys("fg Enter");
    ASSERT_TRUE(tmux.WaitFor(text::BYTE_PROMPT + "12", "fg\n")) << tmux.Screen();
    tmux.Keys("3 Enter q Enter q Enter");
    EXPECT_TRUE(tmux.WaitFor("The Byte value  123 is sent")) << tmux.Screen();
}

// Started in the background with &, then brought to the foreground: the first line is edited too.
TEST(RenderedScreen, StartedInTheBackgroundTheFirstLineIsEdited)
{
    LINUX_ONLY();
    Tmux tmux;
    ASSERT_TRUE(tmux.StartShell(80));
    tmux.Literally(DemoCommand("", " &"));
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor("q) Quit Program")) << tmux.Screen();
    ASSERT_TRUE(JobStopped(tmux)) << tmux.Screen();  // stopped by its first read
    tmux.Keys("fg Enter");
    ASSERT_TRUE(tmux.WaitFor("fg")) << tmux.Screen();
    ASSERT_TRUE(tmux.WaitForEditorInForeground()) << tmux.Screen();
    tmux.Keys("9 Left Delete 5 Enter");  // 5 when edited; 9 and characters on the kernel's line
    EXPECT_TRUE(tmux.WaitFor(text::BYTE_PROMPT)) << tmux.Screen();
    tmux.Keys("q Enter q Enter");
    EXPECT_TRUE(tmux.WaitFor("completed.")) << tmux.Screen();
}

// A read from the background that cannot stop the program (SIGTTIN ignored) is the end of the
// input: it ends as quit does.
TEST(RenderedScreen, ABackgroundReadThatCannotStopEndsTheInput)
{
    LINUX_ONLY();
    Tmux tmux;
    ASSERT_TRUE(tmux.StartShell(80));
    tmux.Literally("(trap \"\" TTIN; " + DemoCommand("exec ") + ") & wait $!; echo status=$?");
    tmux.Keys("Enter");
    EXPECT_TRUE(tmux.WaitFor("completed.")) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor("status=0")) << tmux.Screen();
}

// Ctrl-Z in the middle of a line, then fg: the prompt and the line are drawn again and editing
// goes on.
TEST(RenderedScreen, CtrlZThenFgDrawsTheLineAgain)
{
    LINUX_ONLY();
    Tmux tmux;
    ASSERT_TRUE(StopAtBytePromptWith12(tmux)) << tmux.Screen();
    tmux.Keys("fg Enter");
    ASSERT_TRUE(tmux.WaitFor(text::BYTE_PROMPT + "12", "fg\n")) << tmux.Screen();
    // Drawn on the row after the shell's: no blank row stands between them.
    const std::string screen = tmux.Screen();
    const size_t redrawn = screen.find(text::BYTE_PROMPT + "12", screen.find("fg\n"));
    ASSERT_GT(redrawn, 1u);
    EXPECT_NE(screen[redrawn - 2], '\n') << screen;
    tmux.Keys("Left 3 Enter");  // the editor's settings are back: Left moves
    ASSERT_TRUE(tmux.WaitFor("The Byte value  132 is sent")) << tmux.Screen();
    tmux.Keys("q Enter q Enter");
    ASSERT_TRUE(tmux.WaitFor("completed.")) << tmux.Screen();
    tmux.Keys("-l 'echo status=$?'");  // the shell forgot the rest of the stopped command line
    tmux.Keys("Enter");
    EXPECT_TRUE(tmux.WaitFor("status=0")) << tmux.Screen();
}

// Ctrl-Z in the middle of a line gives the shell the terminal as it was before the program
// started, seen by a job-control parent that, unlike bash, does not put its own settings back;
// fg then draws the line again, however the stop fell between the editor's reads.
TEST(Signals, CtrlZMidLineGivesTheShellTheTerminalAsItWas)
{
    LINUX_ONLY();
    Terminal terminal;
    int stopped[2];
    int resume[2];
    ASSERT_EQ(pipe(stopped), 0);
    ASSERT_EQ(pipe(resume), 0);
    terminal.StartUnderShell(OnFakeBoard(""), [&](pid_t job, const termios &before) {
        const char seen = SameSettings(before, terminal.Settings()) ? 's' : 'd';
        char go = 0;
        if (write(stopped[1], &seen, 1) != 1 || read(resume[0], &go, 1) != 1) return 91;
        tcsetpgrp(terminal.slave, job);  // fg
        kill(-job, SIGCONT);
        int status = 0;
        if (waitpid(job, &status, 0) != job) return 92;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 93;
    });
    close(stopped[1]);
    close(resume[0]);
    ASSERT_TRUE(terminal.WaitFor("q) Quit Program"));
    terminal.Type("5\r");
    ASSERT_TRUE(terminal.WaitFor(text::BYTE_PROMPT));
    WaitForEditor(terminal);
    terminal.Type("12");
    ASSERT_TRUE(terminal.WaitFor("12", terminal.screen.find(text::BYTE_PROMPT)));
    terminal.Type("\x1a");  // Ctrl-Z
    char seen = 0;
    ASSERT_EQ(read(stopped[0], &seen, 1), 1);
    EXPECT_EQ(seen, 's') << "the shell got the editor's settings";
    const size_t resumedAt = terminal.screen.size();
    ASSERT_EQ(write(resume[1], "g", 1), 1);
    ASSERT_TRUE(terminal.WaitFor(text::BYTE_PROMPT + "12", resumedAt)) << terminal.screen.substr(resumedAt);
    terminal.Type("3\r");
    ASSERT_TRUE(terminal.WaitFor("The Byte value  123 is sent", resumedAt))
        << terminal.screen.substr(resumedAt);
    terminal.Type("q\rq\r");
    const int status = terminal.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(stopped[0]);
    close(resume[1]);
}

}  // namespace

// Echo turned off while the program is stopped ends the editor's hold at fg: the line typed so
// far goes on in the kernel's line, which reads unechoed as the user asked, and the user's
// settings stand, as at the end.
TEST(Signals, EchoTurnedOffWhileStoppedHandsTheLineToTheKernel)
{
    LINUX_ONLY();
    Terminal terminal;
    int said = -1;
    StartUnderShellThatChangesSettings(terminal, &said, [](termios settings) {
        settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        return settings;
    });
    ASSERT_TRUE(terminal.WaitFor("q) Quit Program"));
    terminal.Type("5\r");
    ASSERT_TRUE(terminal.WaitFor(text::BYTE_PROMPT));
    WaitForEditor(terminal);
    terminal.Type("12");
    ASSERT_TRUE(terminal.WaitFor("12", terminal.screen.find(text::BYTE_PROMPT)));
    StopForTheChange(terminal, said);
    for (int tries = 0; tries < 200 && (terminal.Settings().c_lflag & ICANON) == 0; ++tries)
        terminal.Drain(10ms);
    terminal.Drain(200ms);
    EXPECT_EQ(terminal.Settings().c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON))
        << "not the user's";
    const size_t resumedAt = terminal.screen.size();
    terminal.Type("3\r");
    ASSERT_TRUE(terminal.WaitFor("The Byte value  123 is sent", resumedAt))
        << terminal.screen.substr(resumedAt);
    EXPECT_EQ(terminal.screen.find("3\r\n", resumedAt), std::string::npos) << "echoed";
    terminal.Type("q\rq\r");
    const int status = terminal.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(terminal.Settings().c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON));
}
