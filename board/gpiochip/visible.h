// Text from outside the program (a setting, a line's or a chip's name, a holder's consumer or
// command) as a message shows it: what a terminal would act on (control characters, bytes of no
// character) written as visible escapes, and the quote and the backslash escaped, so that a
// message stays one line, quoted names keep their ends, and nothing reaches the terminal raw.
#pragma once

#include <cstddef>

// The longest escape of one byte: \xHH.
constexpr size_t ESCAPE_SIZE = 4;
// Room for the shown form of a text of that many bytes, and its end.
constexpr size_t ShownSize(size_t bytes) { return bytes * ESCAPE_SIZE + 1; }

// The first length bytes of text (fewer where it ends before), shown; returns shown.
const char *Shown(const char *text, size_t length, char *shown, size_t size);

template <size_t N>
const char *Shown(const char *text, size_t length, char (&shown)[N])
{
    return Shown(text, length, shown, N);
}
