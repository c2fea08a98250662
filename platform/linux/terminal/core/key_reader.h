// The keys of a Linux terminal, from the bytes it sends: the Esc timeout, the CSI and SS3
// sequences of every common terminal, characters in the locale in use, and the terminal's own
// erase, kill, word-erase, end-of-input, reprint and quoting keys. A byte goes in, a key comes
// out: no terminal is needed to run it.
#pragma once

#include "platform/linux/terminal/core/characters.h"

#include <cstddef>
#include <unistd.h>

enum EditorKey {
    KEY_NOTHING,      // what was typed does nothing: a sequence not used, or bytes of no character
    KEY_MORE_NEEDED,  // an Esc, a sequence or a quoted key begun: the next byte, or the timeout, decides
    KEY_CHARACTER,    // a character that goes into the line as the kernel's line puts it there
    KEY_LEFT,
    KEY_RIGHT,
    KEY_WORD_LEFT,   // Alt-b, as in bash
    KEY_WORD_RIGHT,  // Alt-f
    KEY_HOME,
    KEY_END,
    KEY_DELETE,
    KEY_UP,
    KEY_DOWN,
    KEY_ERASE_CHARACTER,
    KEY_ERASE_WORD,
    KEY_KILL_LINE,
    KEY_KILL_TO_END,
    KEY_CLEAR_LINE,  // a lone Esc, as on the Windows console
    KEY_ENTER,
    KEY_ENTER_AFTER_CHARACTER,  // the terminal's other line ends (stty eol, eol2): in the line, then Enter
    KEY_END_OF_INPUT,
    EDITOR_KEY_COUNT
};

// The terminal's own keys as stty has set them, any byte at all; _POSIX_VDISABLE for one that is
// off. They come before every other meaning of their byte, in the kernel's order: erase, word
// erase, kill, then the quoting key, reprint, the line end, end of input, then the other line
// ends (eol, and eol2). Word erase, reprint, the quoting key and eol2 work only with the extended
// keys on (iexten), but a byte that is kill as well as word erase erases a word whatever iexten
// says, as on the kernel's line. The other line ends stay in the line they end, as the kernel's
// line keeps them. A
// carriage return (Ctrl-M) is Enter where the terminal turns it into a line end (icrnl), nothing
// where it drops it (igncr), and a character of the line otherwise.
struct TerminalKeys {
    unsigned char erase;
    unsigned char kill;
    unsigned char wordErase;
    unsigned char endOfInput;
    unsigned char reprint;
    unsigned char quoteNext;
    bool extended = true;
    bool carriageReturnEndsLine = true;
    bool carriageReturnIgnored = false;
    unsigned char lineEnd = _POSIX_VDISABLE;
    unsigned char lineEnd2 = _POSIX_VDISABLE;
};

// How long an Esc, or a sequence begun, waits for its next byte before it stands alone: a key's
// bytes can come this far apart over a slow or busy link (ssh across the world, a serial console
// behind a terminal server), as readline's key-sequence timeout allows them.
constexpr int KEY_TIMEOUT_MS = 500;

void KeyReaderUseTerminalKeys(const TerminalKeys &keys);

// Forgets a key begun, and a character begun: a new line starts afresh.
void KeyReaderReset();

// The next byte typed. On KEY_CHARACTER, *character is the character. Characters are decoded in
// the calling thread's locale: every printable one of 0, 1 or 2 columns goes in, and so does
// every control character that is no key of the editor's, NUL included; after the quoting key,
// the next one goes in whatever it is, a line end too.
EditorKey KeyReaderFeed(unsigned char byte, LineCharacter *character);

// Nothing came within KEY_TIMEOUT_MS of a KEY_MORE_NEEDED: a lone Esc clears the line, a
// sequence cut short goes, and so does a character begun after an Esc (Alt with it).
EditorKey KeyReaderTimeout();

// True while a key begun waits for its next byte only KEY_TIMEOUT_MS: an Esc or a sequence. The
// key after the quoting key is waited for as long as it takes.
bool KeyReaderTimesOut();

// The next byte came apart from the one before (the reader had to wait for it, within the
// timeout). After an Esc such a byte goes on with the key begun where it can (a sequence's
// introducer, Alt-b, Alt-f, Backspace); any other byte makes the Esc a lone one, which clears the
// line, and is then a key of its own. A byte that came with the Esc is Alt with it, as before.
void KeyReaderCameApart();

// True while a lone Esc is what the key begun would be, were nothing more to come: the line, as
// read now, is cleared.
bool KeyReaderEscapeAlone();

// A byte that broke off an Esc or a sequence is a key of its own: true, with the byte, while one
// waits to be fed again before anything more is read.
bool KeyReaderTakeByteToFeedAgain(unsigned char *byte);
