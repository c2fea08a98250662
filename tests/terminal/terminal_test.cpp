// The program as users meet it on a terminal: the key press that ends a loopback run, keys typed
// ahead, signals and job control around the key-press test, and the range messages' dash on
// screen. On Linux, and as the Windows build on Wine's console.
#include "tests/support/program_under_test.h"
#include "tests/terminal/terminal.h"
#include "tests/terminal/tmux.h"
#include "tests/transcript/dialogue.h"
#include "tests/transcript/process.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

#define LINUX_ONLY() \
    if (UnderWine()) GTEST_SKIP() << "a Linux terminal's behaviour"
#define WINE_ONLY() \
    if (!UnderWine()) GTEST_SKIP() << "the Windows console's behaviour"

// The demo on the fake board on a dumb terminal, so these cases see the kernel's own line (the
// editor's are apart).
TerminalStart OnFakeBoard(const std::string &script, const std::string &program = "velmor-gpio-demo")
{
    return DemoOnFakeBoard(script, program, "dumb");
}

const std::string LAYOUT_ASKED = "-1 go to Main menu: ";
const std::string SUMMARY = "\r\nValues written : ";

// Types the answers that start a loopback run without per-value lines, with layout 0.
void StartLoopbackRun(Terminal &terminal)
{
    ASSERT_TRUE(terminal.WaitFor("q) Quit Program"));
    terminal.Type("7\n");
    ASSERT_TRUE(terminal.WaitFor("1-Disable"));
    terminal.Type("1\n");
    ASSERT_TRUE(terminal.WaitFor(LAYOUT_ASKED));
    terminal.Type("0\n");
}

// The count of the summary at or after offset from, or -1.
int CountAfter(const std::string &screen, size_t from)
{
    const size_t summary = screen.find(SUMMARY, from);
    return summary == std::string::npos ? -1 : atoi(screen.c_str() + summary + SUMMARY.size());
}

// The real program, whose held keys go back into the terminal's line (TIOCSTI), and the one built
// for a kernel that refuses that, which shows them at the prompt itself.
const std::string PUSHES_KEYS_BACK = "velmor-gpio-demo";
const std::string SHOWS_KEYS_ITSELF = "velmor-gpio-demo-no-tiocsti";

struct EndingKey {
    const char *name;
    std::string program;
    std::string key;
    std::string echo;      // how the terminal echoes it
    std::string nextLine;  // what the menu line that begins with it prints once Enter ends it
};

void PrintTo(const EndingKey &k, std::ostream *os) { *os << k.name; }

class KeyEndingARun : public testing::TestWithParam<EndingKey> {};

// Ends a slowed run with keys typed without Enter; returns where the menu after the run ends.
size_t EndRunWithKeys(Terminal &terminal, const std::string &keys)
{
    StartLoopbackRun(terminal);
    EXPECT_TRUE(terminal.WaitForProgramState(InBoardDelay));  // two values counted, at the gate
    terminal.Type(keys);
    AllowReads(ALL_READS);
    EXPECT_TRUE(terminal.WaitFor("Loopback Test"));
    const size_t summary = terminal.screen.find(SUMMARY);
    const std::string menu = OnScreen(text::MENU);
    EXPECT_TRUE(terminal.WaitFor(menu, summary));
    return terminal.screen.find(menu, summary) + menu.size();
}

// A key without Enter ends the run and the test, and begins the menu's next line as typed, whatever
// byte it is: a NUL must not read back as the end of input. The key shows again at the prompt,
// where the line that will be read is typed.
TEST_P(KeyEndingARun, EndsTheRunAndBeginsTheNextMenuLine)
{
    LINUX_ONLY();
    const EndingKey &k = GetParam();
    Terminal terminal;
    terminal.Start(OnFakeBoard(GatedReads(2), k.program));
    const termios before = terminal.Settings();
    const size_t menuAfterRun = EndRunWithKeys(terminal, k.key);
    const std::string layoutAnswered = LAYOUT_ASKED + "0\r\n";
    const size_t runStart = terminal.screen.find(layoutAnswered) + layoutAnswered.size();
    const size_t summary = terminal.screen.find(SUMMARY);
    ASSERT_NE(summary, std::string::npos);
    // The terminal echoed the key once, as it was typed; the run printed nothing else.
    EXPECT_EQ(terminal.screen.substr(runStart, summary - runStart), k.echo);
    const int count = CountAfter(terminal.screen, 0);
    EXPECT_GT(count, 0);
    EXPECT_LT(count, 16);

    ASSERT_TRUE(terminal.WaitFor(k.echo, menuAfterRun));
    EXPECT_EQ(terminal.screen.find(LAYOUT_ASKED, summary), std::string::npos);
    EXPECT_TRUE(SameSettings(before, terminal.Settings()));
    terminal.Type("\n");
    const std::string expected = k.echo + "\r\n" + OnScreen(k.nextLine) + OnScreen(text::MENU);
    ASSERT_TRUE(terminal.WaitFor(expected, menuAfterRun)) << terminal.screen.substr(menuAfterRun);
    EXPECT_EQ(terminal.screen.substr(menuAfterRun, expected.size()), expected);

    terminal.Type("q\n");
    int status = terminal.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(SameSettings(before, terminal.Settings()));
}

