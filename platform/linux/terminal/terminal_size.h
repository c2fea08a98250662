// The size of the Linux terminal on standard output, as it reports it or its type gives it.
#pragma once

#include <cstddef>

// The terminal's width now, in columns; where it reports none, the one its type gives, or 80.
size_t TerminalWidth();

// Its height now, in rows; where it reports none, the one its type gives, or 24.
size_t TerminalHeight();
