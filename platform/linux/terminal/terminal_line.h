// The choice made for each line a Linux terminal gives the dialogue: the editor's, the kernel's
// own line, or the keys taken given back for the kernel's line to read.
#pragma once

#include <cstddef>

// TERMINAL_LINE_HELD: a line is held in the key buffer (or nothing yet: the kernel's line is read
// next); TERMINAL_LINE_EDITED: *edited holds the editor's line and its line end, *length bytes of
// it, valid until the next line; TERMINAL_LINE_ENDED: the input ended; TERMINAL_LINE_FAILED: a
// read error, errno tells which.
enum TerminalLine { TERMINAL_LINE_HELD, TERMINAL_LINE_EDITED, TERMINAL_LINE_ENDED, TERMINAL_LINE_FAILED };

// A line read begins: a line held is read as it stands; otherwise through the editor once it
// holds the terminal, or where it can be used and no whole line or end-of-input mark waits (its
// settings would turn the mark into a byte); otherwise the held keys go back to the terminal and
// the kernel's line is read. Keys the terminal handed over without a line end (Ctrl-D after them,
// or typed before the program's first read) are the keys of this line and the next ones, shown
// and edited at the prompt; a whole line waiting is read as typed.
TerminalLine BeginTerminalLine(const char **edited, size_t *length);
