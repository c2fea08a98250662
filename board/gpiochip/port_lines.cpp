// VELMOR_GPIO_LINES taken apart: the chip before the last ':', the lines after it.
#include "board/gpiochip/port_lines.h"

#include <cstdio>
#include <cstring>

static constexpr uint64_t LARGEST_OFFSET = UINT32_MAX;  // the kernel's offsets are 32 bits
static constexpr unsigned DECIMAL_BASE = 10;

static bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// [text, end) without the blanks around it.
static void Trim(const char **text, const char **end)
{
    while (*text < *end && IsBlank(**text)) ++*text;
    while (*end > *text && IsBlank((*end)[-1])) --*end;
}

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A part that begins as a number does (a digit or a sign) and holds nothing a number could not
// (hex digits, an x, signs and dashes) is meant as an offset: never looked up as a name.
static bool LooksNumeric(const char *text, const char *end)
{
    if (text == end || (!IsDigit(*text) && *text != '-' && *text != '+')) return false;
    for (const char *c = text; c < end; ++c)
        if (!IsDigit(*c) && strchr("abcdefABCDEFxX+- \t", *c) == nullptr) return false;
    return true;
}

// A decimal offset of 32 bits, the whole of [text, end) but for blanks around it; false for
// anything else.
static bool Offset(const char *text, const char *end, uint32_t *offset)
{
    Trim(&text, &end);
    if (text == end) return false;
    uint64_t value = 0;
    for (const char *c = text; c < end; ++c) {
        if (!IsDigit(*c)) return false;
        value = value * DECIMAL_BASE + static_cast<uint64_t>(*c - '0');
        if (value > LARGEST_OFFSET) return false;
    }
    *offset = static_cast<uint32_t>(value);
    return true;
}

// A range "first-last" of offsets.
static bool Range(const char *text, const char *end, uint32_t *first, uint32_t *last)
{
    const char *dash = static_cast<const char *>(memchr(text, '-', static_cast<size_t>(end - text)));
    return dash != nullptr && Offset(text, dash, first) && Offset(dash + 1, end, last);
}

struct Parse {
    PortLines *port;
    size_t count;  // lines named so far, also beyond the eight kept
    char (&why)[WHY_SIZE];
};

static void Add(Parse &parse, const LineRef &line)
{
    if (parse.count < PORT_LINES) parse.port->lines[parse.count] = line;
    ++parse.count;
}

static bool Item(Parse &parse, const char *text, const char *end)
{
    Trim(&text, &end);
    const int length = static_cast<int>(end - text);
    uint32_t first = 0;
    uint32_t last = 0;
    const bool numeric = LooksNumeric(text, end);
    if (numeric && Offset(text, end, &first)) {
        Add(parse, {false, first, ""});
        return true;
    }
    if (numeric && Range(text, end, &first, &last)) {
        if (first > last) {
            snprintf(parse.why, WHY_SIZE, "the range %.*s runs backwards", length, text);
            return false;
        }
        for (uint64_t offset = first; offset <= last; ++offset) {
            if (parse.count >= PORT_LINES) {
                parse.count += static_cast<size_t>(last - offset + 1);  // counted, not kept
                break;
            }
            Add(parse, {false, static_cast<uint32_t>(offset), ""});
        }
        return true;
    }
    if (numeric) {
        snprintf(parse.why, WHY_SIZE,
                 "%.*s is no offset (an offset is a decimal number of 32 bits, a range two of them: 8, 8-15)",
                 length, text);
        return false;
    }
    if (text == end) {
        snprintf(parse.why, WHY_SIZE, "an empty line in the list");
        return false;
    }
    if (static_cast<size_t>(length) >= LINE_NAME_SIZE) {
        snprintf(parse.why, WHY_SIZE, "the line name %.20s... is longer than %zu characters", text,
                 LINE_NAME_SIZE - 1);
        return false;
    }
    LineRef named = {true, 0, ""};
    memcpy(named.name, text, static_cast<size_t>(length));
    named.name[length] = '\0';
    Add(parse, named);
    return true;
}

// The same offset, or the same name: which offset a name has, only the chip can say.
static bool SameLine(const LineRef &a, const LineRef &b)
{
    return a.byName == b.byName && (a.byName ? strcmp(a.name, b.name) == 0 : a.offset == b.offset);
}

int RepeatedLine(const uint32_t (&offsets)[PORT_LINES], int *earlier)
{
    for (size_t pin = 1; pin < PORT_LINES; ++pin)
        for (size_t before = 0; before < pin; ++before)
            if (offsets[pin] == offsets[before]) {
                *earlier = static_cast<int>(before);
                return static_cast<int>(pin);
            }
    return -1;
}

bool ParsePortLines(const char *text, PortLines *port, char (&why)[WHY_SIZE])
{
    const char *colon = strrchr(text, ':');
    if (colon == nullptr) {
        snprintf(why, WHY_SIZE, "no ':' between the chip and its lines");
        return false;
    }
    const char *chip = text;
    const char *chipEnd = colon;
    Trim(&chip, &chipEnd);
    const size_t chipLength = static_cast<size_t>(chipEnd - chip);
    if (chipLength == 0 || chipLength >= CHIP_TEXT_SIZE) {
        snprintf(why, WHY_SIZE, chipLength == 0 ? "no chip before the ':'" : "the chip's name is too long");
        return false;
    }
    // A label may hold a ':', so the chip ends at the last one; a ',' before it lists lines of
    // another chip.
    if (memchr(chip, ',', chipLength) != nullptr) {
        snprintf(why, WHY_SIZE, "a port is on one chip: name one chip, then its eight lines");
        return false;
    }
    memcpy(port->chip, chip, chipLength);
    port->chip[chipLength] = '\0';
    Parse parse = {port, 0, why};
    for (const char *item = colon + 1;;) {
        const char *comma = strchr(item, ',');
        const char *end = comma != nullptr ? comma : item + strlen(item);
        if (!Item(parse, item, end)) return false;
        if (comma == nullptr) break;
        item = comma + 1;
    }
    if (parse.count != PORT_LINES) {
        snprintf(why, WHY_SIZE, "%zu line%s, not %zu", parse.count, parse.count == 1 ? "" : "s", PORT_LINES);
        return false;
    }
    for (size_t pin = 1; pin < PORT_LINES; ++pin)
        for (size_t before = 0; before < pin; ++before) {
            const LineRef &line = port->lines[pin];
            if (!SameLine(line, port->lines[before])) continue;
            if (line.byName)
                snprintf(why, WHY_SIZE, "line %s is named twice (pins %zu and %zu)", line.name, before, pin);
            else
                snprintf(why, WHY_SIZE, "line %u is named twice (pins %zu and %zu)", line.offset, before,
                         pin);
            return false;
        }
    return true;
}
