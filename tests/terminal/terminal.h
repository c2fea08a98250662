// A pseudo-terminal with a program on it: typing, reading the screen, and the program's end.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

struct TerminalStart {
    std::vector<std::string> argv;
    std::vector<std::string> environment;  // NAME=VALUE, set in the program's environment
    enum Kind { SESSION_LEADER, NO_CONTROLLING_TERMINAL, JOB } kind = SESSION_LEADER;
    std::string errorFile;            // standard error into this file instead of the terminal
    std::string outputFile;           // standard output into this file instead of the terminal
    bool nonBlocking = false;         // the terminal left non-blocking, as some parents leave it
    std::vector<int> ignoredSignals;  // ignored by the parent, as with trap '' INT
};

struct Terminal {
    int master = -1;
    int slave = -1;
    pid_t child = -1;
    std::string screen;  // everything the program wrote

    Terminal();
    ~Terminal();
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    // Starts the program with its standard streams on the terminal: as the leader of a new session
    // that the terminal controls, in a session without a controlling terminal, or as a foreground
    // job of the caller's session (the caller ignoring SIGTTOU, as a shell does).
    void Start(const TerminalStart &start);

    // Starts a job-control parent on the terminal, as a shell: it starts the program as its
    // foreground job, waits for it to stop (Ctrl-Z) and takes the terminal back, then ends with
    // what afterStop returns, given the job and the terminal's settings from before the job.
    void StartUnderShell(TerminalStart job,
                         const std::function<int(pid_t job, const termios &before)> &afterStop);

    termios Settings() const;
    // The processor time the program has used so far, in clock ticks.
    long ProcessorTicks() const;
    void Type(const std::string &keys);

    // Waits until the terminal's input holds at least count bytes to be read: keys typed have
    // reached its line discipline, before the program reads them.
    bool WaitForInputQueued(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    // Until the program has read every byte typed.
    bool WaitForInputRead(std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    // Until the program waits for input with nothing else to do (process_state.h), every byte typed
    // read; then reads all it wrote.
    bool WaitUntilWaitingForInput(std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Until the program is in the state given (one of process_state.h), reading what it writes.
    bool WaitForProgramState(bool (*state)(pid_t),
                             std::chrono::milliseconds limit = std::chrono::seconds(20));

    // Reads what the program writes until the screen, from offset on, holds text.
    bool WaitFor(const std::string &text, size_t from = 0,
                 std::chrono::milliseconds limit = std::chrono::seconds(20));
    // The same on the screen with escape sequences and white space removed.
    bool WaitForPlain(const std::string &text, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Keeps reading for a while, so the program never blocks on a full terminal.
    void Drain(std::chrono::milliseconds duration);

    // Waits for the program's end (reading on meanwhile) and returns its wait status.
    int Wait(std::chrono::milliseconds limit = std::chrono::seconds(20));
};

bool SameSettings(const termios &a, const termios &b);

// The fake board's script word for reads that wait at this process's gate (read_gate), the gate
// letting the first reads reads be made: a run makes them, then waits in the board.
std::string GatedReads(unsigned reads);
// Lets the board make reads reads in all.
void AllowReads(unsigned reads);
constexpr unsigned ALL_READS = 1000;

// The demo on the fake board with the given script, on a terminal of the type given: program
// names the build's program, run natively or under Wine.
TerminalStart DemoOnFakeBoard(const std::string &script, const std::string &program, const std::string &type);

// A table's case is named in test names by its name field.
template <typename Case>
std::string NameOf(const testing::TestParamInfo<Case> &info)
{
    return info.param.name;
}

// The screen without escape sequences and without white space: what a Windows console under Wine
// draws can be compared only so.
std::string Plain(const std::string &screen);

// How often text stands in a screen.
size_t Occurrences(const std::string &screen, const std::string &text);

// The terminal turns each "\n" the program writes into "\r\n".
std::string OnScreen(const std::string &text);
