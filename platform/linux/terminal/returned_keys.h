// Keys the key-press test took from a terminal, given back when the next line read begins: into
// the terminal's own line where the kernel allows it, else shown at the prompt.
#pragma once

#include <cstddef>

// Pushes the keys back into standard input's terminal, as if typed again: the terminal echoes
// them and its line editing (Backspace) reaches them. Returns how many it took, from the first on.
size_t ReturnKeysToTerminal(const unsigned char *keys, size_t count);

// Writes the keys after the prompt as the terminal would echo them, so that the line on screen is
// the line that will be read.
void ShowKeysAtPrompt(const unsigned char *keys, size_t count);
