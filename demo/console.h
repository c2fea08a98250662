// Console input of the demo: line reads, answer parsing and end of input.
#pragma once

#include <cstddef>
#include <cstdint>

// Console line buffers keep the first 19 characters of a line and the terminator. A line is
// always read to its end: what does not fit is never read as the next line.
constexpr size_t CONSOLE_LINE_SIZE = 20;

// Reads one whole line, to its line end or the end of input. line keeps its first size - 1
// characters (the line end stored when it fits). The line's leading number (leading white space
// and a sign allowed, saturating at the signed 32-bit limits) goes to number, which is left alone
// when the line holds none. False at the end of input, on a read error and once standard output
// can no longer be written.
bool ReadConsoleLine(char *line, size_t size, int32_t *number);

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
