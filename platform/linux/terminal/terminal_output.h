// The one writer of a Linux terminal: the dialogue's text, the line editor's drawing, the echo of
// Enter and the program's own echo of keys given back (where the kernel refuses them) all go out
// here, and every byte written here is noted in the record of the cursor's row (screen_row), so
// that what the editor takes for its prompt is what is on the screen. Two things reach the screen
// otherwise: the echo of a signal key, which its handler writes itself (it cannot wait for a
// buffered path), noted here at the next write once the handler returned; and the kernel's own
// echo of what is typed on its line (and of the keys given back to it), of which only the line
// ends are noted (NoteKernelEcho): the line it echoes is the line read, not the next prompt's.
#pragma once

#include "platform/system_error.h"

#include <cstddef>

// Writes text to a terminal stream (standard output or error, fd), waiting whenever it is not
// ready, and notes it on the cursor's row. False with the reason when it cannot.
bool WriteTerminalText(int fd, const char *bytes, size_t length, SystemError *error);

// Writes the editor's drawing to standard output's terminal; `shown` is what it leaves on the
// cursor's row after the prompt, noted there in place of what the line showed before.
bool WriteEditorDrawing(const char *bytes, size_t length, const char *shown, size_t shownLength,
                        SystemError *error);

// Keys echoed as the kernel's line would echo them, after the prompt: what cannot be shown is lost
// from the screen alone.
void EchoTypedKeys(const char *bytes, size_t length);

// Bytes the kernel's line just gave: the line end among them, where the terminal echoes, started
// a new row.
void NoteKernelEcho(const unsigned char *bytes, size_t count, bool echoes);
