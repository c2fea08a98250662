// The return of the keys taken from a Linux terminal to its own line, for the kernel's line to
// edit and read them as typed.
#pragma once

// Gives the held keys back to the terminal's own line, one line's keys at a time (so that the
// kernel echoes each line's keys after its own prompt, where that prompt is on the terminal first;
// elsewhere they go back unechoed, shown once where they were typed), where the kernel takes them
// (TIOCSTI).
// Where it refuses, they are read here as the kernel's line would read them: the keys up to the
// first line end become the line being read, echoed after the prompt as the terminal would echo
// them (with echoctl or without) through the terminal's one writer, and the rest stay held for
// the lines after it.
void GiveKeysBack();
