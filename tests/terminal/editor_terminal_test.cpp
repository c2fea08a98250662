// The line editor holds the terminal for the whole dialogue: the user's settings come back exactly
// at every end and stop, keys typed during a run wait unechoed for the next prompt, a stop that
// cannot happen leaves the line editable, and the terminal's characters are read as its locale
// has them.
#include "platform/linux/terminal/core/key_reader.h"
#include "platform/linux/terminal/core/line_edit.h"
#include "tests/support/program_under_test.h"
#include "tests/terminal/editor_session.h"
#include "tests/terminal/terminal.h"
#include "tests/transcript/dialogue.h"
#include "tests/transcript/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace editor_session;

#define LINUX_ONLY() \
    if (UnderWine()) GTEST_SKIP() << "a Linux terminal's line editor"

const tcflag_t EDITOR_CLEARS = ICANON | ECHO | IEXTEN;

// At choice 5's prompt, with the editor reading.
void AtBytePrompt(Terminal &terminal, bool edited = true)
{
    ASSERT_TRUE(terminal.WaitFor("q) Quit Program"));
    terminal.Type("5\r");
    ASSERT_TRUE(terminal.WaitFor(text::BYTE_PROMPT));
    if (edited) WaitForEditor(terminal);
}

// The same, the terminal's character set UTF-8 whatever the machine's locale.
void AtBytePromptInUtf8(Terminal &terminal)
{
    TerminalStart start = OnFakeBoard("");
    start.environment.push_back("LC_ALL=C.UTF-8");
    terminal.Start(start);
    AtBytePrompt(terminal);
}

// Types the rest of the line, leaves, and returns the values sent.
std::vector<int> FinishAndLeave(Terminal &terminal, const std::string &keys)
{
    terminal.Type(keys + "\rq\rq\r");
    EXPECT_EQ(terminal.Wait(), 0);
    return ValuesSent(terminal.screen);
}

// A verbose loopback run on a slowed board, started from the menu: its first line has shown.
void StartSlowRun(Terminal &terminal, bool edited = true)
{
    StartLoopbackRun(terminal, "0", edited);
    ASSERT_TRUE(terminal.WaitFor("Output: 0x"));
}

// Types keys and waits until the editor has drawn them: keys still waiting in the terminal when a
// signal key comes are thrown away by the kernel.
void TypeShown(Terminal &terminal, const std::string &keys)
{
    const size_t from = terminal.screen.size();
    terminal.Type(keys);
    ASSERT_TRUE(terminal.WaitFor(keys, from));
}

struct UserSettings {
    const char *name;
    std::string type;
};

void PrintTo(const UserSettings &u, std::ostream *os) { *os << u.name; }

class TheUsersSettings : public testing::TestWithParam<UserSettings> {};

// Keys the user took away (lnext, discard, werase, rprnt) stay away, with the editor and where a
// terminal type is given up on; while the editor holds the terminal, only canonical mode, echo
// and the extended keys are off.
TEST_P(TheUsersSettings, AreTheSameAfterwardsAndKeptWhileHeld)
{
    LINUX_ONLY();
    Terminal terminal;
    termios user = terminal.Settings();
    for (const int slot : {VLNEXT, VDISCARD, VWERASE, VREPRINT}) user.c_cc[slot] = _POSIX_VDISABLE;
    ASSERT_EQ(tcsetattr(terminal.slave, TCSANOW, &user), 0);
    const termios before = terminal.Settings();
    terminal.Start(DemoOnFakeBoard("read_delay_ms=50", EDITOR, GetParam().type));
    StartSlowRun(terminal, GetParam().type == "xterm");
    terminal.Drain(100ms);
    const termios held = terminal.Settings();
    if (GetParam().type == "xterm") {
        termios expected = before;
        expected.c_lflag &= ~EDITOR_CLEARS;
        EXPECT_EQ(held.c_lflag, expected.c_lflag);
        EXPECT_EQ(held.c_iflag, before.c_iflag);
        EXPECT_EQ(held.c_oflag, before.c_oflag);
        for (const int slot : {VINTR, VQUIT, VSUSP, VSTART, VSTOP, VLNEXT, VWERASE})
            EXPECT_EQ(held.c_cc[slot], before.c_cc[slot]) << slot;
    }
    terminal.Type("x");
    ASSERT_TRUE(terminal.WaitFor("Values written"));
    terminal.Type("\x15q\r");
    EXPECT_EQ(terminal.Wait(), 0);
    EXPECT_TRUE(SameSettings(before, terminal.Settings()));
}

