// The program as a job of a shell that puts no terminal settings of its own back (dash), drawn by
// tmux: what the program leaves at a stop, in the background and at its end is what the shell and
// the user get.
#include "tests/terminal/editor_session.h"
#include "tests/terminal/tmux.h"
#include "tests/transcript/dialogue.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

using namespace editor_session;

const std::string SLOW_BOARD = "read_delay_ms=20";

// dash in tmux, its settings at the start kept in a file, the demo started on a slowed board, or
// on one whose reads wait at a gate the test opens a read at a time (GATED).
struct ShellJob {
    Tmux tmux;
    std::string settingsFile = tmux.socket + ".stty";
    std::string gateFile = tmux.socket + ".gate";
    const std::string GATED = "read_gate=" + gateFile;

    // Lets the board make reads reads in all: a run goes on to them, and waits there.
    void AllowReads(unsigned reads) const
    {
        std::ofstream gate(gateFile + ".new");
        gate << reads << "\n";
        gate.close();
        rename((gateFile + ".new").c_str(), gateFile.c_str());
    }

    bool Start(const std::string &board = SLOW_BOARD, const std::string &shell = "dash -i")
    {
        if (!tmux.StartShell(80, 30, shell)) return false;
        Shell("stty -g > " + settingsFile + "; echo kept");
        if (!tmux.WaitFor("kept\n")) return false;
        tmux.Literally(DemoCommand("", "", board));
        tmux.Keys("Enter");
        return tmux.WaitFor("q) Quit Program");
    }
    void Shell(const std::string &command) const
    {
        tmux.Literally(command);
        tmux.Keys("Enter");
    }
    // The terminal's settings now are the ones from the start, as the shell sees them.
    bool SettingsAsAtTheStart(const std::string &mark) const
    {
        Shell("stty -g | cmp -s - " + settingsFile + " && echo " + mark + "-same || echo " + mark +
              "-differ");
        return tmux.WaitFor(mark + "-same\n");
    }
    // At choice 5's prompt with 12 typed.
    bool AtBytePromptWith12() const
    {
        tmux.Keys("5 Enter");
        if (!tmux.WaitFor(text::BYTE_PROMPT)) return false;
        tmux.Keys("12");
        return tmux.WaitFor(text::BYTE_PROMPT + "12");
    }
    // At choice 5's prompt with 12 typed, stopped, echo turned off, and in the foreground again:
    // the prompt and 12 drawn again, unechoed keys to come.
    bool EchoTurnedOffWhileStoppedAt12() const
    {
        if (!AtBytePromptWith12()) return false;
        tmux.Keys("C-z");
        if (!tmux.WaitFor("Stopped")) return false;
        Shell("stty -echo; echo echo-off");
        if (!tmux.WaitFor("\necho-off\n")) return false;
        Shell("fg");
        return tmux.WaitFor(text::BYTE_PROMPT + "12\n", "echo-off\n");
    }
    // Returns once the program has read the layout's answer: the run has begun.
    bool StartRun(const std::string &verbose) const
    {
        tmux.Keys("7 Enter");
        tmux.WaitFor("1-Disable");
        tmux.Keys(verbose + " Enter");
        tmux.WaitFor(LAYOUT_ASKED);
        tmux.Keys("0 Enter");
        return tmux.WaitForKeysRead();
    }
    ~ShellJob()
    {
        unlink(settingsFile.c_str());
        unlink(gateFile.c_str());
    }
};

bool Ended(pid_t pid)
{
    for (int tries = 0; tries < 100; ++tries) {
        const char state = StateOf(pid);
        if (state == '-' || state == 'Z') return true;
        std::this_thread::sleep_for(30ms);
    }
    return false;
}

