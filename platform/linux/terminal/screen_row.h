// What stands on a Linux terminal's cursor row, for the line editor's prompt: the record that the
// output path keeps of every byte it writes.
#pragma once

#include "platform/linux/terminal/terminal_session.h"

#include <cstddef>

// Notes text written to the terminal, in its character set: a line end in it starts a new row.
void NoteScreenText(const char *bytes, size_t length);

// Notes a line end that reached the terminal: the echo of Enter, the kernel's or the editor's.
void NoteScreenRowEnd();

// The line being edited starts here, after the prompt that stands on the row now; NoteEditedLine
// then notes what the editor's drawing leaves of it after the prompt, in place of what was there.
void NoteEditedLineStart();
void NoteEditedLine(const char *shown, size_t length);

// The text written since the last line end, over however many rows it wrapped (its end, when it
// is longer than SCREEN_ROW_SIZE - 1 bytes).
const char *ScreenRowText();

// The part of that text on the cursor's row, at the terminal's width now: the editor's prompt.
// Wide characters take two columns, a tab runs to the next multiple of 8, and a text that fills
// its last row exactly leaves the cursor on that full row.
const char *ScreenPrompt();

void ForgetScreenRow();

// Where the cursor's row begins in a text written from a row's start, at the given width: the
// measure ScreenPrompt takes at the terminal's width now.
size_t CursorRowStart(const char *text, size_t length, size_t width);