INSTANTIATE_TEST_SUITE_P(Types, TheUsersSettings,
                         testing::Values(UserSettings{"Editor", "xterm"},
                                         UserSettings{"UnknownType", "no-such-terminal"}),
                         NameOf<UserSettings>);

// While a line is edited the terminal has the user's settings but for canonical mode, echo and the
// extended keys: with signals off, Ctrl-C and Ctrl-\ are characters of the line, as on the
// kernel's line (12^C^\ is 12), and flow control and the stop key stay too.
TEST(TheUsersSettings, AreKeptWhileALineIsEdited)
{
    LINUX_ONLY();
    Terminal terminal;
    termios user = terminal.Settings();
    user.c_lflag &= ~static_cast<tcflag_t>(ISIG | ECHOCTL);
    user.c_lflag |= NOFLSH | TOSTOP;
    user.c_iflag &= ~static_cast<tcflag_t>(IXON);
    user.c_iflag |= IXANY;
    user.c_cc[VSUSP] = '\x18';
    user.c_cc[VEOL] = '\x19';
    user.c_cc[VDISCARD] = _POSIX_VDISABLE;
    ASSERT_EQ(tcsetattr(terminal.slave, TCSANOW, &user), 0);
    const termios before = terminal.Settings();
    terminal.Start(OnFakeBoard(""));
    AtBytePrompt(terminal);
    terminal.Drain(100ms);
    termios expected = before;
    expected.c_lflag &= ~EDITOR_CLEARS;
    expected.c_cc[VMIN] = 1;
    expected.c_cc[VTIME] = 0;
    EXPECT_TRUE(SameSettings(terminal.Settings(), expected));
    EXPECT_EQ(terminal.Settings().c_lflag, expected.c_lflag);
    EXPECT_EQ(terminal.Settings().c_iflag, expected.c_iflag);
    terminal.Type("12\x03\x1c");
    terminal.Drain(100ms);
    EXPECT_EQ(FinishAndLeave(terminal, ""), std::vector<int>{12});
    EXPECT_TRUE(SameSettings(before, terminal.Settings()));
}

struct MovedKey {
    const char *name;
    int slot;
    cc_t key;
    std::string keys;
    std::vector<int> sent;
    bool edited = true;      // with the editor; else on the kernel's line (TERM=dumb)
    tcflag_t localOff = 0;   // local settings turned off as well (stty -iexten)
    std::string shown = "";  // on the screen, where given
};

void PrintTo(const MovedKey &m, std::ostream *os) { *os << m.name; }

class SttyKeys : public testing::TestWithParam<MovedKey> {};

// The terminal's keys as stty set them before the start: a word-erase key moved elsewhere erases a
// word there, and with the quoting key undefined Ctrl-V still quotes nothing (Ctrl-V Ctrl-A moves to
// the line's start). stty eol and eol2 end an answer, as on the kernel's line: 12, the key, 3 and
// Enter are 12 and then 3, with the editor (before its own use of the byte) and on the kernel's line.
TEST_P(SttyKeys, KeepTheirMeaning)
{
    LINUX_ONLY();
    Terminal terminal;
    termios user = terminal.Settings();
    user.c_cc[GetParam().slot] = GetParam().key;
    user.c_lflag &= ~GetParam().localOff;
    ASSERT_EQ(tcsetattr(terminal.slave, TCSANOW, &user), 0);
    TerminalStart start = OnFakeBoard("");
    if (!GetParam().edited) start.environment.push_back("TERM=dumb");
    terminal.Start(start);
    AtBytePrompt(terminal, GetParam().edited);
    EXPECT_EQ(FinishAndLeave(terminal, GetParam().keys), GetParam().sent) << terminal.screen;
    if (!GetParam().shown.empty()) {
        EXPECT_NE(terminal.screen.find(GetParam().shown), std::string::npos) << terminal.screen;
    }
}

std::string EndedBy(char key) { return std::string("12") + key + "3"; }

// The key that ended the line stays shown where it was typed, and the answer follows it on its row.
const std::string ENDED_12 = "The Byte value  12 is sent";

