// What the key-press test shares with the console input on Linux: keys of an unfinished line
// taken from the terminal ahead of the dialogue's reads, held as the start of what it reads next.
#pragma once

// True while the program holds input that the dialogue has not read yet.
bool ConsoleInputHeld();

// Takes everything the terminal has ready, without waiting, into the held input. The terminal
// must be in non-canonical mode with VMIN and VTIME 0. True when any input is held afterwards.
bool HoldWaitingInput();

// Counts the dialogue's reads, so an answer about waiting keys never outlives one.
unsigned long ConsoleInputReadCount();
