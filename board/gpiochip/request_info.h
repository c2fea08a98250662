// A line request's fdinfo text as the kernel writes it for uAPI v2 requests ("gpio-chip:" then a
// "gpio-line:" for each line), taken apart: the chip's name and the lines' offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <linux/gpio.h>

struct RequestInfo {
    char chip[GPIO_MAX_NAME_SIZE];  // as the kernel names its devices: gpiochipN
    uint32_t lines[GPIO_V2_LINES_MAX];
    size_t lineCount;
};

// False where the text names no chip, or a chip's name or a line that cannot be a kernel's.
bool ParseRequestInfo(const char *text, RequestInfo *info);

// Whether the request holds the line of that chip.
bool RequestHolds(const RequestInfo &info, const char *chip, uint32_t offset);
