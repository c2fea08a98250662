// Who holds lines of a GPIO chip, as /proc says it: the processes with a uAPI v2 request of them
// open in a table of descriptors of any of their threads, and what kept the look from seeing every
// holder (no process listed, processes hidden, a table or a request that could not be read, a
// request of the first version open, which names no lines), so that the kernel is named only
// where no program can be holding a line.
#pragma once

#include "board/gpiochip/messages.h"
#include "board/gpiochip/port_lines.h"

#include <cstddef>
#include <cstdint>
#include <linux/gpio.h>
#include <sys/types.h>

constexpr size_t HOLDERS_SHOWN = 4;  // processes named for a line; more are counted
constexpr size_t COMMAND_SIZE = 16;  // a command as the kernel keeps it (TASK_COMM_LEN)

// The folder of the processes the look reads.
extern const char PROCESSES[];

struct LineHolders {
    size_t count;  // every process found, also beyond those kept
    pid_t process[HOLDERS_SHOWN];
    char command[HOLDERS_SHOWN][COMMAND_SIZE];
};

// What the look could not see, a bit each.
enum Unseen : unsigned {
    UNSEEN_NO_PROCESS = 1u << 0,     // the folder lists no process: /proc is not mounted
    UNSEEN_HIDDEN = 1u << 1,         // process 1 is not listed: /proc hides processes (hidepid)
    UNSEEN_TABLE = 1u << 2,          // a process's table of descriptors could not be read
    UNSEEN_REQUEST = 1u << 3,        // a request's fdinfo could not be read, or is of a form not known
    UNSEEN_FIRST_VERSION = 1u << 4,  // a request of the first version is open: its lines are not given
};

struct HoldersLook {
    LineHolders pin[PORT_LINES];
    unsigned unseen;  // Unseen bits; none where every holder was seen
};

// The holders of the pins in busy (a bit a pin) among the port's lines on the chip of that name
// (as the kernel names it), from the processes' folder given (PROCESSES but in tests).
void LookForHolders(const char *processes, const char *chipName, const uint32_t (&offsets)[PORT_LINES],
                    uint32_t busy, HoldersLook *look);

// The line that says each busy pin's line with its holders: the processes the look found; the
// kernel (a driver, or a hog) where the look saw everything and no request holds it; otherwise
// what could not be seen, with the name the line is held under.
void HeldLinesText(const char *path, const gpio_v2_line_info (&infos)[PORT_LINES], uint32_t busy,
                   const HoldersLook &look, char (&line)[MESSAGE_SIZE]);
void SayHeldLines(const char *path, const gpio_v2_line_info (&infos)[PORT_LINES], uint32_t busy,
                  const HoldersLook &look);
