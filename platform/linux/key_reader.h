// The keys of a Linux terminal, from the bytes it sends: the Esc timeout, the CSI and SS3
// sequences of every common terminal, characters in the locale in use, and the terminal's own
// erase, kill, word-erase and end-of-input keys. A byte goes in, a key comes out: no terminal is
// needed to run it, and the line editor binds exactly the keys it can give.
#pragma once

#include <cwchar>

enum EditorKey {
    KEY_NOTHING,      // what was typed does nothing: an unbound key, or bytes of no character
    KEY_MORE_NEEDED,  // an Esc or a sequence begun: the next byte, or the timeout, decides
    KEY_CHARACTER,    // a character that inserts itself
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
    KEY_END_OF_INPUT,
    EDITOR_KEY_COUNT
};

// The terminal's own keys as stty has set them; _POSIX_VDISABLE for one that is off. Only
// control characters count: a printable one inserts itself.
struct TerminalKeys {
    unsigned char erase;
    unsigned char kill;
    unsigned char wordErase;
    unsigned char endOfInput;
};

// How long an Esc, or a sequence begun, waits for its next byte before it stands alone.
constexpr int KEY_TIMEOUT_MS = 50;

void KeyReaderUseTerminalKeys(const TerminalKeys &keys);

// Forgets a key begun, and a character begun: a new line starts afresh.
void KeyReaderReset();

// The next byte typed. On KEY_CHARACTER, *character is the character. Characters are decoded in
// the calling thread's locale; one inserts itself only when it is printable and takes exactly one
// column (a tab too), as the editor's redraw can place no other.
EditorKey KeyReaderFeed(unsigned char byte, wchar_t *character);

// Nothing came within KEY_TIMEOUT_MS of a KEY_MORE_NEEDED: a lone Esc clears the line, a
// sequence cut short goes.
EditorKey KeyReaderTimeout();

// A byte that broke off an Esc or a sequence is a key of its own: true, with the byte, while one
// waits to be fed again before anything more is read.
bool KeyReaderTakeByteToFeedAgain(unsigned char *byte);

// The erase-word key's reach, as the kernel's line erases a word: back over what is not a letter,
// digit or '_', then over letters, digits and '_', of every script (in the calling thread's
// locale). The count of characters before the cursor that it erases.
size_t WordEraseLength(const wchar_t *line, size_t cursor);
