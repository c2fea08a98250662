// What the output path knows of the terminal's screen, for the line editor.
#pragma once

#include <cstddef>

constexpr size_t SCREEN_LINE_SIZE = 256;

// The text written to a terminal after its last line end (a prompt, say), in the terminal's
// character set; its first SCREEN_LINE_SIZE - 1 bytes.
const char *ScreenLine();
