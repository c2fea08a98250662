// The bytes that draw the prompt's row and the line on a terminal, from what the renderer left
// there before: the line as the kernel's line would leave it on the screen, and the cursor where
// the edit has it, moved there in the fewest bytes. ECMA-48 sequences only (CUU, CUF, ED), and the
// two controls every terminal takes (CR, BS). Data in, data out.
#pragma once

#include "platform/linux/terminal/core/characters.h"

#include <cstddef>
#include <cstdint>

// ECMA-48's erase to the screen's end (ED), as the editor writes it.
extern const char ERASE_TO_SCREEN_END[];
constexpr size_t ERASE_TO_SCREEN_END_LENGTH = 3;

// A place on the screen, in rows below the prompt's row. A column equal to the width is a row
// filled exactly: the terminal holds the cursor at its end until the next character moves it on.
struct ScreenPosition {
    size_t row;
    size_t column;
};

// Where a character drawn from `at` stands, and where the cursor goes after it (*after), as the
// terminal draws it: a character that does not fit starts the next row, a character of no column
// stands on the one before, a tab stops at the row's last column.
ScreenPosition PlaceCharacter(const LineCharacter &character, ScreenPosition at, size_t width,
                              ScreenPosition *after);

// Where the cursor is after characters drawn from `at`.
ScreenPosition PlaceCharacters(const LineCharacter *characters, size_t count, ScreenPosition at,
                               size_t width);

// What the renderer left on the screen. drawnWhole: the prompt's row and `count` characters of
// the line as they are now, with the cursor after them, at `width`; otherwise only the row the
// cursor is on is known. A drawing taller than the screen has scrolled its first rows away: the
// cursor can stand only on the line's characters from firstShown on.
struct ScreenDrawn {
    size_t cursorRow;  // rows below the prompt's row
    bool drawnWhole;
    size_t count;
    size_t width;
    size_t rowsGone = 0;    // the drawing's rows above the screen's top
    size_t firstShown = 0;  // the line's first character on the screen
    // Where the whole line is drawn, as it is now, at width: the character the cursor stands
    // before; SIZE_MAX where that is not known.
    size_t cursor = SIZE_MAX;
    // Where the renderer drew it (placed): where the prompt's row and the `count` characters end,
    // and where the character firstShown is drawn from. Characters added at the end are drawn
    // from there, at a cost that does not grow with the line.
    bool placed = false;
    ScreenPosition end = {0, 0};
    ScreenPosition firstShownFrom = {0, 0};
};

// Nothing of the line is drawn yet: the cursor is on the prompt's row.
ScreenDrawn NothingDrawn();

struct LineToDraw {
    const LineCharacter *prompt;  // the prompt's part on its row, from the row's start
    size_t promptCount;
    const LineCharacter *line;
    size_t count;
    size_t cursor;
    size_t width;
    bool appended;             // the line is the one drawn with characters added at its end
    size_t height = SIZE_MAX;  // the screen's rows
    bool inserted = false;     // the line is the one drawn with one character put in before the cursor
};

// The most bytes a drawing takes, for a prompt's row and a line of so many bytes: every byte a tab
// of eight blanks (the most any byte draws), and the cursor's moves.
constexpr size_t MOST_DRAWN_A_BYTE = 8;
constexpr size_t CURSOR_MOVES_SIZE = 64;
constexpr size_t LongestDrawing(size_t promptBytes, size_t lineBytes)
{
    return promptBytes + MOST_DRAWN_A_BYTE * lineBytes + CURSOR_MOVES_SIZE;
}

// The bytes that draw it, at most capacity; 0 when they would not fit (nothing is drawn, and
// *drawn stays). *drawn becomes what they leave. A drawing is never moved above its first row on
// the screen: where rows have scrolled away, the prompt's row and the line are drawn again from
// the screen's top, and a cursor before the first character shown stands on that character.
size_t RenderLine(const LineToDraw &draw, ScreenDrawn *drawn, char *out, size_t capacity);

// The bytes one character is drawn with, at most DRAWN_FORM_SIZE: itself, ^ and a letter for a
// control character, its code for one shown so. A tab of the line is drawn as the blanks its place
// gives it, by RenderLine.
constexpr size_t DRAWN_FORM_SIZE = SHOWN_CODE_SIZE > CHARACTER_BYTES ? SHOWN_CODE_SIZE : CHARACTER_BYTES;
size_t DrawnForm(const LineCharacter &character, char *out);
