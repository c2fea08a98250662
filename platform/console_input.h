// Standard input as the dialogue reads it: byte by byte, "\r\n" as "\n", a read error apart from
// the end of input.
#pragma once

constexpr int CONSOLE_END_OF_INPUT = -1;
constexpr int CONSOLE_READ_ERROR = -2;
// A line end that a terminal's quoting key (lnext) put into the line: a character of the line,
// white space to a number, but not its end.
constexpr int CONSOLE_QUOTED_LINE_END = 0x100 | '\n';

// The next byte (0 to 255), CONSOLE_QUOTED_LINE_END, CONSOLE_END_OF_INPUT or CONSOLE_READ_ERROR. Blocks until
// a byte arrives. The end and an error are final: every later read returns the same.
int ConsoleReadByte();

// The system's text for the read error, or null while there is none, and what it is said of:
// standard input, or standard input refused for its encoding.
const char *ConsoleReadErrorText();
const char *ConsoleReadErrorSubject();

// Forgets held input, the end and any error, for a new dialogue in the same process.
void ConsoleInputReset();
