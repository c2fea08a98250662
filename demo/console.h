// Console input of the demo: line reads, answer parsing and end of input.
#pragma once

#include <cstddef>
#include <cstdint>

// Console line buffers hold 19 characters and the terminator; the rest of a longer line stays
// unread for the next read.
constexpr size_t CONSOLE_LINE_SIZE = 20;

// Parses a decimal integer from the start of text: leading white space and a sign are allowed,
// the first character that cannot continue the number ends it. A value beyond the signed 32-bit
// range saturates to its limit. Returns false, leaving target alone, when there is no number.
bool ParseLeadingInt(const char *text, int32_t *target);

// Reads one line (at most size - 1 characters, the line end stored when it fits). False at the
// end of input, on a read error and once standard output can no longer be written.
bool ReadConsoleLine(char *line, size_t size);

// Reads one answer line into the shared answer buffer and parses it into target, which keeps its
// value when the line holds no number. False at end of input.
bool ReadAnswer(int32_t *target);

// True when the last answer read begins with 'q'.
bool AnswerIsQuit();

enum FormattedRead { FORMATTED_NUMBER, FORMATTED_NO_NUMBER, FORMATTED_END_OF_INPUT };

// A formatted read of one decimal integer straight from the stream: white space, line ends
// included, is skipped and everything after the digits stays unread.
FormattedRead ReadFormattedInt(int32_t *target);

// Reads and drops one character. False at end of input.
bool DiscardConsoleChar();

// True once any read has met the end of input, a read error or failed output.
bool ConsoleInputEnded();

// Forgets a past end of input and the last answer, for a new dialogue in the same process.
void ConsoleReset();
