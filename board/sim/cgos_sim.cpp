// Simulated board library: an 8-bit port with pins n and n+4 (n = 0..3) wired together.
#define CGOS_BUILDING_LIBRARY
#include "board/cgos.h"

#include <cstdio>

static constexpr uint32_t SIM_HANDLE = 1;
static constexpr uint32_t SIM_UNIT = 0;
static constexpr uint32_t SIM_PORT_MASK = 0xFF;
static constexpr uint32_t SIM_POWER_ON_DIRECTION = 0xFF;  // a set bit is an input
static constexpr uint32_t SIM_POWER_ON_LATCH = 0x00;
static constexpr unsigned SIM_HALF_WIDTH = 4;
static constexpr uint32_t SIM_LOW_HALF = 0x0F;

static bool g_initialized = false;
static uint32_t g_direction = SIM_POWER_ON_DIRECTION;
static uint32_t g_latch = SIM_POWER_ON_LATCH;

static bool ValidPortCall(uint32_t handle, uint32_t unit)
{
    return g_initialized && handle == SIM_HANDLE && unit == SIM_UNIT;
}

// Each pin's partner on the other half of the port: swap the two halves.
static uint32_t Partners(uint32_t bits)
{
    return ((bits & SIM_LOW_HALF) << SIM_HALF_WIDTH) | ((bits >> SIM_HALF_WIDTH) & SIM_LOW_HALF);
}

static uint32_t PortLevels()
{
    uint32_t outputs = ~g_direction & SIM_PORT_MASK;
    uint32_t driven = g_latch & outputs;
    // An input sees its partner's latch bit when the partner drives, else it floats low.
    uint32_t seen = Partners(driven) & g_direction;
    return (driven | seen) & SIM_PORT_MASK;
}

// A real board library prints nothing: this line tells a simulated run from a run on a board.
static const char SIM_NOTICE[] = "Simulated board: no hardware is used; pins 0-3 are wired to pins 4-7.\n";

uint32_t CgosLibInitialize(void)
{
    fputs(SIM_NOTICE, stderr);
    fflush(stderr);
    g_initialized = true;
    g_direction = SIM_POWER_ON_DIRECTION;
    g_latch = SIM_POWER_ON_LATCH;
    return 1;
}

uint32_t CgosLibIsAvailable(void) { return g_initialized ? 1 : 0; }

uint32_t CgosBoardOpen(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    bool defaultBoard = a == 0 && b == 0 && c == 0 && d == 0;
    return g_initialized && defaultBoard ? SIM_HANDLE : 0;
}

uint32_t CgosBoardClose(uint32_t handle) { return g_initialized && handle == SIM_HANDLE ? 1 : 0; }

uint32_t CgosLibUninitialize(void)
{
    bool wasInitialized = g_initialized;
    g_initialized = false;
    return wasInitialized ? 1 : 0;
}

uint32_t CgosIOSetDirection(uint32_t handle, uint32_t unit, uint32_t direction)
{
    if (!ValidPortCall(handle, unit) || direction > SIM_PORT_MASK) return 0;
    g_direction = direction;
    return 1;
}

uint32_t CgosIORead(uint32_t handle, uint32_t unit, uint32_t *value)
{
    if (!ValidPortCall(handle, unit) || value == nullptr) return 0;
    *value = PortLevels();
    return 1;
}

uint32_t CgosIOWrite(uint32_t handle, uint32_t unit, uint32_t value)
{
    if (!ValidPortCall(handle, unit) || value > SIM_PORT_MASK) return 0;
    g_latch = value;
    return 1;
}
