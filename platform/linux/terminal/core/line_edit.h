// The line being edited: its characters, the cursor, the session's history, and one edit for each
// key. Data in, data out: no terminal, no locale, no state outside the LineEdit given.
#pragma once

#include "platform/linux/terminal/core/characters.h"
#include "platform/linux/terminal/core/editor_key.h"

#include <cstddef>

// The kernel's line holds 4095 bytes and its line end; so does the editor's.
constexpr size_t LINE_BYTES = 4095;
constexpr size_t HISTORY_LINES = 500;
// The history's characters all together: the oldest lines go first when they would not fit.
constexpr size_t HISTORY_CHARACTERS = 65536;

struct History {
    LineCharacter pool[HISTORY_CHARACTERS];  // the lines one after the other, round the end
    size_t start[HISTORY_LINES];             // of each line in the pool, oldest first from `first`
    size_t length[HISTORY_LINES];
    size_t first;
    size_t count;
    size_t poolStart;  // where the oldest line begins
    size_t poolUsed;
};

struct LineEdit {
    LineCharacter line[LINE_BYTES];
    size_t count;
    size_t bytes;   // the line's length in bytes: the answer's
    size_t cursor;  // before line[cursor]; count at the end
    // While Up and Down step through the history: the line that was being typed, kept to come
    // back to, and how many lines back the line shown is (0: not stepping).
    LineCharacter typed[LINE_BYTES];
    size_t typedCount;
    size_t stepsBack;
    History history;
};

// EDIT_LINE_ENTERED_AT_ITS_END: by one of the terminal's other line ends, which stands at the
// line's end; the kernel's line echoes no line end after it.
enum EditOutcome { EDIT_GOES_ON, EDIT_LINE_ENTERED, EDIT_LINE_ENTERED_AT_ITS_END, EDIT_INPUT_ENDED };

// What a key changed of what is to be drawn: nothing, one character added at the end with the
// cursor after it, one put in before the cursor elsewhere with the cursor after it, or anything else.
enum LineChange { LINE_UNCHANGED, LINE_APPENDED, LINE_INSERTED, LINE_CHANGED };

struct EditResult {
    EditOutcome outcome;
    LineChange change;
};

// Empties the history too.
void LineEditReset(LineEdit *edit);

// A new line: empty, the cursor at its start, the history where it stands.
void LineEditBegin(LineEdit *edit);

// One key: an editing key, or a character that goes in at the cursor (KEY_CHARACTER). Enter ends
// the line and keeps it in the history; the end-of-input key ends the input on an empty line and
// deletes under the cursor elsewhere.
EditResult LineEditApply(LineEdit *edit, EditorKey key, const LineCharacter &character);

// The cursor stands on the line's characters from `first` on: those before it are no longer on
// the screen.
void LineEditKeepCursorFrom(LineEdit *edit, size_t first);

// Keeps a line read otherwise in the history: empty lines and a line equal to the one before it
// are not kept again.
void LineEditRemember(LineEdit *edit, const LineCharacter *line, size_t count);

// The line's bytes, as they are read; at most capacity.
size_t LineEditText(const LineEdit &edit, unsigned char *text, size_t capacity);

// The number of lines in the history, and the one so many lines back from the newest (0).
size_t HistoryCount(const History &history);
size_t HistoryLine(const History &history, size_t back, LineCharacter *line, size_t capacity);
