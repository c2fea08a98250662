// The bytes taken from a Linux terminal that the dialogue has not read yet: one queue, in the order
// they were typed, owned here from their taking to their use, and the only reader of the terminal.
// The line editor takes its keys from it, the key-press test has it take what waits, and the
// kernel's line path reads its lines through it or has its keys given back to the terminal.
#pragma once

#include <cstddef>

// The queue holds lines first, then keys. A line's bytes came in one read of the kernel's line,
// edited and echoed there (a line end before the read's last byte was quoted into the line); keys
// are as typed, still to be edited: by the editor, or by the kernel's line once given back. Once
// keys are queued, all that comes after them comes as keys.
bool QueuedLine();
bool QueuedKeys();
bool QueueEmpty();

// The next byte of a queued line, or CONSOLE_QUOTED_LINE_END for a line end quoted into it; -1
// where no line is queued. Peek leaves it there.
int PeekQueuedLineByte();
int TakeQueuedLineByte();

// The next queued key, for the editor.
bool TakeQueuedKey(unsigned char *key);

// How a read of the terminal ended: with bytes queued, with nothing ready (none waited for), at the
// end of the input, or with an error (errno tells which).
enum TerminalRead { TERMINAL_READ, TERMINAL_NOTHING_READY, TERMINAL_ENDED, TERMINAL_FAILED };

// Waits for the terminal's next read and queues it: in canonical mode the rest of the line being
// read, otherwise keys. A non-blocking descriptor left by the parent is waited on, a signal is
// waited through.
TerminalRead QueueNextRead();

// Queues the keys the terminal has ready without waiting: the editor's read, once the terminal
// says it has some.
TerminalRead QueueReadyKeys();

// An end of the input met while keys were taken (Ctrl-D on an empty line, a hang-up): the input ends
// once what is queued has been read. True once seen, until the queue is reset.
bool QueueEndSeen();

// In canonical mode the terminal reports input only once a whole line or an end-of-input mark
// (Ctrl-D) is waiting. Asking so changes nothing.
bool LineOrEndWaiting();

// Reads once what the terminal's own line has ready, without waiting: a whole line is queued as a
// line, an end-of-input mark is seen, and bytes it handed over without a line end (Ctrl-D after
// them, or keys typed before the program's first read), with nothing after them, are queued as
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

// A line let go by the editor: its keys so far go back to the front of the queue, before the keys
// not yet read.
void RequeueKeys(const unsigned char *keys, size_t count);

// Gives the queued keys back to the terminal's own line, in order, where the kernel takes them.
// Where it refuses, they are read here as the kernel's line would read them: the keys up to the
// first line end become the line being read, shown after the prompt as the terminal echoes them,
// and the rest stay queued for the lines after it.
void GiveKeysBack();

// The lines the kernel's line gave since the last call, their line ends with them, for the
// editor's history: *bytes points at them until the next read of the terminal.
size_t TakeLinesRead(const unsigned char **bytes);

// Forgets everything queued and the end seen, for a new dialogue in the same process.
void ResetKeyQueue();
