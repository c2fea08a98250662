// Finding the GPIO chip that VELMOR_GPIO_LINES names, as libgpiod's tools take a chip: a path
// (anything with a '/'), gpiochipN, a number N for gpiochipN, or a label, which names a chip only
// where every GPIO chip could be read and no other has it.
#pragma once

#include "board/gpiochip/messages.h"
#include "board/gpiochip/port_lines.h"

#include <linux/gpio.h>

constexpr size_t PATH_SIZE = CHIP_TEXT_SIZE + sizeof "/dev/";

enum class ChipLookup {
    FOUND,            // path is the chip's (not yet checked to be a GPIO chip where given as a path)
    NO_SUCH_CHIP,     // named as gpiochipN or N, and neither that chip nor a label of that name is there
    NO_LABEL,         // no chip has that label, and every chip could be read
    LABEL_TWICE,      // path and other both have the label
    LABEL_UNCERTAIN,  // path has the label, but unreadable lists chips that could have it too
    UNREADABLE,       // no chip that could be read has the label; unreadable lists those that could not
};

struct ChipFound {
    ChipLookup result;
    char path[PATH_SIZE];
    char other[PATH_SIZE];
    TextList unreadable;
    int unreadableError;  // why the first of them could not be read
};

ChipFound FindChip(const char *chip);

// The chips there are, as gpiodetect lists them, by number: name, label, lines.
void ListChips(TextList *list);

// Opening a device can act on it (a serial port raises DTR, a watchdog arms itself): only a
// character device of the GPIO bus is opened, as libgpiod checks it. False with what it is, and
// whether it is there at all.
bool IsGpioDevice(const char *path, const char **what, bool *missing);

bool ReadChipInfo(int fd, gpiochip_info *info);
