// Finding the GPIO chip that VELMOR_GPIO_LINES names, as libgpiod's tools take a chip: a path
// (anything with a '/'), gpiochipN, a number N for gpiochipN, or a label, which names a chip only
// where every GPIO chip the kernel has (its GPIO bus in sysfs, not only the nodes in /dev) could
// be read and no other has it.
#pragma once

#include "board/gpiochip/messages.h"
#include "board/gpiochip/port_lines.h"

#include <linux/gpio.h>

constexpr size_t PATH_SIZE = CHIP_TEXT_SIZE + sizeof "/dev/";
constexpr size_t REASON_SIZE = 96;

// Where the search looks: the folder of the device nodes, and sysfs (the system's but in tests).
struct ChipPlaces {
    const char *devices;
    const char *sys;
};
extern const ChipPlaces SYSTEM_PLACES;

enum class ChipLookup {
    FOUND,            // path is the chip's (not yet checked to be a GPIO chip where given as a path)
    NO_SUCH_CHIP,     // named as gpiochipN or N, and neither that chip nor a label of that name is there
    NO_LABEL,         // no chip has that label, and every chip could be read
    LABEL_TWICE,      // path and other both have the label
    LABEL_UNCERTAIN,  // path has the label, but unreadable lists chips that could have it too
    UNREADABLE,       // no chip that could be read has the label; unreadable lists those that could not
    CHANGING,         // the chips changed during every search made
};

struct ChipFound {
    ChipLookup result;
    char path[PATH_SIZE];
    char other[PATH_SIZE];
    TextList unreadable;
    char unreadableReason[REASON_SIZE];  // why the first of them could not be read
    TextList chips;                      // every chip, as gpiodetect lists them, from the same search
};

ChipFound FindChip(const ChipPlaces &places, const char *chip);

// Opening a device can act on it (a serial port raises DTR, a watchdog arms itself): only a
// character device of the GPIO bus is opened, as libgpiod checks it. False with what it is, and
// whether it is there at all (a node gone while it was looked at is not there).
bool IsGpioDevice(const ChipPlaces &places, const char *path, const char **what, bool *missing);

bool ReadChipInfo(int fd, gpiochip_info *info);

// Whether a failure to open or read a chip found by the search says that it has gone.
bool ChipGone(int error);
