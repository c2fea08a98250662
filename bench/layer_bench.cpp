// The layer's cost per port operation and per loopback run, against direct board-library calls.
// The program chooses its own standard input for each figure: a pipe with nothing written, and a
// pseudo-terminal of its own, controlled by a session of its own, with nothing typed. A figure
// refuses to stand when its input is not what it says.
#include "board/cgos.h"
#include "gpio/velmor_gpio.h"
#include "platform/console_input.h"
#include "platform/keypress.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Every terminal query of the key-press test asks first whether the program is in the foreground:
// counting those calls counts the queries.
static unsigned long g_terminalQueries = 0;
extern "C" pid_t __real_tcgetpgrp(int fd);
extern "C" pid_t __wrap_tcgetpgrp(int fd)
{
    ++g_terminalQueries;
    return __real_tcgetpgrp(fd);
}

namespace {

constexpr uint32_t HANDLE = 1;
int g_master = -1;  // the benchmark's own terminal, where it types the line read before each run
constexpr int LOOPBACK_CYCLES = 16;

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
    const unsigned long queriesBefore = g_terminalQueries;
    if (onTerminal) {
        for (auto _ : state) {
            state.PauseTiming();
            read = ReadAnswerLine() && read;
            state.ResumeTiming();
            keysSeen += LoopbackCycles(&value);
            ++runs;
            benchmark::DoNotOptimize(value);
        }
    } else {
        for (auto _ : state) {
            keysSeen += LoopbackCycles(&value);
            benchmark::DoNotOptimize(value);
        }
    }
    const unsigned long queries = g_terminalQueries - queriesBefore;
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
    const unsigned long queriesBefore = g_terminalQueries;
    for (auto _ : state) {
        if (first) {
            state.PauseTiming();
            read = ReadAnswerLine() && read;
            state.ResumeTiming();
        }
        keysSeen += ConsoleKeyPressWaiting() ? 1 : 0;
        ++checks;
    }
    const unsigned long queries = g_terminalQueries - queriesBefore;
    if (!read) state.SkipWithError("the line before a check could not be read");
    if (keysSeen != 0) state.SkipWithError("a key was waiting: not a check with nothing typed");
    if (onTerminal && first && queries != checks)
        state.SkipWithError("a first check did not ask the terminal");
    // The coarse clock lets a later check ask again after a millisecond or so, no more often.
    constexpr uint64_t CHECKS_PER_QUERY_AT_LEAST = 100;
    if (onTerminal && !first && queries * CHECKS_PER_QUERY_AT_LEAST > checks + CHECKS_PER_QUERY_AT_LEAST)
        state.SkipWithError("later checks asked the terminal");
}

void RegisterKeyPressFigures(bool onTerminal)
{
    const std::string where = onTerminal ? "terminal" : "pipe";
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
    const pid_t child = fork();
    if (child == 0) {
        if (!OnOwnTerminal()) {
            perror("layer_bench: a terminal of its own");
            _exit(1);
        }
        RegisterKeyPressFigures(true);
        benchmark::RunSpecifiedBenchmarks("LoopbackRunDirect|/terminal");
        benchmark::Shutdown();
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 1;
    if (!OnQuietPipe()) {
        perror("layer_bench: a pipe for standard input");
        return 1;
    }
    RegisterKeyPressFigures(false);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
