// What the console input on Linux tells the key-press test: whether anything is held for the
// dialogue, and how many reads the dialogue has made.
#pragma once

// True while the program holds input that the dialogue has not read yet: a line, keys queued, or
// the end of the input seen.
bool ConsoleInputHeld();

// Counts the dialogue's reads, so an answer about waiting keys never outlives one.
unsigned long ConsoleInputReadCount();
