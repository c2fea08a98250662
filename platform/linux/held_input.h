// What the key-press test shares with the console input on Linux: keys of an unfinished line taken
// from the terminal ahead of the dialogue's reads, held as the start of what it reads next.
#pragma once

// True while the program holds input that the dialogue has not read yet.
bool ConsoleInputHeld();

// Takes everything the terminal has ready, without waiting, into the held input as keys. The
// terminal must be in non-canonical mode with VMIN and VTIME 0. True when any input is held
// afterwards.
bool HoldWaitingInput();

// The same once canonical mode is back: a key that arrived meanwhile is sealed into a line of its
// own, and is taken as a key of the line still being typed. An end of input found there stays,
// after the keys. True when anything is held or the input ended.
bool HoldSealedInput();

// Reads once what the terminal's own line has ready, without waiting: a whole line is held as
// input, an end-of-input mark ends the input, and keys it handed over without a line end (Ctrl-D
// after them), with nothing after them, are held as the keys of the line still being typed. True
// when anything was read or the input ended.
bool HoldHandedOverInput();

// In canonical mode the terminal reports input only once a whole line or an end-of-input mark
// (Ctrl-D) is waiting. Asking so changes nothing.
bool LineOrEndWaiting();

// Counts the dialogue's reads, so an answer about waiting keys never outlives one.
unsigned long ConsoleInputReadCount();
