// The taking of a Linux terminal's bytes into the session's key buffer for the dialogue's lines:
// the kernel's line's reads, what it handed over, and the key-press test's hold on it. The line
// editor takes its keys from the same buffer, and the kernel's line path reads its lines from it
// or has its keys given back to the terminal (key_give_back).
#pragma once

#include <cstddef>

// Reads the terminal's settings for the line beginning (or after the editor let the terminal go):
// the bytes taken, the line ends among them and the keys given back are decided by them, once.
void ReadLineSettings();

// What the buffer holds: lines first, then keys (key_buffer).
bool QueuedLine();
bool QueuedKeys();
bool QueueEmpty();

// The next byte of a held line, or CONSOLE_QUOTED_LINE_END for a line end quoted into it; -1
// where no line is held. Peek leaves it there.
int PeekQueuedLineByte();
int TakeQueuedLineByte();

// Waits for the terminal's next read and holds it as the line being read: in canonical mode the
// rest of the line being read, otherwise keys. True with bytes held; false at the end of the
// input, or on an error (*error then says which, 0 for the end), or after a continue (*error
// EINTR): the line is chosen again, and the editor that takes it draws it again first.
bool QueueNextRead(int *error);

// An end of the input met while keys were taken (Ctrl-D on an empty line, a hang-up): the input ends
// once what is held has been read. True once seen, until the session is reset.
bool QueueEndSeen();

// Reads once what the terminal's own line has ready, without waiting: a whole line is held as a
// line, an end-of-input mark is seen, and bytes it handed over without a line end (Ctrl-D after
// them, or keys typed before the program's first read), with nothing after them, are held as
// keys. True when anything was read or the input ended.
bool TakeHandedOverInput();

// The key-press test's look at the kernel's line: what waits is read as the terminal gives it,
// and where only an unfinished line can be waiting, canonical mode goes off until the next line
// read (terminal_modes holds it), and every key typed until then is taken in order. True when a
// key, a line or the end of input is there.
bool TakeWaitingKeys();

// The next line read begins: the keys typed since the last look are taken, canonical mode comes
// back, and a Ctrl-D that only handed keys over goes; the keys are then given back with the rest.
void EndKeyHold();

// A line let go by the editor: its keys so far go back to the front of the buffer, before the keys
// not yet read.
void RequeueKeys(const unsigned char *keys, size_t count);

// Lines the kernel's line gave (its echo shown, where it echoes): they end a row on the screen,
// and join the editor's history as they are read.
void NoteLinesRead(const unsigned char *bytes, size_t count);
