// The layer's cost per port operation and per loopback run, against direct board-library calls.
// The program chooses its own standard input for each figure: a pipe with nothing written, and a
// pseudo-terminal of its own, controlled by a session of its own, with nothing typed; that
// terminal read through the kernel's line (standard output elsewhere) or, with standard output on
// it too, through the line editor. A figure refuses to stand when its input is not what it says.
#include "board/cgos.h"
#include "gpio/velmor_gpio.h"
#include "platform/console_input.h"
#include "platform/keypress.h"
#include "platform/linux/terminal/terminal_modes.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <chrono>
#include <termios.h>
#include <thread>
#include <unistd.h>

// Every terminal query of the key-press test asks first whether the program is in the foreground:
// counting those calls counts the queries.
static unsigned long g_terminalQueries = 0;
extern "C" pid_t __real_tcgetpgrp(int fd);
// The program's own system calls of the terminal and of signals, counted as they are made.
static unsigned long g_systemCalls = 0;
static unsigned long g_signalActions = 0;

extern "C" pid_t __wrap_tcgetpgrp(int fd)
{
    ++g_terminalQueries;
    ++g_systemCalls;
    return __real_tcgetpgrp(fd);
}

extern "C" int __real_poll(pollfd *fds, nfds_t count, int timeout);
extern "C" int __wrap_poll(pollfd *fds, nfds_t count, int timeout)
{
    ++g_systemCalls;
    return __real_poll(fds, count, timeout);
}

extern "C" int __real_tcgetattr(int fd, termios *settings);
extern "C" int __wrap_tcgetattr(int fd, termios *settings)
{
    ++g_systemCalls;
    return __real_tcgetattr(fd, settings);
}

extern "C" int __real_tcsetattr(int fd, int when, const termios *settings);
extern "C" int __wrap_tcsetattr(int fd, int when, const termios *settings)
{
    ++g_systemCalls;
    return __real_tcsetattr(fd, when, settings);
}

extern "C" int __real_sigprocmask(int how, const sigset_t *set, sigset_t *old);
extern "C" int __wrap_sigprocmask(int how, const sigset_t *set, sigset_t *old)
{
    ++g_systemCalls;
    return __real_sigprocmask(how, set, old);
}

extern "C" int __real_sigaction(int number, const struct sigaction *action, struct sigaction *old);
extern "C" int __wrap_sigaction(int number, const struct sigaction *action, struct sigaction *old)
{
    ++g_systemCalls;
    ++g_signalActions;
    return __real_sigaction(number, action, old);
}

extern "C" ssize_t __real_read(int fd, void *buffer, size_t count);
extern "C" ssize_t __wrap_read(int fd, void *buffer, size_t count)
{
    ++g_systemCalls;
    return __real_read(fd, buffer, count);
}