const std::string READ_ZERO = "Byte value received from GPIO = 0x0\r\n";

INSTANTIATE_TEST_SUITE_P(Keys, KeyEndingARun,
                         testing::Values(EndingKey{"DigitPushedBack", PUSHES_KEYS_BACK, "3", "3", READ_ZERO},
                                         EndingKey{"NulPushedBack", PUSHES_KEYS_BACK, std::string(1, '\0'),
                                                   "^@", text::INVALID_OPTION},
                                         EndingKey{"DigitShown", SHOWS_KEYS_ITSELF, "3", "3", READ_ZERO},
                                         EndingKey{"NulShown", SHOWS_KEYS_ITSELF, std::string(1, '\0'), "^@",
                                                   text::INVALID_OPTION}),
                         NameOf<EndingKey>);

struct EditAfterRun {
    const char *name;
    std::string program;
    std::string typed;     // at the prompt, after the key that ended the run
    std::string expected;  // on screen from the prompt on
};

void PrintTo(const EditAfterRun &e, std::ostream *os) { *os << e.name; }

class KeyAtThePrompt : public testing::TestWithParam<EditAfterRun> {};

// Pushed back into the terminal's line, the key that ended a run can be erased with Backspace; shown
// by the program, it stays part of the line, as the screen shows.
TEST_P(KeyAtThePrompt, IsEditedAsTheTerminalAllows)
{
    LINUX_ONLY();
    const EditAfterRun &e = GetParam();
    Terminal terminal;
    terminal.Start(OnFakeBoard(GatedReads(2), e.program));
    const size_t menuAfterRun = EndRunWithKeys(terminal, "x");
    ASSERT_TRUE(terminal.WaitFor("x", menuAfterRun));
    terminal.Type(e.typed);
    ASSERT_TRUE(terminal.WaitFor(e.expected, menuAfterRun)) << terminal.screen.substr(menuAfterRun);
    EXPECT_EQ(terminal.screen.substr(menuAfterRun, e.expected.size()), e.expected);
    terminal.Type("q\n");
    EXPECT_EQ(terminal.Wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, KeyAtThePrompt,
                         testing::Values(EditAfterRun{"PushedBack", PUSHES_KEYS_BACK,
                                                      "\x7f"
                                                      "3\n",
                                                      "x\b \b3\r\n" + OnScreen(READ_ZERO)},
                                         EditAfterRun{"Shown", SHOWS_KEYS_ITSELF, "3\n",
                                                      "x3\r\n" + OnScreen(text::INVALID_OPTION)}),
                         NameOf<EditAfterRun>);

// After a run, at the menu's line, canonical mode comes back (slowed here): a key that arrives
// after the key-press test's last read and before the switch would be sealed into a line of its
// own, read before the run's keys, and Backspace could not erase it. It is a key of the line like
// the others, after them.
TEST(KeyPressOnATerminal, AKeyTypedAsCanonicalModeReturnsStaysEditable)
{
    LINUX_ONLY();
    Terminal terminal;
    TerminalStart start = OnFakeBoard(GatedReads(2), "velmor-gpio-demo-slow-restore");
    start.environment.push_back("VELMOR_TEST_RESTORE_DELAY_MS=300");
    terminal.Start(start);
    const size_t menuAfterRun = EndRunWithKeys(terminal, "x");
    terminal.Type("y");  // while canonical mode comes back
    ASSERT_TRUE(terminal.WaitFor("xy", menuAfterRun)) << terminal.screen.substr(menuAfterRun);
    terminal.Type(
        "\x7f\x7f"
        "3\n");
    ASSERT_TRUE(terminal.WaitFor(OnScreen(READ_ZERO), menuAfterRun)) << terminal.screen.substr(menuAfterRun);
    terminal.Type("q\n");
    EXPECT_EQ(terminal.Wait(), 0);
}

// Ctrl-D is the end of the input wherever it is typed: it ends the run, then the program ends as
// quit does.
void ExpectCtrlDEndsRunAndProgram(Terminal &terminal, bool countsNone)
{
    ASSERT_TRUE(terminal.WaitFor(SUMMARY));
    const int count = CountAfter(terminal.screen, 0);
    if (countsNone) {
        EXPECT_EQ(count, 0);
    } else {
        EXPECT_GT(count, 0);
        EXPECT_LT(count, 16);
    }
    EXPECT_EQ(terminal.Wait(), 0);
    const size_t summary = terminal.screen.find(SUMMARY);
    const std::string ending = OnScreen(text::MENU + text::COMPLETED);
    EXPECT_EQ(terminal.screen.find(ending, summary), terminal.screen.size() - ending.size())
        << terminal.screen.substr(summary);
}

TEST(CtrlD, TypedAheadOfARunEndsItAndTheProgram)
{
    LINUX_ONLY();
    Terminal terminal;
    terminal.Start(OnFakeBoard(""));
    ASSERT_TRUE(terminal.WaitFor("q) Quit Program"));
    terminal.Type("7\n");
    ASSERT_TRUE(terminal.WaitFor("1-Disable"));
    terminal.Type("1\n");
    ASSERT_TRUE(terminal.WaitFor(LAYOUT_ASKED));
    terminal.Type("0\n\x04");
    ExpectCtrlDEndsRunAndProgram(terminal, true);
}

TEST(CtrlD, TypedDuringARunEndsItAndTheProgram)
{
    LINUX_ONLY();
    Terminal terminal;
    terminal.Start(OnFakeBoard(GatedReads(2)));
    StartLoopbackRun(terminal);
    ASSERT_TRUE(terminal.WaitForProgramState(InBoardDelay));
    terminal.Type("\x04");
    AllowReads(ALL_READS);
    ExpectCtrlDEndsRunAndProgram(terminal, false);
}

// Whole lines typed ahead stay lines: the first ends the run and reaches the menu unchanged, and an
// unfinished line after them stays in the terminal, where Backspace still erases it, whether or not
// the kernel lets the program push keys back.
TEST(KeyPressOnATerminal, LinesTypedAheadKeepTheirEndsAndAnUnfinishedLineStaysEditable)
{
    LINUX_ONLY();
    for (const std::string &program : {PUSHES_KEYS_BACK, SHOWS_KEYS_ITSELF}) {
        Terminal terminal;
        terminal.Start(OnFakeBoard("", program));
        ASSERT_TRUE(terminal.WaitFor("q) Quit Program"));
        terminal.Type("7\n1\n0\n3\nx");
        ASSERT_TRUE(terminal.WaitFor(OnScreen(READ_ZERO))) << program;
        EXPECT_EQ(CountAfter(terminal.screen, 0), 0) << program;
        terminal.Type("\x7fq\n");
        EXPECT_EQ(terminal.Wait(), 0) << program;
        EXPECT_EQ(terminal.screen.find(text::INVALID_OPTION), std::string::npos)
            << program << terminal.screen;
        EXPECT_NE(terminal.screen.find(OnScreen(text::COMPLETED)), std::string::npos) << program;
    }
}

// With stty eol, keys typed during a run, once its look holds the kernel's line off, are the
// menu's lines as the terminal ends them: 1 and the eol at the menu's prompt, where they end its
// line, and 2 at the prompt after it.
TEST(KeyPressOnATerminal, AnEolTypedDuringARunEndsTheMenusLine)
{
    LINUX_ONLY();
    for (const std::string &program : {PUSHES_KEYS_BACK, SHOWS_KEYS_ITSELF}) {
        Terminal terminal;
        termios settings = terminal.Settings();
        settings.c_cc[VEOL] = '\x01';
        ASSERT_EQ(tcsetattr(terminal.slave, TCSANOW, &settings), 0);
        terminal.Start(OnFakeBoard("read_delay_ms=50", program));
        StartLoopbackRun(terminal);
        // Typed before, they would be whole lines, echoed where typed and read as such.
        for (int tries = 0; tries < 400 && (terminal.Settings().c_lflag & ICANON) != 0; ++tries)
            terminal.Drain(5ms);
        terminal.Type(
            "1\x01"
            "2\n");
        ASSERT_TRUE(terminal.WaitFor(SUMMARY)) << program;
        const std::string menu = OnScreen(text::MENU);
        ASSERT_TRUE(terminal.WaitFor(menu, terminal.screen.find(SUMMARY))) << program;
        const size_t menuAfterRun = terminal.screen.find(menu, terminal.screen.find(SUMMARY)) + menu.size();
        const std::string expected = "1^A" + OnScreen(text::BYTE_CONFIG_PROMPT) + "2\r\n";
        EXPECT_TRUE(terminal.WaitFor(expected, menuAfterRun))
            << program << terminal.screen.substr(menuAfterRun);
        EXPECT_EQ(terminal.screen.substr(menuAfterRun, expected.size()), expected) << program;
        terminal.Type("q\n");
        EXPECT_EQ(terminal.Wait(), 0) << program << terminal.screen.substr(menuAfterRun);
    }
}

// Ctrl-Z typed during a run where no job-control shell can stop the program (its group is the
// terminal's own): the run goes on, and Enter still ends it.
TEST(KeyPressOnATerminal, ACtrlZThatCannotStopLeavesTheRunGoing)
{
    LINUX_ONLY();
    Terminal terminal;
    terminal.Start(OnFakeBoard("read_delay_ms=150"));
    ASSERT_TRUE(terminal.WaitFor("q) Quit Program"));
    terminal.Type("7\n");
    ASSERT_TRUE(terminal.WaitFor("1-Disable"));
    terminal.Type("0\n");  // verbose: each value shows as it is written
    ASSERT_TRUE(terminal.WaitFor(LAYOUT_ASKED));
    terminal.Type("0\n");
    ASSERT_TRUE(terminal.WaitFor("Output: 0x"));
    terminal.Type("\x1a");
    ASSERT_TRUE(terminal.WaitFor("^Z"));
    // Two values more: the one being written when the key came, and one after it.
    const size_t stopKey = terminal.screen.find("^Z");
    ASSERT_TRUE(terminal.WaitFor("Output: 0x", stopKey));
    EXPECT_TRUE(terminal.WaitFor("Output: 0x", terminal.screen.find("Output: 0x", stopKey) + 1))
        << "the run froze";
    terminal.Type("\n");
    ASSERT_TRUE(terminal.WaitFor(SUMMARY)) << terminal.screen;
    EXPECT_LT(CountAfter(terminal.screen, 0), 16);
    terminal.Type("q\n");
    EXPECT_EQ(terminal.Wait(), 0);
}

// A line typed is one answer however long: the rest of a long menu line never answers the prompt
// of the choice it runs, and a long answer is read to its last digit and written once.
TEST(LinesOnATerminal, ALongLineIsOneAnswer)
{
    LINUX_ONLY();
    Terminal terminal;
    terminal.Start(OnFakeBoard(""));
    ASSERT_TRUE(terminal.WaitFor("q) Quit Program"));
    terminal.Type("5                  200\n");
    ASSERT_TRUE(terminal.WaitFor(text::BYTE_PROMPT));
    terminal.Drain(200ms);
    EXPECT_EQ(terminal.screen.find("is sent"), std::string::npos) << terminal.screen;
    terminal.Type("00000000000000000255\nq\nq\n");
    EXPECT_EQ(terminal.Wait(), 0);
    const std::string sent = OnScreen(text::ByteSent(255));
    const size_t first = terminal.screen.find(sent);
    ASSERT_NE(first, std::string::npos) << terminal.screen;
    EXPECT_EQ(terminal.screen.find("is sent", first + sent.size()), std::string::npos) << terminal.screen;
}

// More input than the program's buffer holds, line by line: the buffer starts over when emptied.
TEST(KeyPressOnATerminal, ASessionLongerThanTheInputBufferGoesOn)
{
    LINUX_ONLY();
    Terminal terminal;
    terminal.Start(OnFakeBoard(""));
    ASSERT_TRUE(terminal.WaitFor("q) Quit Program"));
    terminal.Type("5\n");
    const std::string line = "1" + std::string(198, ' ') + "\n";
    const std::string sent = "The Byte value  1 is sent";
    size_t from = 0;
    for (int batch = 0; batch < 12; ++batch) {  // 12 KiB in all
        terminal.Type(line + line + line + line + line);
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(terminal.WaitFor(sent, from)) << "batch " << batch;
            from = terminal.screen.find(sent, from) + sent.size();
        }
    }
    terminal.Type("q\nq\n");
    EXPECT_EQ(terminal.Wait(), 0);
    EXPECT_NE(terminal.screen.find(OnScreen(text::COMPLETED)), std::string::npos);
}

