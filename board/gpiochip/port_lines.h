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

struct PortLines {
    char chip[CHIP_TEXT_SIZE];
    LineRef lines[PORT_LINES];
};

// True when the text has the form and names exactly eight lines, no offset twice; else false with
// what is wrong in why ("9 lines, not 8").
bool ParsePortLines(const char *text, PortLines *port, char (&why)[WHY_SIZE]);

// The pin that names the same offset as an earlier one, or -1: for offsets found by name too.
int RepeatedLine(const uint32_t (&offsets)[PORT_LINES], int *earlier);