INSTANTIATE_TEST_SUITE_P(
    Moved, SttyKeys,
    testing::Values(
        // Ctrl-B, the editor's own key for a character back
        MovedKey{"AMovedWordEraseKeyErasesAWord",
                 VWERASE,
                 '\x02',
                 "12\x02"
                 "9",
                 {9}},
        // with Backspace as Ctrl-H, Esc and DEL at once are Alt-Backspace: the
        // line cleared
        MovedKey{"EscAndDelAtOnceClearTheLine",
                 VERASE,
                 '\x08',
                 "12\x1b\x7f"
                 "7",
                 {7}},
        MovedKey{"NoQuotingKeyQuotesNothing",
                 VLNEXT,
                 _POSIX_VDISABLE,
                 "23\x16\x01"
                 "1",
                 {123}},
        MovedKey{"EolAsHome",
                 VEOL,
                 '\x01',
                 EndedBy('\x01'),
                 {12, 3},
                 true,
                 0,
                 text::BYTE_PROMPT + "12^A" + ENDED_12},
        // the line with its eol is the history's
        MovedKey{"EolKeptInTheHistory", VEOL, '\x01', "12\x01" + UP + "3", {12, 12}},
        // at the longest line the kernel's holds, the eol still goes in
        MovedKey{"EolAtTheLongestLine",
                 VEOL,
                 '\x01',
                 std::string(LINE_BYTES - 3, '0') + EndedBy('\x01'),
                 {12, 3},
                 true,
                 0,
                 "0012^A" + ENDED_12},
        MovedKey{"EolWithoutIexten", VEOL, '\x01', EndedBy('\x01'), {12, 3}, true, IEXTEN},
        // the first byte past ASCII, shown as its code
        MovedKey{"EolPastAscii",
                 VEOL,
                 0x80,
                 EndedBy('\x80'),
                 {12, 3},
                 true,
                 0,
                 text::BYTE_PROMPT + "12<80>" + ENDED_12},
        // eol2 is no line end without iexten: Ctrl-D after it hands the keys over
        MovedKey{"Eol2OffWithoutIexten",
                 VEOL2,
                 '\x02',
                 "12\x02\x04"
                 "3\r7",
                 {12, 7},
                 true,
                 IEXTEN},
        MovedKey{"Eol2OffWithoutIextenOnTheKernelsLine",
                 VEOL2,
                 '\x02',
                 "12\x02\x04"
                 "3\r7",
                 {12, 7},
                 false,
                 IEXTEN},
        MovedKey{"Eol2AsEnd", VEOL2, '\x05', EndedBy('\x05'), {12, 3}},
        MovedKey{"EolAsKillToTheEnd", VEOL, '\x0b', EndedBy('\x0b'), {12, 3}},
        MovedKey{"EolAsBackspace", VEOL, '\x08', EndedBy('\x08'), {12, 3}},
        MovedKey{"Eol2AsEsc", VEOL2, '\x1b', EndedBy('\x1b'), {12, 3}},
        MovedKey{"EolOnTheKernelsLine", VEOL, '\x01', EndedBy('\x01'), {12, 3}, false},
        MovedKey{"Eol2OnTheKernelsLine", VEOL2, '\x05', EndedBy('\x05'), {12, 3}, false}),
    NameOf<MovedKey>);

// Keys typed during a run wait unechoed, and the editor draws them at the next prompt: a Ctrl-D
// after them ends the run but not the input, and they are erased there like anything typed.
TEST(KeysDuringARun, WaitUnechoedAndStartTheNextLine)
{
    LINUX_ONLY();
    Terminal terminal;
    terminal.Start(OnFakeBoard("read_delay_ms=50"));
    StartSlowRun(terminal);
    const size_t runFrom = terminal.screen.size();
    terminal.Type("ab\x04");
    const std::string menu = OnScreen(text::MENU);
    ASSERT_TRUE(terminal.WaitFor(menu, runFrom));
    const size_t menuEnd = terminal.screen.find(menu, runFrom) + menu.size();
    ASSERT_TRUE(terminal.WaitFor("ab", menuEnd)) << terminal.screen.substr(runFrom);
    EXPECT_EQ(terminal.screen.substr(runFrom, menuEnd - runFrom).find("ab"), std::string::npos)
        << "echoed during the run";
    terminal.Type(
        "\x7f\x7f"
        "3\r");
    ASSERT_TRUE(terminal.WaitFor("Byte value received from GPIO", menuEnd))
        << terminal.screen.substr(menuEnd);
    EXPECT_EQ(terminal.screen.find(text::INVALID_OPTION, menuEnd), std::string::npos);
    terminal.Type("q\r");
    EXPECT_EQ(terminal.Wait(), 0);
}