// Lines typed ahead end one run; the next run, with nothing waiting, writes all sixteen values.
TEST(KeyPressOnATerminal, KeysReadByTheDialogueNoLongerCountAsWaiting)
{
    LINUX_ONLY();
    Terminal terminal;
    terminal.Start(OnFakeBoard(""));
    StartLoopbackRun(terminal);
    ASSERT_TRUE(terminal.WaitFor("Loopback Test"));
    ASSERT_TRUE(terminal.WaitFor(LAYOUT_ASKED, terminal.screen.find("Loopback Test")));
    const size_t typed = terminal.screen.size();
    terminal.Type("0\n7\n1\n0\n");
    ASSERT_TRUE(terminal.WaitFor(SUMMARY, typed));
    const size_t firstSummary = terminal.screen.find(SUMMARY, typed);
    EXPECT_EQ(CountAfter(terminal.screen, typed), 0);
    ASSERT_TRUE(terminal.WaitFor(SUMMARY, firstSummary + 1));
    EXPECT_EQ(CountAfter(terminal.screen, firstSummary + 1), 16);
    ASSERT_TRUE(terminal.WaitFor(LAYOUT_ASKED, terminal.screen.find(SUMMARY, firstSummary + 1)));
    terminal.Type("-1\nq\n");
    EXPECT_EQ(terminal.Wait(), 0);
}

