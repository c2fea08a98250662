// The layer's cost per port operation and per loopback run, against direct board-library calls.
// Run it with standard input a pipe, and on a terminal for the key-press test's real cost.
#include "board/cgos.h"
#include "gpio/velmor_gpio.h"
#include "platform/keypress.h"

#include <benchmark/benchmark.h>

namespace {

constexpr uint32_t HANDLE = 1;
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

// ...and through the layer with the key-press test of each cycle.
void LoopbackRunLayer(benchmark::State &state)
{
    OpenBoard board;
    uint32_t value = 0;
    for (auto _ : state) {
        for (uint32_t k = 0; k < LOOPBACK_CYCLES; ++k) {
            Velmor1185VIRGPIOOutputByte(k);
            Velmor1185VIRGPIOInputByte(&value);
            benchmark::DoNotOptimize(ConsoleKeyPressWaiting());
        }
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(LoopbackRunLayer);

void KeyPressTest(benchmark::State &state)
{
    for (auto _ : state) benchmark::DoNotOptimize(ConsoleKeyPressWaiting());
}
BENCHMARK(KeyPressTest);

}  // namespace

BENCHMARK_MAIN();
