// What one editor session on a Linux terminal keeps, in one place, and its one reset.
#pragma once

#include "platform/linux/terminal/core/characters.h"
#include "platform/linux/terminal/core/key_buffer.h"
#include "platform/linux/terminal/core/key_reader.h"
#include "platform/linux/terminal/core/line_edit.h"
#include "platform/linux/terminal/core/line_render.h"

#include <cstddef>
#include <termios.h>

// The text on the terminal's cursor row: what was written since the last line end, over however
// many rows it wrapped (its end, when it is longer than SCREEN_ROW_SIZE - 1 bytes).
constexpr size_t SCREEN_ROW_SIZE = 1024;
struct ScreenRow {
    char text[SCREEN_ROW_SIZE];
    size_t length;
    size_t editorLineStart;  // where the line being edited starts in it, after its prompt
};

struct TerminalSession {
    // The keys: the bytes taken from the terminal and not read yet, and the key reader's state.
    KeyBuffer buffer;
    bool readBefore;  // the terminal has been read since the dialogue began
    bool endSeen;     // an end of the input met while keys were taken: it ends once they are read
    // The terminal's settings as a line began (or a look of the key-press test found them), and
    // its keys under them: every byte of that line is decided by them. Zero where none were read.
    termios lineSettings;
    TerminalKeys lineKeys;
    KeyReader reader;
    KeyClock clock;  // the key reader's; kept across resets
    // The line being edited, its history, and what is drawn of it.
    LineEdit edit;
    char promptRows[SCREEN_ROW_SIZE];       // the cursor row's text as the line began: its prompt
    LineCharacter prompt[SCREEN_ROW_SIZE];  // the prompt's part on the cursor's row
    size_t promptCount;
    size_t width;
    size_t height;
    ScreenDrawn drawn;
    // What the line shows after the prompt, as drawn (the record of the cursor's row holds it):
    // the forms of its first shownChars characters, kept from one drawing to the next so that
    // characters added at the end add their forms alone.
    char shown[LINE_BYTES * DRAWN_FORM_SIZE];
    size_t shownLength;
    size_t shownChars;
    bool shownCleared;      // drawn as a lone Esc would leave it, while the key is undecided
    bool letGo;             // the editor let the terminal go in the middle of the line
    bool inForeground;      // known since the last stop, continue or signal
    bool continuedMidLine;  // a continue came while the kernel's line read: drawn again if edited
    // What stands on the cursor's row: the editor's prompt.
    ScreenRow row;
};

TerminalSession &Session();

// Forgets everything of the session: the keys taken and the history among them, for a new
// dialogue in the same process. The key reader's clock stays.
void TerminalSessionReset();

// The clock the key reader's timeout goes by (the system's monotonic one unless a test or a
// fuzzer sets its own).
void TerminalSessionUseClock(KeyClock clock);
