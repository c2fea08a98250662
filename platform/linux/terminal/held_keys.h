// The keys of an unfinished line taken from a Linux terminal ahead of the dialogue's reads, owned
// here from their taking to their end: the key-press test on the kernel's line takes them (a
// pending key would be sealed into a line of its own when canonical mode returns), and when the
// next line begins they are the editor's first keys, or go back into the terminal's own line, or,
// where the kernel refuses that, are shown at the prompt and read by the program as the line's
// start. Whole lines and the end of input met on the way are the dialogue's (console input's).
#pragma once

#include <cstddef>

// In canonical mode the terminal reports input only once a whole line or an end-of-input mark
// (Ctrl-D) is waiting. Asking so changes nothing.
bool LineOrEndWaiting();

// The key-press test's look at the kernel's line: what waits is read as the terminal gives it,
// and where only an unfinished line can be waiting, canonical mode goes off for a moment to take
// its keys, every signal that can be held waiting meanwhile. True when a key, a line or the end
// of input is there.
bool TakeWaitingKeys();

// Reads once what the terminal's own line has ready, without waiting: a whole line is the
// dialogue's, an end-of-input mark ends the input, and keys it handed over without a line end
// (Ctrl-D after them), with nothing after them, are held as the keys of the line still being
// typed. True when anything was read or the input ended.
bool TakeHandedOverInput();

bool KeysHeld();
size_t HeldKeyCount();
const unsigned char *HeldKeys();

// The keys were the editor's, or are of no more use: none is held.
void ForgetHeldKeys();

// Keys of a line let go by the editor, held to be given back.
void HoldKeys(const unsigned char *keys, size_t count);

// Gives the keys back to the terminal's own line, in order; what it refuses is shown at the prompt
// and becomes the start of the dialogue's next line.
void GiveHeldKeysBack();
