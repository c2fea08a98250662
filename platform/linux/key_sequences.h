// The escape sequences that terminals send for editing keys, and what the line editor makes of
// them: one sequence of its own for each key, whatever the terminal type says.
#pragma once

enum EditorKey {
    KEY_UP,
    KEY_DOWN,
    KEY_RIGHT,
    KEY_LEFT,
    KEY_HOME,
    KEY_END,
    KEY_DELETE,
    KEY_CLEAR_LINE,  // a lone Esc, as on the Windows console
    EDITOR_KEY_COUNT,
    KEY_NONE = EDITOR_KEY_COUNT
};

// The key a complete sequence stands for, given without its Esc ("[3~", "OH"); KEY_NONE for a
// sequence the editor does not bind, which is then dropped whole.
EditorKey KeyOfSequence(const char *sequence);

// The sequence the editor is given for a key, and the libedit command bound to it. The clear-line
// key is bound to the program's own command, named by EditorKeyCommand too.
const char *EditorKeySequence(EditorKey key);
const char *EditorKeyCommand(EditorKey key);

// Bytes of a sequence after its introducer: parameters and intermediates go on, a final ends it;
// anything else breaks it off.
bool SequenceContinues(unsigned char byte);
bool SequenceEnds(unsigned char byte);