// Esc, the natural "any key", ends a run and takes nothing typed after it.
TEST(KeysDuringARun, EscEndsTheRunAndTakesNoKey)
{
    LINUX_ONLY();
    Terminal terminal;
    terminal.Start(OnFakeBoard("read_delay_ms=50"));
    StartSlowRun(terminal);
    terminal.Type("\x1b");
    ASSERT_TRUE(terminal.WaitFor("Values written"));
    terminal.Drain(200ms);
    terminal.Type("3\rq\r");
    EXPECT_EQ(terminal.Wait(), 0);
    EXPECT_NE(terminal.screen.find("Byte value received from GPIO"), std::string::npos) << terminal.screen;
}

struct Quoted {
    const char *name;
    std::string terminalType;
    std::string keys;
    std::vector<int> sent;
};

void PrintTo(const Quoted &q, std::ostream *os) { *os << q.name; }

class QuotingKey : public testing::TestWithParam<Quoted> {};

// The terminal's quoting key (Ctrl-V) puts the next key into the line, as the kernel's line does:
// Ctrl-A is ^A there, not Home, and a quoted line end neither ends nor splits the answer, with the
// editor and on the kernel's line alike.
TEST_P(QuotingKey, PutsTheNextKeyIntoTheLine)
{
    LINUX_ONLY();
    Terminal terminal;
    terminal.Start(DemoOnFakeBoard("", EDITOR, GetParam().terminalType));
    AtBytePrompt(terminal, GetParam().terminalType != "dumb");
    EXPECT_EQ(FinishAndLeave(terminal, GetParam().keys), GetParam().sent) << terminal.screen;
}

INSTANTIATE_TEST_SUITE_P(Keys, QuotingKey,
                         testing::Values(Quoted{"CtrlAWithTheEditor",
                                                "xterm",
                                                "1\x16\x01"
                                                "2",
                                                {1}},
                                         Quoted{"LineEndWithTheEditor",
                                                "xterm",
                                                "12\x16\n"
                                                "3",
                                                {12}},
                                         Quoted{"LineEndOnTheKernelsLine",
                                                "dumb",
                                                "12\x16\n"
                                                "3",
                                                {12}},
                                         Quoted{"KillKeyWithTheEditor",
                                                "xterm",
                                                "5\x16\x15"
                                                "3",
                                                {5}}),
                         NameOf<Quoted>);

// More than the terminal holds, pasted during a run, ends it; the program goes on.
TEST(KeysDuringARun, AFullTerminalEndsTheRunAndTheProgramGoesOn)
{
    LINUX_ONLY();
    Terminal terminal;
    terminal.Start(OnFakeBoard("read_delay_ms=50"));
    StartSlowRun(terminal);
    std::thread paste([&] { terminal.Type(std::string(5000, 'a')); });
    while (!terminal.WaitFor("Values written", 0, 100ms)) {}
    paste.join();
    terminal.Drain(300ms);
    terminal.Type("\x15q\r");
    EXPECT_EQ(terminal.Wait(), 0);
    const std::string completed = OnScreen(text::COMPLETED);
    EXPECT_EQ(terminal.screen.rfind(completed), terminal.screen.size() - completed.size());
}

// A run's lines show as they are made, not at the next read.
TEST(Output, ARunsLinesShowAsTheyAreMade)
{
    LINUX_ONLY();
    Terminal terminal;
    terminal.Start(OnFakeBoard("read_delay_ms=60"));
    StartSlowRun(terminal);
    EXPECT_EQ(terminal.screen.find("Values written"), std::string::npos) << "the lines came all at once";
    terminal.Type("x");
    ASSERT_TRUE(terminal.WaitFor("Values written"));
    terminal.Type("\x15q\r");
    EXPECT_EQ(terminal.Wait(), 0);
}

// Ctrl-S holds the editor's echo as it holds the dialogue, on a terminal left non-blocking; the
// program waits without using the processor, and nothing typed meanwhile is lost from the screen.
TEST(Output, CtrlSHoldsTheEchoWithoutSpinning)
{
    LINUX_ONLY();
    Terminal terminal;
    TerminalStart start = OnFakeBoard("");
    start.nonBlocking = true;
    terminal.Start(start);
    AtBytePrompt(terminal);
    const long before = terminal.ProcessorTicks();
    terminal.Type(
        "1\x13"
        "2");
    std::this_thread::sleep_for(1s);
    EXPECT_LE(terminal.ProcessorTicks() - before, 10) << "spun while held";
    terminal.Type(
        "\x11"
        "3");
    ASSERT_TRUE(terminal.WaitForPlain("quit:123")) << terminal.screen;
    EXPECT_EQ(FinishAndLeave(terminal, ""), std::vector<int>{123});
}

