// VELMOR_GPIO_LINES taken apart (the chip before the last ':', the lines after it), and
// VELMOR_GPIO_BIAS.
#include "board/gpiochip/port_lines.h"
#include "board/gpiochip/visible.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <linux/gpio.h>

static constexpr uint64_t LARGEST_OFFSET = UINT32_MAX;  // the kernel's offsets are 32 bits
static constexpr unsigned DECIMAL_BASE = 10;

static constexpr size_t PART_SHOWN = 100;       // bytes of a part, in a message
static constexpr size_t NAME_START_SHOWN = 20;  // of a name too long

static bool IsBlank(char c) { return c == ' ' || c == '\t'; }

struct BiasSpelling {
    const char *name;
    uint64_t flag;
};

// Floating inputs read noise on real hardware; the loopback wiring wants defined levels.
// "disable" as libgpiod 1.6's tools spell it. The first spelling of a flag is the one said.
static const BiasSpelling BIASES[] = {{"pull-up", GPIO_V2_LINE_FLAG_BIAS_PULL_UP},
                                      {"pull-down", GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN},
                                      {"disabled", GPIO_V2_LINE_FLAG_BIAS_DISABLED},
                                      {"disable", GPIO_V2_LINE_FLAG_BIAS_DISABLED},
                                      {"as-is", 0}};
const char BIAS_CHOICES[] = "pull-up, pull-down, disabled or as-is";

// [text, end) without the blanks around it.
static void Trim(const char **text, const char **end)
{
    while (*text < *end && IsBlank(**text)) ++*text;
    while (*end > *text && IsBlank((*end)[-1])) --*end;
}

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

static bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A part written as a number is meant as an offset, never looked up as a name: digits with signs,
// dashes and blanks (-1, +8, 8-15, a number too large), or a hexadecimal number (0x8). Anything
// else is a name, though it begins with a digit (8a, 1e, 3V3_EN).
static bool LooksNumeric(const char *text, const char *end)
{
    if (text == end || (!IsDigit(*text) && *text != '-' && *text != '+')) return false;
    const char *digits = text + (*text == '-' || *text == '+' ? 1 : 0);
    if (end - digits > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        for (const char *c = digits + 2; c < end; ++c)
            if (!IsHexDigit(*c)) return false;
        return true;
    }
    for (const char *c = text; c < end; ++c)
        if (!IsDigit(*c) && strchr("+- \t", *c) == nullptr) return false;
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
    uint64_t count;  // lines named so far, also beyond the eight kept; wider than a 32-bit size_t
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
    char shown[ShownSize(PART_SHOWN)];
    Shown(text, static_cast<size_t>(length) < PART_SHOWN ? static_cast<size_t>(length) : PART_SHOWN, shown);
    uint32_t first = 0;
    uint32_t last = 0;
    const bool numeric = LooksNumeric(text, end);
    if (numeric && Offset(text, end, &first)) {
        Add(parse, {false, first, ""});
        return true;
    }
    if (numeric && Range(text, end, &first, &last)) {
        if (first > last) {
            snprintf(parse.why, WHY_SIZE, "the range %s runs backwards", shown);
            return false;
        }
        for (uint64_t offset = first; offset <= last; ++offset) {
            if (parse.count >= PORT_LINES) {
                parse.count += last - offset + 1;  // counted, not kept
                break;
            }
            Add(parse, {false, static_cast<uint32_t>(offset), ""});
        }
        return true;
    }
    if (numeric) {
        snprintf(parse.why, WHY_SIZE,
                 "%s is no offset (an offset is a decimal number of 32 bits, a range two of them: 8, 8-15)",
                 shown);
        return false;
    }
    if (text == end) {
        snprintf(parse.why, WHY_SIZE, "an empty line in the list");
        return false;
    }
    if (static_cast<size_t>(length) >= LINE_NAME_SIZE) {
        char start[ShownSize(NAME_START_SHOWN)];
        snprintf(parse.why, WHY_SIZE, "the line name %s... is longer than %zu characters",
                 Shown(text, NAME_START_SHOWN, start), LINE_NAME_SIZE - 1);
        return false;
    }
    LineRef named = {true, 0, ""};
    memcpy(named.name, text, static_cast<size_t>(length));
    named.name[length] = '\0';
    Add(parse, named);
    PortLines &port = *parse.port;
    if (port.nameCount < NAMES_KEPT) memcpy(port.names[port.nameCount], named.name, sizeof named.name);
    ++port.nameCount;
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
        snprintf(why, WHY_SIZE,
                 "a port is on one chip: name one chip, then its eight lines (a label with a ',' cannot be "
                 "written here: name that chip by its path or number)");
        return false;
    }
    *port = {};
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
        snprintf(why, WHY_SIZE, "%" PRIu64 " line%s, not %zu", parse.count, parse.count == 1 ? "" : "s",
                 PORT_LINES);
        port->miscounted = true;
        return false;
    }
    for (size_t pin = 1; pin < PORT_LINES; ++pin)
        for (size_t before = 0; before < pin; ++before) {
            const LineRef &line = port->lines[pin];
            if (!SameLine(line, port->lines[before])) continue;
            if (line.byName) {
                char shownName[ShownSize(LINE_NAME_SIZE)];
                snprintf(why, WHY_SIZE, "line %s is named twice (pins %zu and %zu)",
                         Shown(line.name, LINE_NAME_SIZE, shownName), before, pin);
            } else
                snprintf(why, WHY_SIZE, "line %u is named twice (pins %zu and %zu)", line.offset, before,
                         pin);
            return false;
        }
    return true;
}

BiasParse ParseBias(const char *text, uint64_t *flag)
{
    *flag = 0;
    if (text == nullptr) return BiasParse::UNSET;
    // Blanks around the value are allowed, as around VELMOR_GPIO_LINES's parts; set but empty is
    // as unset.
    const char *end = text + strlen(text);
    Trim(&text, &end);
    if (text == end) return BiasParse::UNSET;
    const size_t length = static_cast<size_t>(end - text);
    for (const BiasSpelling &bias : BIASES)
        if (strlen(bias.name) == length && strncmp(text, bias.name, length) == 0) {
            *flag = bias.flag;
            return BiasParse::TAKEN;
        }
    return BiasParse::REFUSED;
}

const char *BiasName(uint64_t flag)
{
    if (flag == 0) return nullptr;
    for (const BiasSpelling &bias : BIASES)
        if (bias.flag == flag) return bias.name;
    return nullptr;
}
