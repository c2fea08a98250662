// The fdinfo of a GPIO line request, read as the kernel writes it: one "field:\tvalue" a line.
#include "board/gpiochip/request_info.h"

#include <cstring>

static const char CHIP_FIELD[] = "gpio-chip:";
static const char LINE_FIELD[] = "gpio-line:";
static constexpr uint64_t LARGEST_OFFSET = UINT32_MAX;
static constexpr unsigned DECIMAL_BASE = 10;

// The value of the field that begins the line, without the blanks before it; null for another field.
static const char *FieldValue(const char *line, const char *field)
{
    const size_t length = strlen(field);
    if (strncmp(line, field, length) != 0) return nullptr;
    const char *value = line + length;
    return value + strspn(value, " \t");
}

// A decimal offset that ends the line: the kernel writes it with %d.
static bool Offset(const char *text, size_t length, uint32_t *offset)
{
    if (length == 0) return false;
    uint64_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * DECIMAL_BASE + static_cast<uint64_t>(text[i] - '0');
        if (value > LARGEST_OFFSET) return false;
    }
    *offset = static_cast<uint32_t>(value);
    return true;
}

bool ParseRequestInfo(const char *text, RequestInfo *info)
{
    *info = {};
    bool chipSeen = false;
    for (const char *line = text; *line != '\0';) {
        const size_t length = strcspn(line, "\n");
        const char *next = line + length + (line[length] == '\n' ? 1 : 0);
        if (const char *chip = FieldValue(line, CHIP_FIELD)) {
            const size_t chipLength = static_cast<size_t>(line + length - chip);
            if (chipSeen || chipLength == 0 || chipLength >= sizeof info->chip) return false;
            memcpy(info->chip, chip, chipLength);
            info->chip[chipLength] = '\0';
            chipSeen = true;
        } else if (const char *number = FieldValue(line, LINE_FIELD)) {
            if (info->lineCount >= GPIO_V2_LINES_MAX ||
                !Offset(number, static_cast<size_t>(line + length - number), &info->lines[info->lineCount]))
                return false;
            ++info->lineCount;
        }
        line = next;
    }
    return chipSeen;
}

bool RequestHolds(const RequestInfo &info, const char *chip, uint32_t offset)
{
    if (strcmp(info.chip, chip) != 0) return false;
    for (size_t i = 0; i < info.lineCount; ++i)
        if (info.lines[i] == offset) return true;
    return false;
}