// On a terminal each line is written as it ends; once one could not be written, nothing more is:
// the screen ends where the failure came, with no gap, and the failure is said.
TEST(Output, TheScreenEndsWhereAWriteFailed)
{
    LINUX_ONLY();
    const std::string errors = "/tmp/velmor-write-errors-" + std::to_string(getpid());
    Terminal terminal;
    TerminalStart start = DemoOnFakeBoard("", "velmor-gpio-demo-write-fails-once", "dumb");
    start.environment.push_back("VELMOR_TEST_FAILED_WRITE=2");
    start.errorFile = errors;
    terminal.Start(start);
    const int status = terminal.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(terminal.screen, OnScreen("\nVELMOR 1185VIR GPIO FUNCTIONS DEMO\n"));
    EXPECT_EQ(ReadWholeFile(errors), "standard output: Input/output error\n");
    unlink(errors.c_str());
}

// Waiting at a prompt costs no processor time.
TEST(Output, AWaitAtThePromptUsesNoProcessorTime)
{
    LINUX_ONLY();
    Terminal terminal;
    terminal.Start(OnFakeBoard(""));
    AtBytePrompt(terminal);
    const long before = terminal.ProcessorTicks();
    terminal.Drain(1s);
    EXPECT_LE(terminal.ProcessorTicks() - before, 10);
    EXPECT_EQ(FinishAndLeave(terminal, "7"), std::vector<int>{7});
}

// A Ctrl-Z that cannot stop the program (started as the terminal's own command, its group has no
// shell) leaves the editor's settings: Left still moves.
TEST(Stops, ACtrlZThatCannotStopLeavesTheLineEditable)
{
    LINUX_ONLY();
    Terminal terminal;
    terminal.Start(OnFakeBoard(""));
    AtBytePrompt(terminal);
    TypeShown(terminal, "12");
    terminal.Type("\x1a");
    terminal.Drain(200ms);
    EXPECT_EQ(terminal.Settings().c_lflag & EDITOR_CLEARS, 0u);
    EXPECT_EQ(FinishAndLeave(terminal, LEFT + "4"), std::vector<int>{142});
}

// A Ctrl-C that the parent had the program ignore stays ignored, and acts as on the kernel's line,
// which is read there: it shows as ^C and drops the line typed.
TEST(Signals, AnIgnoredCtrlCActsAsOnTheKernelsLine)
{
    LINUX_ONLY();
    Terminal terminal;
    TerminalStart start = OnFakeBoard("");
    start.ignoredSignals = {SIGINT};
    terminal.Start(start);
    AtBytePrompt(terminal, false);
    TypeShown(terminal, "12");
    terminal.Type("\x03");
    ASSERT_TRUE(terminal.WaitFor("12^C"));
    EXPECT_NE(terminal.Settings().c_lflag & ICANON, 0u);
    EXPECT_EQ(FinishAndLeave(terminal, "3"), std::vector<int>{3});
}

// A signal that ends the program during a run, not only mid-line, leaves the terminal as it was.
TEST(Signals, CtrlCDuringARunLeavesTheSettingsAsTheyWere)
{
    LINUX_ONLY();
    Terminal terminal;
    const termios before = terminal.Settings();
    terminal.Start(OnFakeBoard("read_delay_ms=50"));
    StartSlowRun(terminal);
    terminal.Type("\x03");
    const int status = terminal.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_TRUE(SameSettings(before, terminal.Settings()));
}

class Hangup : public testing::TestWithParam<bool> {};

// A terminal that hangs up, with SIGHUP ignored, is the end of the input, with the editor and on
// the kernel's line alike: the program ends as quit ends it, without spinning, and only the output
// fails, since nothing could be written after the hangup.
TEST_P(Hangup, WithSighupIgnoredEndsTheInputAsQuitDoes)
{
    LINUX_ONLY();
    const bool edited = GetParam();
    const std::string errors = "/tmp/velmor-hangup-errors-" + std::to_string(getpid()) + (edited ? "e" : "k");
    Terminal terminal;
    TerminalStart start = OnFakeBoard("");
    if (!edited) start.environment.push_back("TERM=dumb");
    start.ignoredSignals = {SIGHUP};
    start.errorFile = errors;
    terminal.Start(start);
    AtBytePrompt(terminal, edited);
    terminal.Type("12");
    terminal.Drain(100ms);
    const pid_t child = terminal.child;
    close(terminal.master);
    terminal.master = -1;
    close(terminal.slave);
    terminal.slave = -1;
    int status = 0;
    pid_t ended = 0;
    for (int tries = 0; tries < 100 && (ended = waitpid(child, &status, WNOHANG)) == 0; ++tries)
        std::this_thread::sleep_for(20ms);
    ASSERT_EQ(ended, child) << "still running after the hangup";
    terminal.child = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(ReadWholeFile(errors), "standard output: Input/output error\n");
    unlink(errors.c_str());
}