// A terminal that is the program's input but not its controlling terminal is no one else's: its
// keys count.
TEST(KeyPressOnATerminal, AKeyCountsOnATerminalThatIsNotTheControllingOne)
{
    LINUX_ONLY();
    Terminal terminal;
    TerminalStart start = OnFakeBoard(GatedReads(2));
    start.kind = TerminalStart::NO_CONTROLLING_TERMINAL;
    terminal.Start(start);
    StartLoopbackRun(terminal);
    ASSERT_TRUE(terminal.WaitForProgramState(InBoardDelay));
    terminal.Type("x");
    AllowReads(ALL_READS);
    ASSERT_TRUE(terminal.WaitFor(SUMMARY));
    const int count = CountAfter(terminal.screen, 0);
    EXPECT_GT(count, 0);
    EXPECT_LT(count, 16);
    terminal.Type("\nq\n");
    EXPECT_EQ(terminal.Wait(), 0);
}

class SignalInsideTheCheck : public testing::TestWithParam<int> {};

// A signal that arrives while canonical mode is off acts only once the settings are back: the demo
// built for this raises it the moment the key-press test turns canonical mode off. Every signal
// waits, not only Ctrl-C's.
TEST_P(SignalInsideTheCheck, LeavesTheSettingsAsTheyWere)
{
    LINUX_ONLY();
    Terminal terminal;
    TerminalStart start = OnFakeBoard("", "velmor-gpio-demo-signal-window");
    start.environment.push_back("VELMOR_TEST_WINDOW_SIGNAL=" + std::to_string(GetParam()));
    terminal.Start(start);
    const termios before = terminal.Settings();
    StartLoopbackRun(terminal);
    int status = terminal.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam()) << status;
    EXPECT_TRUE(SameSettings(before, terminal.Settings()));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalInsideTheCheck, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int> &info) {
                             return std::string(strsignal(info.param));
                         });

