// What the console input on Linux holds for the dialogue and has not handed out yet: redirected
// input's bytes, the rest of the editor's line, and the terminal's key buffer behind them; and
// the count of the dialogue's reads, which the key-press test is told.
#pragma once

#include <cstddef>

// True while the program holds input that the dialogue has not read yet: a line, keys held, or
// the end of the input seen.
bool ConsoleInputHeld();

// Counts the dialogue's reads, so an answer about waiting keys never outlives one.
unsigned long ConsoleInputReadCount();
void CountConsoleRead();

// A line is held: of redirected input, the editor's, or the terminal's buffer.
bool HeldLine();

// The room for redirected input's next read (from the start again once all was handed out), and
// the bytes it read there.
unsigned char *RedirectedRoom(size_t *room);
void RedirectedRead(size_t count);

// Redirected input's bytes not handed out yet; Skip hands out so many of them unread.
const unsigned char *RedirectedBytes(size_t *count);
void SkipRedirected(size_t count);
void ForgetRedirected();

// The editor's line, its line end with it: handed out before anything else.
void HoldEditedLine(const char *line, size_t length);

// The next byte held (CONSOLE_QUOTED_LINE_END for a line end quoted into a line), or -1; Advance
// hands it out.
int PeekHeldByte();
void AdvanceHeld();

void ForgetHeldInput();
