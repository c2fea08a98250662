// The bytes taken from a terminal that the dialogue has not read yet, in the order typed: lines
// first and keys after them, where a line ends for the terminal's keys, the Ctrl-D hand-over rule,
// and what is given back to the terminal in which pieces. Data in, data out: the reads and the
// give-back that fill and empty it are the caller's.
#pragma once

#include "platform/linux/terminal/core/terminal_keys.h"

#include <cstddef>

// A terminal holds at most 4096 bytes of input; the buffer takes all of them at once.
constexpr size_t KEY_BUFFER_SIZE = 4096;

// A line's bytes came in one read of the kernel's line, edited and echoed there (a line end before
// the read's last byte was quoted into the line); keys are as typed, still to be edited: by the
// editor, or by the kernel's line once given back. Once keys are held, all that comes after them
// comes as keys. [start, keysStart) is a line's, [keysStart, end) keys. A quoted byte is a
// character of the line whatever key it is: a line end quoted into a line, or a key of a line the
// kernel's line had already edited.
struct KeyBuffer {
    unsigned char bytes[KEY_BUFFER_SIZE];
    bool quoted[KEY_BUFFER_SIZE];
    size_t start;
    size_t keysStart;
    size_t end;
};

void KeyBufferReset(KeyBuffer *buffer);

bool KeyBufferHasLine(const KeyBuffer &buffer);
bool KeyBufferHasKeys(const KeyBuffer &buffer);
bool KeyBufferEmpty(const KeyBuffer &buffer);

// The next byte of a line held, *quoted where it is a line end quoted into it; -1 where no line is
// held. Take moves past it.
constexpr int KEY_BUFFER_NO_LINE = -1;
int KeyBufferPeekLineByte(const KeyBuffer &buffer, bool *quoted);
int KeyBufferTakeLineByte(KeyBuffer *buffer, bool *quoted);

// The next key held, for the editor: none while a line is held before it. *quoted where it is a
// character of the line whatever key it is.
bool KeyBufferTakeKey(KeyBuffer *buffer, unsigned char *key, bool *quoted);

// The room for a read, at the buffer's end (moving what is held to its start): a read writes at
// most *room bytes at the pointer returned, then says how many it wrote with one of the Add calls.
unsigned char *KeyBufferRoom(KeyBuffer *buffer, size_t *room);

// Bytes read as keys.
void KeyBufferAddKeys(KeyBuffer *buffer, size_t count);

// Bytes of a line the kernel's line began (its erase, kill and quoting keys applied there), read as
// it held them when canonical mode went off: keys, each a character of the line whatever key it
// is, but a line end, which ended a line there.
void KeyBufferAddCharacters(KeyBuffer *buffer, size_t count, const TerminalKeys &keys);

// Bytes the kernel's line gave as a line (or lines: a line end before the last byte was quoted).
// A line ended by one of the other line ends (eol, eol2) is an answer of its own: a line end goes
// after it, where there is room (a read keeps a byte for it). AS_LINE_BEING_READ: the line the
// kernel gives before the keys still held for later lines; AS_LINE_AFTER_KEYS: after them, so
// keys too where any are held. Without canonical mode (wholeLine false) the bytes are the line
// being read as they came, no line end in them quoted and none added.
enum LineArrival { AS_LINE_BEING_READ, AS_LINE_AFTER_KEYS };
void KeyBufferAddLine(KeyBuffer *buffer, size_t count, const TerminalKeys &keys, LineArrival arrival,
                      bool wholeLine = true);

// Keys handed back by the editor go to the front, before the keys not yet read: none while a line
// is held. What does not fit is lost.
void KeyBufferRequeue(KeyBuffer *buffer, const unsigned char *keys, size_t count);

// A Ctrl-D typed after keys of a line while canonical mode was off handed those keys over, as it
// does on the kernel's line: it is no end of input, and goes; the keys before it stay the line's.
// One on a line the kernel's line would find empty (at its start, after a line end of any kind,
// after erase, word erase or kill took all that was on it) is the end of input, and stays for the
// kernel's line to act on; one after the quoting key is a character of the line.
void KeyBufferDropHandingOverEnds(KeyBuffer *buffer, const TerminalKeys &keys);

// The keys given back to the terminal at once: those up to the first line end, as the terminal
// takes them, so that the kernel echoes each line's keys after its own prompt. One past the last.
size_t KeyBufferFirstLineEnd(const KeyBuffer &buffer, const TerminalKeys &keys);

// The keys from the first held to `given` were taken back by the terminal: they go.
void KeyBufferDropGiven(KeyBuffer *buffer, size_t given);

// The keys to `lineEnd` that the terminal refused become the line being read, as the kernel's line
// would have read them: a carriage return made a line end or dropped as the settings say, a line
// end after one of the other line ends. The line's bytes, to echo and note, are *line, *length of
// them (valid until the buffer changes).
void KeyBufferKeysBecomeLine(KeyBuffer *buffer, size_t lineEnd, const TerminalKeys &keys,
                             const unsigned char **line, size_t *length);
