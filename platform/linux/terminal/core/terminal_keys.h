// What each byte typed is to a terminal under its settings, decided in one place in the kernel's
// order: the key reader, the key buffer and every echo of typed keys ask here. Data in, data out.
#pragma once

#include <cstddef>
#include <termios.h>
#include <unistd.h>

// The terminal's own keys as stty has set them, any byte at all; _POSIX_VDISABLE for one that is
// off, and what the terminal makes of a carriage return and a line end (icrnl, igncr, inlcr).
// Read from the settings once a line (TerminalKeysOf): every byte of that line is decided by them.
struct TerminalKeys {
    unsigned char erase;
    unsigned char kill;
    unsigned char wordErase;
    unsigned char endOfInput;
    unsigned char reprint;
    unsigned char quoteNext;
    bool extended = true;  // iexten
    bool carriageReturnEndsLine = true;
    bool carriageReturnIgnored = false;
    unsigned char lineEnd = _POSIX_VDISABLE;
    unsigned char lineEnd2 = _POSIX_VDISABLE;
    bool lineEndIsReturn = false;  // inlcr
    bool signals = false;          // isig: intr, quit and susp send their signals
    unsigned char interrupt = _POSIX_VDISABLE;
    unsigned char quit = _POSIX_VDISABLE;
    unsigned char suspend = _POSIX_VDISABLE;
    bool echoControlAsCaret = true;  // echoctl
    bool utf8 = false;               // iutf8: erase takes a character's bytes together
};

TerminalKeys TerminalKeysOf(const termios &settings);

// The same, for bytes the program took from the terminal: its input settings have turned them
// already (icrnl, igncr and inlcr act before the program reads, in any mode), and a line end that
// inlcr made a carriage return is not turned back. Turning a carriage return again changes nothing.
TerminalKeys TerminalKeysForTakenBytes(const termios &settings);

// What a byte is, in the kernel's order: a carriage return is dropped (igncr, before all else) or
// made a line end (icrnl), a line end made a carriage return (inlcr); then the signal keys (isig);
// then erase, word erase (with iexten; a byte that is kill and word erase both erases a word), kill;
// the quoting key and reprint (iexten); the line end; end of input; the other line ends (eol, and
// eol2 with iexten). Anything else is a character of the line.
enum TypedKind {
    TYPED_CHARACTER,
    TYPED_IGNORED,
    TYPED_INTERRUPT,
    TYPED_QUIT,
    TYPED_SUSPEND,
    TYPED_ERASE,
    TYPED_WORD_ERASE,
    TYPED_KILL,
    TYPED_QUOTE_NEXT,
    TYPED_REPRINT,
    TYPED_LINE_END,
    TYPED_END_OF_INPUT,
    TYPED_OTHER_LINE_END
};

struct TypedByte {
    TypedKind kind;
    unsigned char byte;  // as the terminal reads it: after icrnl or inlcr
};

TypedByte DecideTypedByte(const TerminalKeys &keys, unsigned char byte);

// True where the byte ends a line that the kernel's line reads: a line end, or one of the other
// line ends.
bool EndsTypedLine(const TerminalKeys &keys, unsigned char byte);

// The bytes a typed key is echoed with, as the kernel's line echoes it: a control character other
// than a tab or a line end in the caret form with echoctl (^C, ^@ for a NUL), as itself without;
// every other byte as itself. At most TYPED_ECHO_SIZE.
constexpr size_t TYPED_ECHO_SIZE = 2;
size_t TypedEcho(const TerminalKeys &keys, unsigned char byte, char (&echo)[TYPED_ECHO_SIZE]);