// A run moved to the background (Ctrl-Z, then bg) finishes without touching the terminal: it does
// not stop for changing the settings, and a line being typed for the foreground stays unfinished.
// The job-control parent reports how the demo stopped next.
TEST(KeyPressOnATerminal, ARunInTheBackgroundFinishesWithoutTouchingTheTerminal)
{
    LINUX_ONLY();
    Terminal terminal;
    int resumed[2];
    ASSERT_EQ(pipe(resumed), 0);
    terminal.StartUnderShell(OnFakeBoard("read_delay_ms=40"), [&](pid_t job, const termios &) {
        kill(-job, SIGCONT);  // bg
        if (write(resumed[1], "b", 1) != 1) return 91;
        int status = 0;
        if (waitpid(job, &status, WUNTRACED) != job) return 92;
        kill(-job, SIGKILL);
        return WIFSTOPPED(status) ? WSTOPSIG(status) : 93;
    });
    close(resumed[1]);
    StartLoopbackRun(terminal);
    ASSERT_TRUE(terminal.WaitForProgramState(InBoardDelay));
    terminal.Type("\x1a");  // Ctrl-Z
    char note = 0;
    ASSERT_EQ(read(resumed[0], &note, 1), 1);
    terminal.Type("ls");  // the foreground's line, not yet ended
    int status = terminal.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), SIGTTIN) << "the demo should stop only to read its next answer";
    EXPECT_EQ(CountAfter(terminal.screen, 0), 16);
    int unfinished = -1;
    ASSERT_EQ(ioctl(terminal.slave, FIONREAD, &unfinished), 0);
    EXPECT_EQ(unfinished, 0) << "the foreground's line was sealed or taken";
    close(resumed[0]);
}

// The system's own texts are already in the terminal's character set: a folder named in Cyrillic
// shows as it is in the loader's reason.
TEST(SystemTexts, ShowUnchangedOnAUtf8Terminal)
{
    LINUX_ONLY();
    const std::string directory = MakeTemporaryDirectory();
    const std::string folder = directory + "/\xd0\x9f\xd0\xbb\xd0\xb0\xd1\x82\xd0\xb0";  // "Плата"
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    WriteWholeFile(folder + "/libCgos.so", std::string(512, 'x'));
    Terminal terminal;
    TerminalStart start;
    start.argv = {Setting("PROGRAM_NO_LIBRARY") + "/velmor-gpio-demo"};
    start.environment = {"LD_LIBRARY_PATH=" + folder, "LANG=C.UTF-8", "LC_ALL=", "TERM=dumb"};
    terminal.Start(start);
    EXPECT_EQ(terminal.Wait(), 1 << 8);
    EXPECT_NE(terminal.screen.find("libCgos.so: " + folder + "/libCgos.so: invalid ELF header\r\n"),
              std::string::npos)
        << terminal.screen;
    EXPECT_TRUE(RemoveDirectory(directory));
}

