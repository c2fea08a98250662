// The way to a Linux terminal for what is not the dialogue's text: the line editor's drawing, the
// same waiting write as the dialogue's, and the line ends the terminal echoes. The output path is
// the one writer of the cursor's row (screen_row): all that reaches the screen is noted there.
#pragma once

#include <cstddef>

// Writes to standard output's terminal at once, after what the dialogue holds, waiting whenever
// it is not ready (a terminal paused with Ctrl-S). False, with the failure noted as any failed
// output is, when it cannot be written.
bool WriteToTerminal(const char *bytes, size_t length);

// Writes the line end that ends an edited line, as the kernel's line echoes Enter: a new row.
bool WriteLineEndToTerminal();

// Bytes the kernel's line just gave: the line end among them, where the terminal echoes, started
// a new row.
void NoteKernelEcho(const unsigned char *bytes, size_t count);
