// The line editor of a Linux terminal, the program's own: cursor keys, the session's history, Esc
// to clear the line, as the Windows console has them; every other key goes into the line as the
// kernel's line puts it there.
#pragma once

#include <cstddef>

// EDITED_LET_GO: echo was turned off while the program was stopped; the line's keys so far are
// for the kernel's line, which reads on.
enum EditedLine { EDITED_LINE, EDITED_END_OF_INPUT, EDITED_READ_ERROR, EDITOR_UNAVAILABLE, EDITED_LET_GO };

// True when the terminal on standard input and output takes the editor: both streams on the same
// terminal, a terminal type the system knows with the editor's cursor moves, canonical mode with
// echo, and a character set the program can read. Decided once, at the first call in the
// foreground (a call in the background waits for it); the user's settings are as before when it
// returns. Echo turned off while the program was stopped leaves the kernel's line to read until it
// is on again.
bool LineEditorUsable();

// Reads one line with the editor, the keys held in the session's key buffer as its first keys;
// the keys after its line end stay held. In the background it first waits for the foreground. From the
// first call on, the terminal keeps the editor's settings to the program's end. The prompt is the text on the
// cursor's row. On EDITED_LINE, *line holds the bytes of the line and its line end, valid until
// the next call: a line end before the last byte was quoted into the line (lnext) and ends
// nothing. On EDITED_READ_ERROR errno tells why.
EditedLine LineEditorRead(const char **line, size_t *length);

// Lines read from the terminal without the editor (typed ahead whole, or read by the kernel's
// line) join its history too, as they are taken.
void LineEditorRemember(const unsigned char *bytes, size_t count);