// A terminal paused with Ctrl-S, left non-blocking by the parent: every write would fail at once.
// The program waits for the screen instead, and Ctrl-Q lets the session go on, nothing lost.
TEST(PausedTerminal, CtrlQResumesTheSessionWithNothingLost)
{
    LINUX_ONLY();
    Terminal terminal;
    TerminalStart start = OnFakeBoard("");
    start.nonBlocking = true;
    terminal.Start(start);
    ASSERT_TRUE(terminal.WaitFor("q) Quit Program"));
    terminal.Type("\x13");  // Ctrl-S
    terminal.Type("4\n4\n4\n");
    terminal.Drain(500ms);
    const size_t paused = terminal.screen.size();
    terminal.Drain(300ms);
    EXPECT_EQ(terminal.screen.size(), paused) << "the screen was not paused";
    terminal.Type("\x11");  // Ctrl-Q
    const std::string listing = OnScreen(text::BITS_HEADER);
    const auto listings = [&] {
        size_t found = 0;
        for (size_t at = terminal.screen.find(listing); at != std::string::npos;
             at = terminal.screen.find(listing, at + 1))
            ++found;
        return found;
    };
    // The quit typed once the held output is out: its echo would otherwise land inside it.
    for (int tries = 0; tries < 100 && listings() < 3; ++tries) terminal.Drain(20ms);
    EXPECT_EQ(listings(), 3u) << terminal.screen;
    terminal.Type("q\n");
    EXPECT_EQ(terminal.Wait(), 0);
    EXPECT_NE(terminal.screen.find(OnScreen(text::COMPLETED)), std::string::npos) << terminal.screen;
}

// Keys that the kernel would not take back are shown at the prompt on the terminal itself, so a
// standard error sent to a file does not take them away; with echo off nothing shows.
TEST(KeyPressOnATerminal, KeysShownAtThePromptGoToTheScreenOnlyWhenItEchoes)
{
    LINUX_ONLY();
    for (bool echo : {true, false}) {
        const std::string errors = "/tmp/velmor-shown-keys-" + std::to_string(getpid());
        Terminal terminal;
        if (!echo) {
            termios settings = terminal.Settings();
            settings.c_lflag &= ~tcflag_t(ECHO);
            tcsetattr(terminal.slave, TCSANOW, &settings);
        }
        TerminalStart start = OnFakeBoard(GatedReads(2), SHOWS_KEYS_ITSELF);
        start.errorFile = errors;
        terminal.Start(start);
        const size_t menuAfterRun = EndRunWithKeys(terminal, "x");
        terminal.Drain(300ms);
        EXPECT_EQ(terminal.screen.find('x', menuAfterRun) != std::string::npos, echo) << terminal.screen;
        terminal.Type("\nq\n");
        EXPECT_EQ(terminal.Wait(), 0);
        EXPECT_EQ(ReadWholeFile(errors), "");
        unlink(errors.c_str());
    }
}

struct DashOnScreen {
    const char *name;
    std::vector<std::string> locale;  // the settings that name the locale
    bool errorOnTerminal;
    std::string dash;  // the bytes that stand for the dash where standard error goes
};

void PrintTo(const DashOnScreen &d, std::ostream *os) { *os << d.name; }

class RangeMessageDash : public testing::TestWithParam<DashOnScreen> {};

// The range message's dash shows in the character set of the locale the environment names: an en
// dash in UTF-8, "-" in ASCII, also where the locale is named but not installed. Wherever standard
// error is not a terminal it stays the byte 0x96.
TEST_P(RangeMessageDash, ShowsAsTheLocaleWants)
{
    LINUX_ONLY();
    const DashOnScreen &d = GetParam();
    Terminal terminal;
    TerminalStart start = OnFakeBoard("");
    start.environment.insert(start.environment.end(), {"LC_ALL=", "LC_CTYPE=", "LANG="});
    start.environment.insert(start.environment.end(), d.locale.begin(), d.locale.end());
    const std::string errors = "/tmp/velmor-terminal-errors-" + std::to_string(getpid());
    if (!d.errorOnTerminal) start.errorFile = errors;
    terminal.Start(start);
    ASSERT_TRUE(terminal.WaitFor("q) Quit Program"));
    terminal.Type("6\n9\n1\nq\n");
    EXPECT_EQ(terminal.Wait(), 0);
    std::string seen = terminal.screen;
    if (!d.errorOnTerminal) {
        seen = ReadWholeFile(errors);
        unlink(errors.c_str());
    }
    EXPECT_NE(seen.find("Valid Range: 0" + d.dash + "7 INVALID PARAMETER"), std::string::npos) << seen;
}