INSTANTIATE_TEST_SUITE_P(Signals, Hangup, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "WithTheEditor" : "OnTheKernelsLine");
                         });

struct Characters {
    const char *name;
    std::string locale;
    std::string keys;
    int sent;
};

void PrintTo(const Characters &c, std::ostream *os) { *os << c.name; }

class TerminalCharacters : public testing::TestWithParam<Characters> {};

// Bytes that make no character, and C1 control codes, go into the line as the kernel's line puts
// them there (shown as their codes) and never run a command: ä (0xe4) in the C locale is not Alt-D,
// which would delete "12"; the number read is the kernel's line's.
TEST_P(TerminalCharacters, NeverRunACommand)
{
    LINUX_ONLY();
    Terminal terminal;
    TerminalStart start = OnFakeBoard("");
    start.environment.push_back("LC_ALL=" + GetParam().locale);
    terminal.Start(start);
    AtBytePrompt(terminal);
    EXPECT_EQ(FinishAndLeave(terminal, GetParam().keys), std::vector<int>{GetParam().sent});
}

INSTANTIATE_TEST_SUITE_P(
    Locales, TerminalCharacters,
    testing::Values(Characters{"HighByteInC", "C", "12 34" + HOME + "\xe4", 0},
                    Characters{"HighBytesInC", "C", "1\x80\xff\xc3\xa4" + LEFT + "2", 1},
                    Characters{"C1ControlInUtf8", "C.UTF-8",
                               "1\xc2\x85\xc2\x9b"
                               "2",
                               1},
                    Characters{"BrokenUtf8", "C.UTF-8",
                               "1\xc3"
                               "2\xa4"
                               "3",
                               1},
                    Characters{"LatinLetterInserts", "C.UTF-8", "12 34" + HOME + "\xc3\xa4", 0},
                    // a UTF-8 locale named in lower case and not installed reads UTF-8 all the same
                    Characters{"LatinLetterInAnUninstalledUtf8Locale", "de_DE.utf8",
                               "12 34" + HOME + "\xc3\xa4", 0},
                    // characters of two columns and of none go in as on the kernel's line, and
                    // Backspace erases one character, as there: the accent alone
                    Characters{"WideCharacterGoesIn", "C.UTF-8",
                               "4\xe6\x97\xa5\x7f"
                               "2",
                               42},
                    Characters{"CombiningAccentGoesIn", "C.UTF-8",
                               "5\xcc\x81\x7f"
                               "7",
                               57},
                    // the kernel's word erase, with letters of every script
                    Characters{"WordEraseOverLetters", "C.UTF-8", "5\xc3\xa9-\xd0\xb6\x17", 5},
                    // a mark shown as its code (after a tab it has nothing to stand on) is no letter
                    Characters{"WordEraseOverAMarkShownAsItsCode", "C.UTF-8", "5\t\xd8\x9a\x17", 0}),
    NameOf<Characters>);

// A character set that no locale of the system's reads (a Latin-1 locale named but not installed)
// is read as the kernel's line reads it: é (0xe9) is a character there, as on the screen.
TEST(UninstalledLocale, OfLatin1IsReadByTheKernelsLine)
{
    LINUX_ONLY();
    Terminal terminal;
    TerminalStart start = OnFakeBoard("");
    start.environment.push_back("LC_ALL=de_DE.ISO-8859-1");
    terminal.Start(start);
    ASSERT_TRUE(terminal.WaitFor("q) Quit Program"));
    terminal.Type("5\r");
    ASSERT_TRUE(terminal.WaitFor(text::BYTE_PROMPT));
    terminal.Type("\xe9");
    terminal.Drain(200ms);
    EXPECT_NE(terminal.Settings().c_lflag & ICANON, 0u) << "the editor reads a character set it cannot";
    EXPECT_EQ(FinishAndLeave(terminal, "12"), std::vector<int>{0});
}

// A line longer than every buffer (the editor's history, the screen row) is one answer, and safe.
TEST(LongLines, ALineLongerThanEveryBufferIsOneAnswer)
{
    LINUX_ONLY();
    Terminal terminal;
    AtBytePromptInUtf8(terminal);
    std::string line = "21";
    for (int i = 0; i < 3000; ++i) line += "\xd0\xb6";  // ж
    std::thread typing([&] { terminal.Type(line + "\r" + UP + "\r"); });
    while (!terminal.WaitFor(text::ByteSent(21).substr(0, 19), terminal.screen.find("The Byte value") + 1,
                             200ms)) {}
    typing.join();
    terminal.Type("q\rq\r");
    EXPECT_EQ(terminal.Wait(), 0);
    EXPECT_EQ(ValuesSent(terminal.screen), (std::vector<int>{21, 21}));
}

}  // namespace

