// The menu's actions, each run from the menu loop and returning to it.
#pragma once

#include <cstdint>

// The last direction assembled pin by pin or set by the loopback test.
extern uint8_t g_directionMask;

void SetGpioConfiguration();
void SetGpioBitConfiguration();
void ReadPortByte();
void ReadPortBits();
void WritePortByte();
void WritePortBit();
void PortLoopbackTest();