const std::string EN_DASH_UTF8 = "\xe2\x80\x93";

INSTANTIATE_TEST_SUITE_P(
    Locales, RangeMessageDash,
    testing::Values(
        DashOnScreen{"Utf8Terminal", {"LANG=C.UTF-8"}, true, EN_DASH_UTF8},
        DashOnScreen{"Utf8NotInstalled", {"LANG=en_US.UTF-8"}, true, EN_DASH_UTF8},
        DashOnScreen{"Utf8SpelledUtf8NotInstalled", {"LC_CTYPE=de_DE.utf8"}, true, EN_DASH_UTF8},
        DashOnScreen{"Latin1NotInstalled", {"LANG=de_DE.ISO-8859-1"}, true, "-"},
        DashOnScreen{"NoLocaleNamed", {}, true, "-"}, DashOnScreen{"PlainCTerminal", {"LANG=C"}, true, "-"},
        DashOnScreen{"PosixOverUtf8", {"LANG=C.UTF-8", "LC_ALL=POSIX"}, true, "-"},
        DashOnScreen{"UnknownCharsetIsAscii", {"LANG=xx_XX.NOSUCHSET"}, true, "-"},
        DashOnScreen{"Utf8ButErrorsToAFile", {"LANG=C.UTF-8"}, false, "\x96"},
        DashOnScreen{"LcAllBeforeLang", {"LANG=de_DE.ISO-8859-1", "LC_ALL=de_DE.UTF-8"}, true, EN_DASH_UTF8},
        DashOnScreen{"ModifierLeftOut", {"LANG=de_DE.UTF-8@euro"}, true, EN_DASH_UTF8}),
    NameOf<DashOnScreen>);

// Wine gives the Windows build a real console on a terminal. Its screen is compared without escape
// sequences and white space; Enter is typed as "\r", once Wine's console has put the terminal in
// raw mode: before that the terminal would turn it into "\n", which the console takes for Ctrl-J.
void WaitForWineConsole(Terminal &terminal)
{
    ASSERT_TRUE(terminal.WaitForPlain("q)QuitProgram"));
    for (int tries = 0; tries < 200 && (terminal.Settings().c_lflag & ICANON) != 0; ++tries)
        terminal.Drain(10ms);
    ASSERT_EQ(terminal.Settings().c_lflag & ICANON, 0u);
}

TEST(WindowsConsole, AKeyTypedDuringARunEndsItAndBeginsTheNextMenuLine)
{
    WINE_ONLY();
    Terminal terminal;
    terminal.Start(OnFakeBoard("read_delay_ms=100"));
    WaitForWineConsole(terminal);
    terminal.Type("7\r");
    ASSERT_TRUE(terminal.WaitForPlain("1-Disable"));
    terminal.Type("1\r");
    ASSERT_TRUE(terminal.WaitForPlain("-1gotoMainmenu:"));
    terminal.Type("0\r");
    terminal.Drain(400ms);  // inside the run of 16 slowed reads
    terminal.Type("3");
    ASSERT_TRUE(terminal.WaitForPlain("LoopbackTest"));
    const std::string plain = Plain(terminal.screen);
    const size_t summary = plain.find("Valueswritten:");
    ASSERT_NE(summary, std::string::npos);
    const int count = atoi(plain.c_str() + summary + strlen("Valueswritten:"));
    EXPECT_GT(count, 0);
    EXPECT_LT(count, 16);
    terminal.Type("\r");
    ASSERT_TRUE(terminal.WaitForPlain("BytevaluereceivedfromGPIO=0x0"));
    // The test ended after the run: the menu came next, not another layout prompt.
    const std::string after = Plain(terminal.screen).substr(summary);
    EXPECT_EQ(after.find("-1gotoMainmenu:"), std::string::npos);
    EXPECT_NE(after.find("q)QuitProgram########################################################3"),
              std::string::npos)
        << after;
    terminal.Type("q\r");
    EXPECT_EQ(terminal.Wait(), 0);
}

class WindowsConsoleDash : public testing::TestWithParam<std::string> {};

