// The keys of a Linux terminal, from the bytes it sends: the Esc timeout, the CSI and SS3
// sequences of every common terminal, characters in the locale in use, and the terminal's own
// erase, kill, word-erase, end-of-input, reprint and quoting keys. A byte goes in, a key comes
// out: no terminal is needed to run it, and all it keeps is in the KeyReader given.
#pragma once

#include "platform/linux/terminal/core/characters.h"
#include "platform/linux/terminal/core/editor_key.h"
#include "platform/linux/terminal/core/terminal_keys.h"

#include <cstddef>
#include <cstdint>

// How long an Esc, or a sequence begun, waits for its next byte before it stands alone: a key's
// bytes can come this far apart over a slow or busy link (ssh across the world, a serial console
// behind a terminal server), as readline's key-sequence timeout allows them.
constexpr int KEY_TIMEOUT_MS = 500;

// The time the key reader measures its timeout by, in milliseconds from any start: the caller's,
// so that a test or a fuzzer moves time on where a terminal would wait. Null: the time stands at 0.
using KeyClock = int64_t (*)();

// QUOTED: after the quoting key, the next byte goes into the line as it is. ALT_CHARACTER: the
// rest of a character of several bytes typed with Alt (Esc before it), which does nothing.
// AFTER_TWO_ESCAPES: an Esc at once after an Esc, as PuTTY and rxvt begin Alt with an arrow.
enum KeyReaderState { KEY_READER_PLAIN, AFTER_ESCAPE, AFTER_TWO_ESCAPES, IN_SEQUENCE, QUOTED, ALT_CHARACTER };

constexpr size_t KEY_SEQUENCE_SIZE = 16;

struct KeyReader {
    TerminalKeys terminalKeys;
    KeyClock clock;
    KeyReaderState state;
    char sequence[KEY_SEQUENCE_SIZE];
    size_t sequenceLength;
    bool linuxFunctionKey;  // the Linux console's F1 to F5: "[[A" to "[[E"
    bool altSequence;       // the sequence came after two Escs: Alt with its key
    CharacterDecoder decoder;
    bool feedAgain;
    unsigned char byteToFeedAgain;
    bool cameApart;     // the byte fed next was waited for
    int64_t lastFedMs;  // by the clock: the timeout runs from the last byte fed
};

// A reader with every terminal key off and no clock; its keys and clock are set apart.
void KeyReaderInit(KeyReader *reader);
void KeyReaderUseTerminalKeys(KeyReader *reader, const TerminalKeys &keys);
void KeyReaderUseClock(KeyReader *reader, KeyClock clock);

// Forgets a key begun, and a character begun: a new line starts afresh. Keys and clock stay.
void KeyReaderReset(KeyReader *reader);

// The next byte typed. On KEY_CHARACTER, *character is the character. Characters are decoded in
// the calling thread's locale: every printable one of 0, 1 or 2 columns goes in, and so does
// every control character that is no key of the editor's, NUL included; after the quoting key,
// the next one goes in whatever it is, a line end too.
EditorKey KeyReaderFeed(KeyReader *reader, unsigned char byte, LineCharacter *character);

// A byte that is a character of the line whatever key it is (the kernel's line held it so, its own
// keys applied), read as the byte after the quoting key is.
EditorKey KeyReaderFeedQuoted(KeyReader *reader, unsigned char byte, LineCharacter *character);

// Nothing came within KEY_TIMEOUT_MS of a KEY_MORE_NEEDED: a lone Esc clears the line, a
// sequence cut short goes, and so does a character begun after an Esc (Alt with it).
EditorKey KeyReaderTimeout(KeyReader *reader);

// True while a key begun waits for its next byte only KEY_TIMEOUT_MS: an Esc or a sequence. The
// key after the quoting key is waited for as long as it takes.
bool KeyReaderTimesOut(const KeyReader &reader);

// How long, by the reader's clock, the key begun still waits for its next byte: 0 once its time
// is up; KEY_WAITS_FOR_EVER where it does not time out.
constexpr int KEY_WAITS_FOR_EVER = -1;
int KeyReaderWaitMs(const KeyReader &reader);

// The next byte came apart from the one before (the reader had to wait for it, within the
// timeout). After an Esc such a byte goes on with the key begun where it can (a sequence's
// introducer, Alt-b, Alt-f, Backspace); any other byte makes the Esc a lone one, which clears the
// line, and is then a key of its own. A byte that came with the Esc is Alt with it, as before.
void KeyReaderCameApart(KeyReader *reader);

// True while a lone Esc is what the key begun would be, were nothing more to come: the line, as
// read now, is cleared.
bool KeyReaderEscapeAlone(const KeyReader &reader);

// A byte that broke off an Esc or a sequence is a key of its own: true, with the byte, while one
// waits to be fed again before anything more is read.
bool KeyReaderTakeByteToFeedAgain(KeyReader *reader, unsigned char *byte);