namespace {

class EndingSignals : public testing::TestWithParam<int> {};

// The last real-time signal a program here can be sent: SIGRTMAX, but under an emulator that keeps
// the last ones for itself (qemu-user keeps two), whose kill refuses them (EINVAL). Asked of this
// process, with the signal ignored meanwhile.
int LastSignalThatCanBeSent()
{
    int number = SIGRTMAX;
    for (; number > SIGRTMIN; --number) {
        struct sigaction ignored = {};
        struct sigaction before = {};
        ignored.sa_handler = SIG_IGN;
        sigaction(number, &ignored, &before);
        const bool sent = kill(getpid(), number) == 0;
        sigaction(number, &before, nullptr);
        if (sent) break;
    }
    return number;
}

// Every signal that ends the program gives the user's settings back first: Ctrl-\ and the
// real-time signals up to the last too.
TEST_P(EndingSignals, GiveTheUsersSettingsBack)
{
    LINUX_ONLY();
    Terminal terminal;
    const termios before = terminal.Settings();
    terminal.Start(OnFakeBoard(""));
    AtBytePrompt(terminal);
    ASSERT_EQ(kill(terminal.child, GetParam()), 0);
    const int status = terminal.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam()) << status;
    EXPECT_TRUE(SameSettings(before, terminal.Settings()));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignals,
                         testing::Values(SIGQUIT, SIGRTMIN, SIGRTMIN + 7, LastSignalThatCanBeSent()),
                         [](const testing::TestParamInfo<int> &info) {
                             return "Signal" + std::to_string(info.param);
                         });

// A continue with no stop before it takes nothing for the user's settings: the editor's are never
// given back at the end.
TEST(Stops, AContinueWithoutAStopKeepsTheUsersSettings)
{
    LINUX_ONLY();
    Terminal terminal;
    const termios before = terminal.Settings();
    terminal.Start(OnFakeBoard(""));
    AtBytePrompt(terminal);
    ASSERT_EQ(kill(terminal.child, SIGCONT), 0);
    terminal.Drain(200ms);
    EXPECT_EQ(FinishAndLeave(terminal, "12" + LEFT + "3"), std::vector<int>{132});
    EXPECT_TRUE(SameSettings(before, terminal.Settings()));
}

// A word-erase key moved with stty while the program was stopped erases a word after fg.
TEST(Stops, AWordEraseKeyMovedWhileStoppedErasesAfterFg)
{
    LINUX_ONLY();
    Terminal terminal;
    int said = -1;
    StartUnderShellThatChangesSettings(terminal, &said, [](termios settings) {
        settings.c_cc[VWERASE] = '\x02';  // Ctrl-B
        return settings;
    });
    AtBytePrompt(terminal);
    StopForTheChange(terminal, said);
    WaitForEditor(terminal);
    EXPECT_EQ(FinishAndLeave(terminal,
                             "12\x02"
                             "9"),
              std::vector<int>{9})
        << terminal.screen;
}

// The prompt and the line are drawn again once after a resize, not again at every key.
TEST(Resize, DrawsTheLineAgainOnce)
{
    LINUX_ONLY();
    Terminal terminal;
    terminal.Start(OnFakeBoard(""));
    AtBytePrompt(terminal);
    TypeShown(terminal, "12");
    const size_t resizedAt = terminal.screen.size();
    winsize wider = {30, 100, 0, 0};
    ASSERT_EQ(ioctl(terminal.master, TIOCSWINSZ, &wider), 0);
    ASSERT_TRUE(terminal.WaitFor(text::BYTE_PROMPT + "12", resizedAt));
    terminal.Drain(200ms);
    const size_t redrawnAt = terminal.screen.size();
    TypeShown(terminal, "3");
    TypeShown(terminal, "4");
    terminal.Drain(100ms);
    EXPECT_EQ(terminal.screen.find(text::BYTE_PROMPT, redrawnAt), std::string::npos)
        << terminal.screen.substr(resizedAt);
    EXPECT_EQ(FinishAndLeave(terminal, ""), std::vector<int>{1234 & 0xff});
}

