// Sessions of the demo on a pseudo-terminal with the line editor, for the editor's tests.
#pragma once

#include "tests/terminal/process_state.h"
#include "tests/terminal/terminal.h"
#include "tests/transcript/dialogue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <csignal>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace editor_session {

using namespace std::chrono_literals;

inline const std::string EDITOR = "velmor-gpio-demo";
inline const std::string NO_TERMINFO = "velmor-gpio-demo-no-terminfo";  // a system without libtinfo
inline const std::string LEFT = "\x1b[D", RIGHT = "\x1b[C", UP = "\x1b[A", DOWN = "\x1b[B";
inline const std::string HOME = "\x1b[H", END = "\x1b[F", DELETE = "\x1b[3~";
inline const std::string LAYOUT_ASKED = "-1 go to Main menu: ";

// The demo on the fake board on a terminal type the system knows.
inline TerminalStart OnFakeBoard(const std::string &script, const std::string &program = EDITOR)
{
    return DemoOnFakeBoard(script, program, "xterm");
}

// The shell's command line that starts the demo on the fake board, before and after the program
// as given.
inline std::string CommandOf(const TerminalStart &start, const std::string &before = "",
                             const std::string &after = "")
{
    std::string command = before + "env";
    for (const std::string &setting : start.environment) command += " " + setting;
    return command + " " + start.argv[0] + after;
}

inline std::string DemoCommand(const std::string &before = "", const std::string &after = "",
                               const std::string &script = "")
{
    return CommandOf(OnFakeBoard(script), before, after);
}

// Starts the demo under a job-control parent that, when the job stops, sets the terminal to what
// changed makes of the settings from before the job, as stty would while it is stopped, says so on
// the pipe whose read end *said gets, and continues the job in the foreground.
inline void StartUnderShellThatChangesSettings(Terminal &terminal, int *said, termios (*changed)(termios))
{
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    terminal.StartUnderShell(
        OnFakeBoard(""), [&terminal, changed, pipeEnds](pid_t job, const termios &before) {
            const termios settings = changed(before);
            if (tcsetattr(terminal.slave, TCSANOW, &settings) != 0 || write(pipeEnds[1], "s", 1) != 1)
                return 91;
            tcsetpgrp(terminal.slave, job);  // fg
            kill(-job, SIGCONT);
            int status = 0;
            if (waitpid(job, &status, 0) != job) return 92;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 93;
        });
    close(pipeEnds[1]);
    *said = pipeEnds[0];
}

// Types Ctrl-Z and waits until the parent has changed the settings.
inline void StopForTheChange(Terminal &terminal, int said)
{
    terminal.Type("\x1a");
    char seen = 0;
    ASSERT_EQ(read(said, &seen, 1), 1);
    close(said);
}

// The values that choice 5 said it sent, in order.
inline std::vector<int> ValuesSent(const std::string &screen)
{
    std::vector<int> sent;
    const std::string mark = "The Byte value  ";
    for (size_t at = screen.find(mark); at != std::string::npos; at = screen.find(mark, at + 1))
        sent.push_back(atoi(screen.c_str() + at + mark.size()));
    return sent;
}

// Waits until the editor has the terminal: keys typed before would make a whole line typed ahead,
// which the kernel's line reads.
inline void WaitForEditor(Terminal &terminal)
{
    for (int tries = 0; tries < 400 && (terminal.Settings().c_lflag & ICANON) != 0; ++tries)
        terminal.Drain(5ms);
    EXPECT_EQ(terminal.Settings().c_lflag & ICANON, 0u) << "the editor did not start";
}

// Types each answer at choice 5 once the editor reads it, then leaves; returns the values sent.
inline std::vector<int> WriteBytes(Terminal &terminal, const std::vector<std::string> &answers,
                                   bool edited = true)
{
    EXPECT_TRUE(terminal.WaitFor("q) Quit Program"));
    terminal.Type("5\r");
    size_t from = 0;
    for (const std::string &answer : answers) {
        EXPECT_TRUE(terminal.WaitFor(text::BYTE_PROMPT, from)) << terminal.screen;
        from = terminal.screen.find(text::BYTE_PROMPT, from) + 1;
        if (edited) WaitForEditor(terminal);
        terminal.Type(answer + "\r");
    }
    EXPECT_TRUE(terminal.WaitFor(text::BYTE_PROMPT, from));
    terminal.Type("q\rq\r");
    EXPECT_EQ(terminal.Wait(), 0);
    return ValuesSent(terminal.screen);
}

// Starts a loopback run from the menu: verbose ("0") or not ("1"), with layout 0. With the editor,
// the menu's line is typed once the editor reads it, so that it holds the terminal for the run.
inline void StartLoopbackRun(Terminal &terminal, const std::string &verbose, bool edited = true)
{
    EXPECT_TRUE(terminal.WaitFor("q) Quit Program"));
    if (edited) WaitForEditor(terminal);
    terminal.Type("7\r");
    EXPECT_TRUE(terminal.WaitFor("1-Disable"));
    terminal.Type(verbose + "\r");
    EXPECT_TRUE(terminal.WaitFor(LAYOUT_ASKED));
    terminal.Type("0\r");
}

// Waits until a run on the kernel's line has first looked at the keys: from then on to the next
// line read, canonical mode is held off.
inline bool WaitForRunsFirstLook(Terminal &terminal)
{
    const auto end = std::chrono::steady_clock::now() + 20s;
    while ((terminal.Settings().c_lflag & ICANON) != 0)
        if (std::chrono::steady_clock::now() > end) return false;
    return true;
}

// Ends a slowed loopback run with a key typed without Enter; returns where the menu after it ends.
inline size_t EndRunWithKey(Terminal &terminal, const std::string &key)
{
    StartLoopbackRun(terminal, "1");
    EXPECT_TRUE(terminal.WaitForProgramState(InBoardDelay));  // inside the run of 16 slowed reads
    terminal.Type(key);
    EXPECT_TRUE(terminal.WaitFor("Loopback Test"));
    const std::string menu = OnScreen(text::MENU);
    const size_t summary = terminal.screen.find("Values written");
    EXPECT_TRUE(terminal.WaitFor(menu, summary));
    return terminal.screen.find(menu, summary) + menu.size();
}

}  // namespace editor_session
