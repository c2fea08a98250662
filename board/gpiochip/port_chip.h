// The chip and the eight lines that VELMOR_GPIO_LINES names: found, opened, checked to be a GPIO
// chip with the second version of the interface, the names looked up on it; each refusal said.
#pragma once

#include "board/gpiochip/chip_search.h"
#include "board/gpiochip/port_lines.h"

#include <linux/gpio.h>

struct PortChip {
    int fd;  // -1 where this user may not open it: openError says why, at the board's opening
    int openError;
    char path[PATH_SIZE];
    char name[GPIO_MAX_NAME_SIZE];  // the kernel's own name of the chip, as /proc names it
    uint32_t offsets[PORT_LINES];
};

// False, said, where the setting names no chip or no eight lines of it: nothing is left open.
bool OpenPortChip(const char *value, PortChip *chip);

bool ReadLineInfo(int fd, uint32_t offset, gpio_v2_line_info *info);
// Each pin's line's information; false where one could not be read, errno telling why.
bool ReadPortInfo(const PortChip &chip, gpio_v2_line_info (&infos)[PORT_LINES]);
