// The keys of the line editor: what the key reader makes of the bytes typed, and what the line's
// edit acts on.
#pragma once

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
