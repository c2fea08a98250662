// The lines of the port on a Linux GPIO chip, as VELMOR_GPIO_LINES names them: CHIP:LINES, the
// chip as gpiochipN, /dev/gpiochipN or its label, then the eight lines of pins 0 to 7 in order, by
// offset, by a range of offsets or by the line's name, comma-separated. Parsed without the chip:
// names are looked up on it afterwards.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t PORT_LINES = 8;
constexpr size_t CHIP_TEXT_SIZE = 256;
constexpr size_t LINE_NAME_SIZE = 32;  // the kernel's names have at most 31 characters
constexpr size_t WHY_SIZE = 640;

struct LineRef {
    bool byName;
    uint32_t offset;
    char name[LINE_NAME_SIZE];
};

constexpr size_t NAMES_KEPT = 16;  // of the names in a list of the wrong length

struct PortLines {
    char chip[CHIP_TEXT_SIZE];
    LineRef lines[PORT_LINES];
    // Where the list has another length than eight and holds names, the names, for the chip to
    // say which of them is none of its lines (a token such as "8-15;" is a name): up to NAMES_KEPT.
    bool miscounted;
    size_t nameCount;
    char names[NAMES_KEPT][LINE_NAME_SIZE];
};

// True when the text has the form and names exactly eight lines, no offset twice; else false with
// what is wrong in why ("9 lines, not 8"), with miscounted set where that is all that is wrong.
bool ParsePortLines(const char *text, PortLines *port, char (&why)[WHY_SIZE]);

// The pin that names the same offset as an earlier one, or -1: for offsets found by name too.
int RepeatedLine(const uint32_t (&offsets)[PORT_LINES], int *earlier);

// VELMOR_GPIO_BIAS: the bias of every pin while it is an input, as the kernel's flag; 0 to leave it as it is.
enum class BiasParse { TAKEN, UNSET, REFUSED };
BiasParse ParseBias(const char *text, uint64_t *flag);
// The bias's name as VELMOR_GPIO_BIAS spells it; null for 0.
const char *BiasName(uint64_t flag);
// What VELMOR_GPIO_BIAS takes, for a refusal.
extern const char BIAS_CHOICES[];
