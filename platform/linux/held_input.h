// What the console input on Linux shares with the keys held from the terminal (held_keys): whether
// anything is held for the dialogue, and the lines and the end of input met while keys are taken.
#pragma once

#include <cstddef>

// True while the program holds input that the dialogue has not read yet: a line, or keys.
bool ConsoleInputHeld();

// True until the input has ended or failed.
bool ConsoleInputReading();

// Bytes taken from the terminal that are the dialogue's next input, as read: wholeLine when they
// came in one read of the kernel's line (a line end before their last byte was quoted into it).
void ConsoleInputTakeLine(const unsigned char *bytes, size_t count, bool wholeLine);

// Lines the kernel's line gave: they join the editor's history and end a row on the screen.
void ConsoleInputNoteLinesRead(const unsigned char *bytes, size_t count);

// An end-of-input mark met while keys were taken: the input ends after what is held.
void ConsoleInputEndSeen();

// Counts the dialogue's reads, so an answer about waiting keys never outlives one.
unsigned long ConsoleInputReadCount();