// A terminal type whose capabilities carry padding (vt100's clear-to-end is "\E[J$<50>"): the
// redraw after a resize writes no padding text.
TEST(Resize, WritesNoPaddingText)
{
    LINUX_ONLY();
    Terminal terminal;
    terminal.Start(DemoOnFakeBoard("", EDITOR, "vt100"));
    AtBytePrompt(terminal);
    TypeShown(terminal, "12");
    const size_t resizedAt = terminal.screen.size();
    winsize wider = {30, 100, 0, 0};
    ASSERT_EQ(ioctl(terminal.master, TIOCSWINSZ, &wider), 0);
    ASSERT_TRUE(terminal.WaitFor(text::BYTE_PROMPT + "12", resizedAt));
    EXPECT_EQ(terminal.screen.find("$<", resizedAt), std::string::npos) << terminal.screen.substr(resizedAt);
    EXPECT_EQ(FinishAndLeave(terminal, ""), std::vector<int>{12});
}

}  // namespace

namespace {

// A signal while a write waits on a terminal held with Ctrl-S (a resize, here) is no output
// failure: the write goes on once Ctrl-Q lets it, and the session with it.
TEST(Output, ASignalDuringAHeldWriteIsNoFailure)
{
    LINUX_ONLY();
    Terminal terminal;
    terminal.Start(OnFakeBoard(""));
    ASSERT_TRUE(terminal.WaitFor("q) Quit Program"));
    WaitForEditor(terminal);
    terminal.Type(
        "\x13"
        "4\r");  // the bit listing is longer than one write
    ASSERT_TRUE(terminal.WaitForProgramState(BlockedWritingOutput));
    winsize wider = {30, 100, 0, 0};
    ASSERT_EQ(ioctl(terminal.master, TIOCSWINSZ, &wider), 0);
    // the signal taken, the write waits again
    ASSERT_TRUE(terminal.WaitForProgramState(BlockedWritingOutput));
    terminal.Type("\x11");
    ASSERT_TRUE(terminal.WaitFor("The GPIO each bit values are")) << terminal.screen;
    ASSERT_TRUE(terminal.WaitFor("q) Quit Program", terminal.screen.find("The GPIO each bit values are")));
    terminal.Type("q\r");
    EXPECT_EQ(terminal.Wait(), 0);
    EXPECT_EQ(terminal.screen.find("standard output:"), std::string::npos) << terminal.screen;
}

// On the kernel's line, keys taken from a run show once at the next prompt (the kernel echoed
// them where they were typed too), and a line typed ahead of the first prompt is shown once, as
// the kernel echoed it.
TEST(KernelsLine, KeysAndLinesTypedAheadShowOnce)
{
    LINUX_ONLY();
    Terminal terminal;
    terminal.Type("   5\r");
    terminal.Start(DemoOnFakeBoard("read_delay_ms=50", EDITOR, "dumb"));
    ASSERT_TRUE(terminal.WaitFor(text::BYTE_PROMPT));
    terminal.Type("q\r");
    StartLoopbackRun(terminal, "1", false);
    ASSERT_TRUE(WaitForRunsFirstLook(terminal));
    terminal.Type("zy");
    ASSERT_TRUE(terminal.WaitFor("Values written"));
    const size_t summary = terminal.screen.find("Values written");
    ASSERT_TRUE(terminal.WaitFor(OnScreen(text::MENU) + "zy", summary)) << terminal.screen.substr(summary);
    terminal.Drain(200ms);
    EXPECT_EQ(Occurrences(terminal.screen.substr(summary), "zy"), 1u) << terminal.screen.substr(summary);
    EXPECT_EQ(Occurrences(terminal.screen, "   5"), 1u) << terminal.screen;
    terminal.Type("\x15q\r");
    EXPECT_EQ(terminal.Wait(), 0);
}

// An Alt character cut short by the timeout leaves nothing begun: the character typed after it is
// whole, and shown so.
TEST(AltKeys, AnAltCharacterTimedOutLeavesTheNextCharacterWhole)
{
    LINUX_ONLY();
    Terminal terminal;
    AtBytePromptInUtf8(terminal);
    terminal.Type("1\x1b\xc3");
    // The timeout run out: the editor waits for keys with none.
    ASSERT_TRUE(terminal.WaitUntilWaitingForInput());
    terminal.Type(
        "\xc3\xa9"
        "2");
    ASSERT_TRUE(terminal.WaitFor(text::BYTE_PROMPT + "1\xc3\xa9"
                                                     "2"))
        << terminal.screen;
    EXPECT_EQ(FinishAndLeave(terminal, ""), std::vector<int>{1});
}

}  // namespace
