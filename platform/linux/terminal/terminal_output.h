// The line editor's way to the terminal: the same waiting write as the dialogue's.
#pragma once

#include <cstddef>
#include <cstdio>

// Writes to standard output's terminal at once, after what the dialogue holds, waiting whenever
// it is not ready (a terminal paused with Ctrl-S). False, with the failure noted as any failed
// output is, when it cannot be written.
bool WriteToTerminal(const char *bytes, size_t length);

// A stdio stream whose every write is WriteToTerminal, with a buffer of its own (no allocation).
// Null when it cannot be made.
FILE *OpenTerminalStream();