// Waits until the process is in the given state ('S' for waiting, 'T' for stopped), or gone.
bool InState(pid_t pid, char wanted)
{
    for (int tries = 0; tries < 300; ++tries) {
        const char state = StateOf(pid);
        if (state == wanted || (wanted == 'S' && state == 'R')) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

class KillAfterBg : public testing::TestWithParam<std::string> {};

// After Ctrl-Z and bg, kill %1 ends the program while its run goes on, under dash and bash:
// nothing it does from the background touches the terminal's settings (that would stop it).
TEST_P(KillAfterBg, EndsTheProgram)
{
    ShellJob job;
    job.AllowReads(1);  // the run waits at its second read
    ASSERT_TRUE(job.Start(job.GATED, GetParam())) << job.tmux.Screen();
    ASSERT_TRUE(job.StartRun("0")) << job.tmux.Screen();
    ASSERT_TRUE(job.tmux.WaitFor("Output: 0x")) << job.tmux.Screen();
    job.tmux.Keys("C-z");
    ASSERT_TRUE(job.tmux.WaitFor("Stopped")) << job.tmux.Screen();
    const pid_t program = job.tmux.JobOfShell();
    ASSERT_GT(program, 0);
    job.Shell("bg");
    ASSERT_TRUE(InState(program, 'S')) << "state " << StateOf(program) << "\n" << job.tmux.Screen();
    job.Shell("kill %1");
    EXPECT_TRUE(Ended(program)) << "state " << StateOf(program) << "\n" << job.tmux.Screen();
    EXPECT_TRUE(job.SettingsAsAtTheStart("after-kill")) << job.tmux.Screen();
}

INSTANTIATE_TEST_SUITE_P(Shells, KillAfterBg, testing::Values("dash -i", "bash --norc --noprofile -i"),
                         [](const testing::TestParamInfo<std::string> &info) {
                             return info.param.substr(0, info.param.find(' '));
                         });

// A run that ends in the background stops the program when it would read the next line, as any
// program that reads from the background stops (tty input), never on a change of the terminal
// (tty output); fg then draws the prompt and edits the line.
TEST(ShellJobs, ARunEndedInTheBackgroundWaitsForTheForegroundToRead)
{
    ShellJob job;
    ASSERT_TRUE(job.Start()) << job.tmux.Screen();
    ASSERT_TRUE(job.StartRun("1")) << job.tmux.Screen();
    job.tmux.Keys("C-z");
    ASSERT_TRUE(job.tmux.WaitFor("Stopped")) << job.tmux.Screen();
    const pid_t program = job.tmux.JobOfShell();
    ASSERT_GT(program, 0);
    job.Shell("bg");
    ASSERT_TRUE(job.tmux.WaitFor("Values written")) << job.tmux.Screen();
    ASSERT_TRUE(InState(program, 'T')) << "state " << StateOf(program) << "\n" << job.tmux.Screen();
    job.Shell("jobs");
    ASSERT_TRUE(job.tmux.WaitFor("Stopped (tty input)", "jobs\n")) << job.tmux.Screen();
    EXPECT_TRUE(job.SettingsAsAtTheStart("stopped")) << job.tmux.Screen();
    job.Shell("fg");
    ASSERT_TRUE(job.tmux.WaitFor("-1 go to Main menu:", "fg\n")) << job.tmux.Screen();
    job.tmux.Keys("2 Left Delete");  // -1 when edited; 2 and characters on the kernel's line
    job.tmux.Literally("-1");
    job.tmux.Keys("Enter");
    ASSERT_TRUE(job.tmux.WaitFor("q) Quit Program", LAYOUT_ASKED + "-1\n")) << job.tmux.Screen();
    job.tmux.Keys("q Enter");
    EXPECT_TRUE(job.tmux.WaitFor("completed.")) << job.tmux.Screen();
}

// A second Ctrl-Z after fg stops the program again and gives the terminal back as it was; fg then
// goes on with the line.
TEST(ShellJobs, ASecondCtrlZGivesTheTerminalBackAgain)
{
    ShellJob job;
    ASSERT_TRUE(job.Start()) << job.tmux.Screen();
    ASSERT_TRUE(job.AtBytePromptWith12()) << job.tmux.Screen();
    for (const std::string stop : {"first", "second"}) {
        job.tmux.Keys("C-z");
        ASSERT_TRUE(job.tmux.WaitFor("Stopped", stop == "first" ? "" : "fg\n")) << job.tmux.Screen();
        EXPECT_TRUE(job.SettingsAsAtTheStart(stop)) << job.tmux.Screen();
        job.Shell("fg");
        ASSERT_TRUE(job.tmux.WaitFor(text::BYTE_PROMPT + "12", stop + "-")) << job.tmux.Screen();
    }
    job.tmux.Keys("3 Enter q Enter q Enter");
    EXPECT_TRUE(job.tmux.WaitFor("The Byte value  123 is sent")) << job.tmux.Screen();
    EXPECT_TRUE(job.tmux.WaitFor("completed.")) << job.tmux.Screen();
    EXPECT_TRUE(job.SettingsAsAtTheStart("at-the-end")) << job.tmux.Screen();
}

// Echo turned off while the program is stopped: fg draws the prompt and the line so far again, as
// after every stop, and the kernel's line reads on from there, showing nothing typed, as the user
// asked: the answer is the line shown and the keys typed after it.
TEST(ShellJobs, EchoTurnedOffWhileStoppedShowsTheLineSoFar)
{
    ShellJob job;
    ASSERT_TRUE(job.Start()) << job.tmux.Screen();
    ASSERT_TRUE(job.EchoTurnedOffWhileStoppedAt12()) << job.tmux.Screen();
    job.tmux.Keys("3 Enter");
    EXPECT_TRUE(job.tmux.WaitFor(text::BYTE_PROMPT + "12The Byte value  123 is sent", "echo-off\n"))
        << job.tmux.Screen();
    job.tmux.Keys("q Enter q Enter");
    EXPECT_TRUE(job.tmux.WaitFor("completed.")) << job.tmux.Screen();
    job.Shell("stty echo");
}

// Echo turned on again at a later stop gives the line to the editor at fg, at once: the prompt is
// drawn again, and the keys from then on are the editor's (a Left arrow moves the cursor). The
// kernel's line dropped what it held at the Ctrl-Z, as it always does.
TEST(ShellJobs, EchoTurnedOnAgainWhileStoppedGivesTheLineToTheEditor)
{
    ShellJob job;
    ASSERT_TRUE(job.Start()) << job.tmux.Screen();
    ASSERT_TRUE(job.EchoTurnedOffWhileStoppedAt12()) << job.tmux.Screen();
    job.tmux.Keys("C-z");
    ASSERT_TRUE(job.tmux.WaitFor("Stopped", "echo-off\n")) << job.tmux.Screen();
    job.Shell("stty echo; echo echo-on");
    ASSERT_TRUE(job.tmux.WaitFor("# echo-on\n")) << job.tmux.Screen();  // typed unechoed
    job.Shell("fg");
    ASSERT_TRUE(job.tmux.WaitFor(text::BYTE_PROMPT, "echo-on\n")) << job.tmux.Screen();
    job.tmux.Keys("4 Left 5");
    ASSERT_TRUE(job.tmux.WaitFor(text::BYTE_PROMPT + "54\n", "echo-on\n")) << job.tmux.Screen();
    job.tmux.Keys("Enter");
    EXPECT_TRUE(job.tmux.WaitFor("The Byte value  54 is sent", "echo-on\n")) << job.tmux.Screen();
    job.tmux.Keys("q Enter q Enter");
    EXPECT_TRUE(job.tmux.WaitFor("completed.")) << job.tmux.Screen();
    EXPECT_TRUE(job.SettingsAsAtTheStart("at-the-end")) << job.tmux.Screen();
}

// Started with echo off, the program reads the kernel's line; echo turned on while it is stopped
// gives the line to the editor at fg.
TEST(ShellJobs, StartedWithoutEchoTakesTheEditorOnceEchoIsOn)
{
    ShellJob job;
    ASSERT_TRUE(job.tmux.StartShell(80, 30, "dash -i"));
    job.Shell("stty -echo; " + DemoCommand("", "", SLOW_BOARD));
    ASSERT_TRUE(job.tmux.WaitFor("q) Quit Program")) << job.tmux.Screen();
    job.tmux.Keys("5 Enter");
    ASSERT_TRUE(job.tmux.WaitFor(text::BYTE_PROMPT)) << job.tmux.Screen();
    job.tmux.Keys("C-z");
    ASSERT_TRUE(job.tmux.WaitFor("Stopped")) << job.tmux.Screen();
    job.Shell("stty echo; echo echo-on");  // typed unechoed
    ASSERT_TRUE(job.tmux.WaitFor("# echo-on\n")) << job.tmux.Screen();
    job.Shell("fg");
    ASSERT_TRUE(job.tmux.WaitFor(text::BYTE_PROMPT, "echo-on\n")) << job.tmux.Screen();
    job.tmux.Keys("4 Left 5");
    ASSERT_TRUE(job.tmux.WaitFor(text::BYTE_PROMPT + "54\n", "echo-on\n")) << job.tmux.Screen();
    job.tmux.Keys("Enter");
    EXPECT_TRUE(job.tmux.WaitFor("The Byte value  54 is sent", "echo-on\n")) << job.tmux.Screen();
    job.tmux.Keys("q Enter q Enter");
    EXPECT_TRUE(job.tmux.WaitFor("completed.")) << job.tmux.Screen();
}

// kill -STOP, which no program can catch, then fg: a continue with no Ctrl-Z before it draws the
// prompt and the unfinished line again.
TEST(ShellJobs, StopSignalThenFgDrawsTheLineAgain)
{
    ShellJob job;
    ASSERT_TRUE(job.Start()) << job.tmux.Screen();
    ASSERT_TRUE(job.AtBytePromptWith12()) << job.tmux.Screen();
    const pid_t program = job.tmux.JobOfShell();
    ASSERT_GT(program, 0);
    ASSERT_EQ(kill(program, SIGSTOP), 0);
    ASSERT_TRUE(job.tmux.WaitFor("Stopped")) << job.tmux.Screen();
    job.Shell("fg");
    ASSERT_TRUE(job.tmux.WaitFor(text::BYTE_PROMPT + "12", "Stopped")) << job.tmux.Screen();
    job.tmux.Keys("3 Enter q Enter q Enter");
    EXPECT_TRUE(job.tmux.WaitFor("The Byte value  123 is sent")) << job.tmux.Screen();
}

// A run that goes on after Ctrl-Z and bg prints its lines (tostop is off), is not stopped by a
// change of settings, and a line typed for the shell meanwhile ends no run: it is the shell's.
// Waits until the screen's history holds more of a verbose run's lines than it did.
bool MoreOutputThan(const Tmux &tmux, size_t lines)
{
    for (int tries = 0; tries < 800; ++tries) {
        if (Occurrences(tmux.Screen(true), "Output: 0x") > lines) return true;
        std::this_thread::sleep_for(25ms);
    }
    return false;
}

TEST(ShellJobs, ARunGoesOnInTheBackground)
{
    ShellJob job;
    job.AllowReads(1);
    ASSERT_TRUE(job.Start(job.GATED)) << job.tmux.Screen();
    ASSERT_TRUE(job.StartRun("0")) << job.tmux.Screen();
    ASSERT_TRUE(job.tmux.WaitFor("Output: 0x")) << job.tmux.Screen();
    job.tmux.Keys("C-z");
    ASSERT_TRUE(job.tmux.WaitFor("Stopped")) << job.tmux.Screen();
    const pid_t program = job.tmux.JobOfShell();
    ASSERT_GT(program, 0);
    const size_t stopped = Occurrences(job.tmux.Screen(true), "Output: 0x");
    job.Shell("bg");
    job.AllowReads(2);
    ASSERT_TRUE(MoreOutputThan(job.tmux, stopped)) << "the run did not go on: " << job.tmux.Screen();
    job.Shell("echo typed-for-the-shell");
    ASSERT_TRUE(job.tmux.WaitFor("\ntyped-for-the-shell")) << job.tmux.Screen();
    // Still running after the shell took its line: it writes on, and is not stopped.
    const size_t before = Occurrences(job.tmux.Screen(true), "Output: 0x");
    job.AllowReads(3);
    EXPECT_TRUE(MoreOutputThan(job.tmux, before)) << job.tmux.Screen();
    EXPECT_NE(StateOf(program), 'T') << "stopped in the background";
    EXPECT_EQ(job.tmux.Screen(true).find("Values written"), std::string::npos) << "a run ended";
    job.Shell("fg");
    job.tmux.Keys("x");
    job.tmux.Screen();    // a later command: the key has reached the terminal
    job.AllowReads(100);  // the cycle ends, and with the key seen, the run
    ASSERT_TRUE(job.tmux.WaitFor("Values written")) << job.tmux.Screen();
    job.tmux.Keys("C-u q Enter");
    EXPECT_TRUE(job.tmux.WaitFor("completed.")) << job.tmux.Screen();
}

}  // namespace