// The texts are Windows-1252 whatever the system's code page: under Japanese (932, where 0x96 is
// the first byte of a character) the dash must not take the 7 with it.
TEST_P(WindowsConsoleDash, TheRangeMessageShowsItsEnDash)
{
    WINE_ONLY();
    Terminal terminal;
    TerminalStart start = OnFakeBoard("");
    start.environment.push_back("LANG=" + GetParam());
    start.environment.push_back("LC_ALL=" + GetParam());
    terminal.Start(start);
    WaitForWineConsole(terminal);
    terminal.Type("6\r9\r1\rq\r");
    EXPECT_EQ(terminal.Wait(), 0);
    EXPECT_NE(Plain(terminal.screen)
                  .find("ValidRange:0\xe2\x80\x93"
                        "7INVALIDPARAMETER"),
              std::string::npos)
        << terminal.screen;
}

INSTANTIATE_TEST_SUITE_P(Locales, WindowsConsoleDash, testing::Values("C.UTF-8", "ja_JP.UTF-8"),
                         [](const testing::TestParamInfo<std::string> &info) {
                             return info.param == "C.UTF-8" ? std::string("Utf8") : std::string("Japanese");
                         });

// Each stream is decided by its own handle: with standard output on the console and standard error
// in a file, the report goes to the file, its dash the byte 0x96.
TEST(WindowsConsole, AReportToAFileKeepsItsBytes)
{
    WINE_ONLY();
    Terminal terminal;
    TerminalStart start = OnFakeBoard("");
    const std::string errors = "/tmp/velmor-wine-errors-" + std::to_string(getpid());
    start.errorFile = errors;
    terminal.Start(start);
    WaitForWineConsole(terminal);
    terminal.Type("6\r9\r1\rq\r");
    EXPECT_EQ(terminal.Wait(), 0);
    EXPECT_EQ(ReadWholeFile(errors), text::Report("Velmor1185VIRGPIOOutputBit",
                                                  "Invalid Bit. Valid Range: 0\x96"
                                                  "7",
                                                  "INVALID PARAMETER"));
    unlink(errors.c_str());
}

// A system message shows in its own characters on the console whatever the system's language: here
// Russian, whose ANSI code page (1251) is not the program's own (1252).
TEST(WindowsConsole, ASystemMessageShowsInTheSystemsLanguage)
{
    WINE_ONLY();
    Terminal terminal;
    TerminalStart start;
    start.argv = {Setting("PROGRAM_WINE", "/usr/lib/wine/wine64"),
                  Setting("PROGRAM_NO_LIBRARY") + "/velmor-gpio-demo.exe"};
    start.environment = {"LANG=ru_RU.UTF-8", "LC_ALL=ru_RU.UTF-8"};
    terminal.Start(start);
    EXPECT_EQ(terminal.Wait(), 1 << 8);
    EXPECT_NE(Plain(terminal.screen)
                  .find("Cgos.dll:error126:\xd0\x9c\xd0\xbe\xd0\xb4\xd1\x83\xd0\xbb\xd1\x8c"
                        "\xd0\xbd\xd0\xb5\xd0\xbd\xd0\xb0\xd0\xb9\xd0\xb4\xd0\xb5\xd0\xbd."),
              std::string::npos)
        << terminal.screen;
}

}  // namespace

namespace {

// A script redirected into the program from an interactive console (cmd in a window): a key typed
// in the window ends no run, since it could never become the menu's next line; the script's
// answers stay answers. Wine reads the console's keys only once something has read the console,
// so the program is started from an interactive cmd, as a user starts it.
TEST(RedirectedInput, AKeyInTheConsoleEndsNoRun)
{
    if (!UnderWine()) GTEST_SKIP() << "the Windows console";
    const std::string folder = Setting("PROGRAM_FAKE");
    const std::string script = "/tmp/velmor-redirected-" + std::to_string(getpid()) + ".txt";
    {
        FILE *file = fopen(script.c_str(), "w");
        ASSERT_NE(file, nullptr);
        fputs("7\r\n0\r\n0\r\n0\r\n-1\r\nq\r\n", file);
        fclose(file);
    }
    Tmux tmux;
    ASSERT_TRUE(tmux.StartShell(100, 40, Setting("PROGRAM_WINE", "/usr/lib/wine/wine64") + " cmd"));
    ASSERT_TRUE(tmux.WaitFor(">")) << tmux.Screen();
    tmux.Literally("set FAKE_CGOS=read_delay_ms=100");
    tmux.Keys("Enter");
    tmux.Literally("Z:" + folder + "/velmor-gpio-demo.exe < Z:" + script);
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor("Output: 0x")) << tmux.Screen();
    tmux.Keys("z");
    EXPECT_TRUE(tmux.WaitFor("completed.")) << tmux.Screen(true);
    const std::string screen = tmux.Screen(true);
    EXPECT_EQ(Occurrences(screen, "Values written : 16"), 2u) << screen;
    EXPECT_EQ(screen.find("Please enter a valid option"), std::string::npos) << screen;
    unlink(script.c_str());
}

}  // namespace
