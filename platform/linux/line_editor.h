// The line editor of a Linux terminal (libedit, loaded when the first terminal line is read):
// cursor keys, history of the session, the keys the key-press test took as the start of a line.
#pragma once

#include <cstddef>

enum EditedLine { EDITED_LINE, EDITED_END_OF_INPUT, EDITED_READ_ERROR, EDITOR_UNAVAILABLE };

// True when the terminal on standard input and output can take the editor now: both streams on
// the same terminal, the program in its foreground, a known terminal type, canonical mode with
// echo, and libedit loaded. Asked before every line; answers "no" for good on a pipe.
bool LineEditorUsable();

// Reads one line with the editor, the keys held for it (TakeHeldKey) first, as if typed again. The
// prompt is the text already on the screen's last line. On EDITED_LINE, *line holds the bytes of
// the line, its line end included, valid until the next call; on EDITED_READ_ERROR errno tells
// why. The terminal's settings are as before when it returns.
EditedLine LineEditorRead(const char **line, size_t *length);

// Lines read from the terminal without the editor (typed ahead whole) join its history too.
void LineEditorRemember(const unsigned char *bytes, size_t count);