namespace {

constexpr uint32_t HANDLE = 1;
int g_master = -1;  // the benchmark's own terminal, where it types the line read before each run
constexpr unsigned long MOST_CALLS_OF_A_FIRST_CHECK_FOR_THE_EDITOR = 2;
constexpr int LOOPBACK_CYCLES = 16;

bool EditorFigure();

struct OpenBoard {
    OpenBoard()
    {
        Velmor1185VIRGPIOInit();
        Velmor1185VIRGPIOConfig(0xF0);
    }
    ~OpenBoard() { Velmor1185VIRGPIOClose(); }
};

void DirectRead(benchmark::State &state)
{
    OpenBoard board;
    uint32_t value = 0;
    for (auto _ : state) {
        CgosIORead(HANDLE, 0, &value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(DirectRead);

void LayerInputByte(benchmark::State &state)
{
    OpenBoard board;
    uint32_t value = 0;
    for (auto _ : state) {
        Velmor1185VIRGPIOInputByte(&value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(LayerInputByte);

void DirectWrite(benchmark::State &state)
{
    OpenBoard board;
    uint32_t value = 0;
    for (auto _ : state) benchmark::DoNotOptimize(CgosIOWrite(HANDLE, 0, ++value & 0xFF));
}
BENCHMARK(DirectWrite);

void LayerOutputByte(benchmark::State &state)
{
    OpenBoard board;
    uint32_t value = 0;
    for (auto _ : state) benchmark::DoNotOptimize(Velmor1185VIRGPIOOutputByte(++value & 0xFF));
}
BENCHMARK(LayerOutputByte);

void DirectReadModifyWrite(benchmark::State &state)
{
    OpenBoard board;
    uint32_t value = 0;
    for (auto _ : state) {
        CgosIORead(HANDLE, 0, &value);
        benchmark::DoNotOptimize(CgosIOWrite(HANDLE, 0, value | 0x2));
    }
}
BENCHMARK(DirectReadModifyWrite);

void LayerOutputBit(benchmark::State &state)
{
    OpenBoard board;
    for (auto _ : state) benchmark::DoNotOptimize(Velmor1185VIRGPIOOutputBit(1, 1));
}
BENCHMARK(LayerOutputBit);

// One loopback run: the same 32 board calls made directly...
void LoopbackRunDirect(benchmark::State &state)
{
    OpenBoard board;
    uint32_t value = 0;
    for (auto _ : state) {
        for (uint32_t k = 0; k < LOOPBACK_CYCLES; ++k) {
            CgosIOWrite(HANDLE, 0, k);
            CgosIORead(HANDLE, 0, &value);
        }
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(LoopbackRunDirect);

// Standard input as the figure says: a pipe, or as users meet it in a loopback run with nothing
// typed, a terminal in the foreground (so the key-press test does ask it) with nothing waiting.
bool InputIsAsFigureSays(bool onTerminal)
{
    if (!onTerminal) return !isatty(STDIN_FILENO);
    int waiting = -1;
    return isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp() &&
           ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting == 0;
}

// The line that the program reads before each run (its layout answer): typed on the terminal,
// or written to the pipe, then read through the console input as the dialogue reads it.
bool ReadAnswerLine()
{
    const int target = g_master >= 0 ? g_master : STDOUT_FILENO;
    if (g_master >= 0 && write(target, "0\n", 2) != 2) return false;
    for (int c = 0; c != '\n';)
        if ((c = ConsoleReadByte()) < 0) return false;
    return true;
}

// One loopback run's sixteen cycles through the layer, with the key-press test of each; returns
// how many checks saw a key.
inline uint64_t LoopbackCycles(uint32_t *value)
{
    uint64_t keysSeen = 0;
    for (uint32_t k = 0; k < LOOPBACK_CYCLES; ++k) {
        Velmor1185VIRGPIOOutputByte(k);
        Velmor1185VIRGPIOInputByte(value);
        keysSeen += ConsoleKeyPressWaiting() ? 1 : 0;
    }
    return keysSeen;
}

// A loopback run as the program makes it: on a terminal the console read of its layout answer
// (not timed) comes first, then the cycles. A run that asked the terminal other than once, or saw
// a key, is refused: it is not a run with nothing typed.
void LoopbackRunLayer(benchmark::State &state, bool onTerminal)
{
    if (!InputIsAsFigureSays(onTerminal)) {
        state.SkipWithError("standard input is not what this figure is of");
        return;
    }
    OpenBoard board;
    uint32_t value = 0;
    uint64_t keysSeen = 0;
    uint64_t runs = 0;
    bool read = true;
    unsigned long queries = 0;  // by the runs' key-press tests, not by the line reads
    if (onTerminal) {
        for (auto _ : state) {
            state.PauseTiming();
            read = ReadAnswerLine() && read;
            state.ResumeTiming();
            const unsigned long queriesBefore = g_terminalQueries;
            keysSeen += LoopbackCycles(&value);
            queries += g_terminalQueries - queriesBefore;
            ++runs;
            benchmark::DoNotOptimize(value);
        }
    } else {
        for (auto _ : state) {
            keysSeen += LoopbackCycles(&value);
            benchmark::DoNotOptimize(value);
        }
    }
    if (!read) state.SkipWithError("the line before a run could not be read");
    if (keysSeen != 0) state.SkipWithError("a key was waiting: not a run with nothing typed");
    if (onTerminal && queries != runs) state.SkipWithError("a run asked the terminal other than once");
}

// One key-press test: the first of a run, right after the console was read, which asks the
// terminal; or a later one, which does not.
void KeyPressTest(benchmark::State &state, bool onTerminal, bool first)
{
    if (!InputIsAsFigureSays(onTerminal)) {
        state.SkipWithError("standard input is not what this figure is of");
        return;
    }
    uint64_t keysSeen = 0;
    uint64_t checks = 0;
    bool read = true;
    ConsoleKeyPressWaiting();  // a later check follows a first one
    unsigned long queries = 0;
    unsigned long checkCalls = 0;
    for (auto _ : state) {
        if (first) {
            state.PauseTiming();
            read = ReadAnswerLine() && read;
            state.ResumeTiming();
        }
        const unsigned long callsBefore = g_systemCalls;
        const unsigned long queriesBefore = g_terminalQueries;
        keysSeen += ConsoleKeyPressWaiting() ? 1 : 0;
        checkCalls += g_systemCalls - callsBefore;
        queries += g_terminalQueries - queriesBefore;
        ++checks;
    }
    state.counters["system_calls"] =
        benchmark::Counter(static_cast<double>(checkCalls) / static_cast<double>(checks));
    if (EditorFigure() && first && checkCalls > MOST_CALLS_OF_A_FIRST_CHECK_FOR_THE_EDITOR * checks)
        state.SkipWithError("a first check on the editor's terminal made more than 2 system calls");
    if (!read) state.SkipWithError("the line before a check could not be read");
    if (keysSeen != 0) state.SkipWithError("a key was waiting: not a check with nothing typed");
    if (onTerminal && first && queries != checks)
        state.SkipWithError("a first check did not ask the terminal");
    // The coarse clock lets a later check ask again after a millisecond or so, no more often.
    constexpr uint64_t CHECKS_PER_QUERY_AT_LEAST = 100;
    if (onTerminal && !first && queries * CHECKS_PER_QUERY_AT_LEAST > checks + CHECKS_PER_QUERY_AT_LEAST)
        state.SkipWithError("later checks asked the terminal");
}

// One line read through the line editor, typed and read as the dialogue reads it. After the first
// line, reading one changes no signal's action.
void EditorLineRead(benchmark::State &state)
{
    if (!InputIsAsFigureSays(true)) {
        state.SkipWithError("standard input is not what this figure is of");
        return;
    }
    bool read = true;
    const unsigned long actionsBefore = g_signalActions;
    for (auto _ : state) read = ReadAnswerLine() && read;
    if (!read) state.SkipWithError("a line could not be read");
    if (g_signalActions != actionsBefore)
        state.SkipWithError("a line read after the first changed a signal's action");
}

void RegisterKeyPressFigures(bool onTerminal)
{
    const std::string where = !onTerminal ? "pipe" : EditorFigure() ? "editor" : "terminal";
    if (EditorFigure()) benchmark::RegisterBenchmark("LineRead/editor", EditorLineRead);
    benchmark::RegisterBenchmark(("LoopbackRunLayer/" + where).c_str(), LoopbackRunLayer, onTerminal);
    benchmark::RegisterBenchmark(("KeyPressTestLater/" + where).c_str(), KeyPressTest, onTerminal, false);
    if (onTerminal)
        benchmark::RegisterBenchmark(("KeyPressTestFirst/" + where).c_str(), KeyPressTest, onTerminal, true);
}

// Standard input on a pseudo-terminal that this process's own new session controls; the master
// stays open, and nothing is typed on it but the line read before each run.
bool OnOwnTerminal()
{
    int slave = -1;
    if (setsid() < 0 || openpty(&g_master, &slave, nullptr, nullptr, nullptr) != 0) return false;
    return ioctl(slave, TIOCSCTTY, 0) == 0 && dup2(slave, STDIN_FILENO) == STDIN_FILENO;
}

// Standard output on the terminal too, with a terminal type the system knows: the line editor
// reads the lines. What it draws is read away at once; the figures go where standard output was.
int g_figures = -1;

bool EditorFigure() { return g_figures >= 0; }

bool WithTheEditor()
{
    g_figures = dup(STDOUT_FILENO);
    if (g_figures < 0 || dup2(STDIN_FILENO, STDOUT_FILENO) != STDOUT_FILENO ||
        setenv("TERM", "xterm", 1) != 0)
        return false;
    std::thread([] {
        char drawn[4096];
        while (__real_read(g_master, drawn, sizeof drawn) > 0) {}
    }).detach();
    // The editor takes the terminal at a line with nothing typed ahead, as at a prompt; from then
    // on it reads every line, typed ahead or not.
    std::thread typist([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (write(g_master, "0\n", 2) != 2) {}
    });
    for (int c = 0; c >= 0 && c != '\n';) c = ConsoleReadByte();
    typist.join();
    return EditorHoldsTerminal();
}

// Standard input on a pipe whose writing end stays open with nothing written.
bool OnQuietPipe()
{
    int ends[2];
    return pipe(ends) == 0 && dup2(ends[0], STDIN_FILENO) == STDIN_FILENO;
}

}  // namespace

// The terminal figures run first, in a child with its own session and terminal, with a baseline of
// their own; then the rest, on a pipe. The two never run at once.
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    for (const bool editor : {false, true}) {
        const pid_t child = fork();
        if (child == 0) {
            if (!OnOwnTerminal() || (editor && !WithTheEditor())) {
                perror("layer_bench: a terminal of its own");
                _exit(1);
            }
            RegisterKeyPressFigures(true);
            if (editor) {
                std::ofstream figures("/dev/fd/" + std::to_string(g_figures));
                benchmark::ConsoleReporter reporter;
                reporter.SetOutputStream(&figures);
                reporter.SetErrorStream(&figures);
                benchmark::RunSpecifiedBenchmarks(&reporter, "/editor");
            } else {
                benchmark::RunSpecifiedBenchmarks("LoopbackRunDirect|/terminal");
            }
            benchmark::Shutdown();
            _exit(0);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            return 1;
    }
    if (!OnQuietPipe()) {
        perror("layer_bench: a pipe for standard input");
        return 1;
    }
    RegisterKeyPressFigures(false);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
