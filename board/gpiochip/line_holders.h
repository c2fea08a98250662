// Who holds lines of a GPIO chip, as /proc says it: the processes with a uAPI v2 request of them
// open, and whether that look saw everything (every process's descriptors read, no request of the
// first version open, which names no lines), so that the kernel can be named only where no
// program can be holding a line.
#pragma once

#include "board/gpiochip/port_lines.h"

#include <cstddef>
#include <cstdint>
#include <linux/gpio.h>
#include <sys/types.h>

constexpr size_t HOLDERS_SHOWN = 4;  // processes named for a line; more are counted
constexpr size_t COMMAND_SIZE = 16;  // a command as the kernel keeps it (TASK_COMM_LEN)

struct LineHolders {
    size_t count;  // every process found, also beyond those kept
    pid_t process[HOLDERS_SHOWN];
    char command[HOLDERS_SHOWN][COMMAND_SIZE];
};

struct HoldersLook {
    LineHolders pin[PORT_LINES];
    bool firstVersionOpen;
    bool everyProcessSeen;
};

// The holders of the pins in busy (a bit a pin) among the port's lines on the chip of that name.
void LookForHolders(const char *chipName, const uint32_t (&offsets)[PORT_LINES], uint32_t busy,
                    HoldersLook *look);

// Says each busy pin's line with its holders: the processes the look found; the kernel (a driver,
// or a hog) where the look saw everything and no request holds it; only the name the line is held
// under where that cannot be known.
void SayHeldLines(const char *path, const gpio_v2_line_info (&infos)[PORT_LINES], uint32_t busy,
                  const HoldersLook &look);
