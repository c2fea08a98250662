// The prompt's row and the line: drawn whole from the prompt's row start after any change, the
// characters added at the end alone, or a character put in with what follows it; each leaves the
// same screen.
#include "platform/linux/terminal/core/line_render.h"

#include <cstring>
#include <limits>

static constexpr size_t TAB_WIDTH = 8;
static constexpr unsigned char CARET_OFFSET = 0x40;  // Ctrl-A (0x01) shows as ^A, DEL as ^?
static constexpr size_t DECIMAL_BASE = 10;
// The introducer (ESC [), a count of at most digits10 + 1 digits, and the final byte.
static constexpr size_t SEQUENCE_SIZE = 2 + std::numeric_limits<size_t>::digits10 + 1 + 1;
static constexpr char CURSOR_UP = 'A';       // CUU
static constexpr char CURSOR_FORWARD = 'C';  // CUF
const char ERASE_TO_SCREEN_END[] = "\x1b[J";
static_assert(sizeof "\x1b[J" - 1 == ERASE_TO_SCREEN_END_LENGTH, "the erase's length");

static ScreenPosition PlacePrintable(size_t columns, ScreenPosition at, size_t width, ScreenPosition *after)
{
    ScreenPosition start = at;
    if (columns > 0 && at.column + columns > width) start = {at.row + 1, 0};
    *after = {start.row, start.column + columns};
    return start;
}

ScreenPosition PlaceCharacter(const LineCharacter &character, ScreenPosition at, size_t width,
                              ScreenPosition *after)
{
    const size_t stop = (at.column / TAB_WIDTH + 1) * TAB_WIDTH;
    switch (character.form) {
    case FORM_TERMINAL_TAB:
        *after = at;
        if (at.column + 1 < width) after->column = stop < width - 1 ? stop : width - 1;
        return at;
    case FORM_TAB:
        if (at.column >= width) {
            *after = {at.row + 1, TAB_WIDTH < width ? TAB_WIDTH : width};
            return {at.row + 1, 0};
        }
        *after = {at.row, stop < width ? stop : width};
        return at;
    case FORM_CONTROL:
    case FORM_SHOWN_AS_CODE: {
        // Drawn as ASCII characters of one column each, which wrap one by one.
        char form[DRAWN_FORM_SIZE];
        const size_t columns = DrawnForm(character, form);
        ScreenPosition start = at;
        for (size_t i = 0; i < columns; ++i) {
            const ScreenPosition placed = PlacePrintable(1, at, width, &at);
            if (i == 0) start = placed;
        }
        *after = at;
        return start;
    }
    case FORM_PRINTABLE:
        break;
    }
    return PlacePrintable(character.columns, at, width, after);
}

ScreenPosition PlaceCharacters(const LineCharacter *characters, size_t count, ScreenPosition at, size_t width)
{
    for (size_t i = 0; i < count; ++i) PlaceCharacter(characters[i], at, width, &at);
    return at;
}

ScreenDrawn NothingDrawn() { return {0, false, 0, 0}; }

size_t DrawnForm(const LineCharacter &character, char *out)
{
    if (character.form == FORM_SHOWN_AS_CODE) return ShownCodeText(character, out);
    if (character.form == FORM_CONTROL) {
        out[0] = '^';
        out[1] = static_cast<char>(character.bytes[0] ^ CARET_OFFSET);
        return 2;
    }
    memcpy(out, character.bytes, character.length);
    return character.length;
}

// Bytes gathered into the caller's buffer; once one would not fit, nothing more is taken.
struct Output {
    char *at;
    size_t left;
    bool overflowed;
};

static void Put(Output *output, const char *bytes, size_t length)
{
    if (output->overflowed || length > output->left) {
        output->overflowed = true;
        return;
    }
    memcpy(output->at, bytes, length);
    output->at += length;
    output->left -= length;
}

// A character drawn from at: a tab as the blanks that take it where the layout has it.
static ScreenPosition PutCharacter(Output *output, const LineCharacter &character, ScreenPosition at,
                                   size_t width)
{
    ScreenPosition after;
    const ScreenPosition start = PlaceCharacter(character, at, width, &after);
    if (character.form == FORM_TAB) {
        const size_t blanks = after.column - start.column;
        for (size_t i = 0; i < blanks; ++i) Put(output, " ", 1);
        return after;
    }
    char form[DRAWN_FORM_SIZE];
    Put(output, form, DrawnForm(character, form));
    return after;
}

// A cursor move by count (CUU, CUF) in *sequence: nothing for none, and for one the count left
// out, as ECMA-48 defaults it. Its length.
static size_t MoveSequence(char final, size_t count, char (&sequence)[SEQUENCE_SIZE])
{
    if (count == 0) return 0;
    size_t length = 0;
    sequence[length++] = '\x1b';
    sequence[length++] = '[';
    if (count > 1) {
        char digits[SEQUENCE_SIZE];  // from the last
        size_t digitCount = 0;
        for (; count > 0; count /= DECIMAL_BASE)
            digits[digitCount++] = static_cast<char>('0' + count % DECIMAL_BASE);
        while (digitCount > 0) sequence[length++] = digits[--digitCount];
    }
    sequence[length++] = final;
    return length;
}

static void PutMove(Output *output, char final, size_t count)
{
    char sequence[SEQUENCE_SIZE];
    Put(output, sequence, MoveSequence(final, count, sequence));
}

// The cursor from the end of the drawing to where the edit has it, in the fewest bytes: up to its
// row, then along it, forward, back by backspaces, or from the row's start.
static void PutCursorMove(Output *output, ScreenPosition end, ScreenPosition target, size_t width)
{
    if (end.row == target.row && end.column == target.column) return;
    PutMove(output, CURSOR_UP, end.row - target.row);
    const size_t column = target.column < width ? target.column : width - 1;
    char fromStart[SEQUENCE_SIZE];
    const size_t fromStartLength = 1 + MoveSequence(CURSOR_FORWARD, column, fromStart);
    // After a row filled exactly, the terminal holds the cursor at the row's end with the next
    // character's wrap pending: terminals differ on where a move along the row goes from there,
    // and agree only on a carriage return.
    if (end.column >= width || (column < end.column && fromStartLength < end.column - column)) {
        Put(output, "\r", 1);
        Put(output, fromStart, fromStartLength - 1);
    } else if (column > end.column) {
        PutMove(output, CURSOR_FORWARD, column - end.column);
    } else {
        for (size_t i = column; i < end.column; ++i) Put(output, "\b", 1);
    }
}

// The drawing's rows above the screen's top, for a drawing that ends at `end`.
static size_t RowsGone(ScreenPosition end, size_t height)
{
    const size_t rows = end.row + 1;
    return height != SIZE_MAX && rows > height ? rows - height : 0;
}

// The line's first character from `from` on, drawn from *at, that starts on a row from `row` on;
// *at becomes where it is drawn from.
static size_t FirstStartingOnRow(const LineToDraw &draw, size_t from, ScreenPosition *at, size_t row)
{
    for (size_t i = from; i < draw.count; ++i) {
        ScreenPosition after;
        if (PlaceCharacter(draw.line[i], *at, draw.width, &after).row >= row) return i;
        *at = after;
    }
    return draw.count;
}

// One character put in before the cursor of a line drawn whole at this width, nothing scrolled:
// it and the characters after it are written from the cursor on, and the cursor goes back. Only
// where each of them is one ASCII form that wraps alone (no tab, no wide character, no mark that
// stands on another), so that they cover every cell they leave.
static bool InsertedInPlace(const LineToDraw &draw, const ScreenDrawn &drawn, size_t rowsGone)
{
    if (!draw.inserted || drawn.cursor == SIZE_MAX || drawn.width != draw.width || drawn.rowsGone != 0 ||
        rowsGone != 0 || drawn.count + 1 != draw.count || draw.cursor == 0 || drawn.cursor + 1 != draw.cursor)
        return false;
    for (size_t i = draw.cursor - 1; i < draw.count; ++i) {
        const LineCharacter &character = draw.line[i];
        if (character.form == FORM_TAB || character.form == FORM_TERMINAL_TAB) return false;
        if (character.form == FORM_PRINTABLE && character.columns != 1) return false;
    }
    return true;
}

// Characters added at the end of a line drawn whole, with the cursor after them: written alone from
// where that drawing ended. Where the renderer placed it, nothing before them is placed again, and
// the first character on the screen is looked for from the one found before (rows only scroll
// away while the screen keeps its height).
static void DrawAppended(const LineToDraw &draw, ScreenDrawn *drawn, Output *output)
{
    const ScreenPosition promptEnd = drawn->placed
                                         ? ScreenPosition{0, 0}
                                         : PlaceCharacters(draw.prompt, draw.promptCount, {0, 0}, draw.width);
    ScreenPosition at =
        drawn->placed ? drawn->end : PlaceCharacters(draw.line, drawn->count, promptEnd, draw.width);
    for (size_t i = drawn->count; i < draw.count; ++i)
        at = PutCharacter(output, draw.line[i], at, draw.width);
    const size_t rowsGone = RowsGone(at, draw.height);
    const bool fromFound = drawn->placed && rowsGone >= drawn->rowsGone;
    ScreenPosition shownFrom = fromFound ? drawn->firstShownFrom
                                         : PlaceCharacters(draw.prompt, draw.promptCount, {0, 0}, draw.width);
    const size_t firstShown =
        FirstStartingOnRow(draw, fromFound ? drawn->firstShown : 0, &shownFrom, rowsGone);
    if (output->overflowed) return;
    *drawn = {at.row, true, draw.count, draw.width, rowsGone, firstShown, draw.count, true, at, shownFrom};
}

// out is written through output.
size_t RenderLine(const LineToDraw &draw, ScreenDrawn *drawn,
                  char *out,  // NOLINT(readability-non-const-parameter)
                  size_t capacity)
{
    Output output = {out, capacity, false};
    // A character of no column is drawn with the one it stands on: written after a row's end,
    // some terminals (libvterm) set it on the next row.
    bool standsAlone = false;
    const size_t appendedFrom = drawn->count;
    for (size_t i = appendedFrom; i < draw.count && draw.appended; ++i)
        standsAlone = standsAlone || (draw.line[i].form == FORM_PRINTABLE && draw.line[i].columns == 0);
    const bool appendedOnly = draw.appended && drawn->drawnWhole && drawn->width == draw.width &&
                              appendedFrom < draw.count && !standsAlone;
    if (appendedOnly && draw.cursor == draw.count) {
        DrawAppended(draw, drawn, &output);
        return output.overflowed ? 0 : capacity - output.left;
    }
    const ScreenPosition promptEnd = PlaceCharacters(draw.prompt, draw.promptCount, {0, 0}, draw.width);
    const ScreenPosition end = PlaceCharacters(draw.line, draw.count, promptEnd, draw.width);
    const size_t rowsGone = RowsGone(end, draw.height);
    ScreenPosition shownFrom = promptEnd;
    const size_t firstShown = FirstStartingOnRow(draw, 0, &shownFrom, rowsGone);
    const size_t cursor = draw.cursor > firstShown ? draw.cursor : firstShown;
    const bool atEnd = cursor == draw.count;
    const bool onlyAppend = appendedOnly && atEnd;
    ScreenPosition target = end;
    if (onlyAppend) {
        ScreenPosition at = PlaceCharacters(draw.line, appendedFrom, promptEnd, draw.width);
        for (size_t i = appendedFrom; i < draw.count; ++i)
            at = PutCharacter(&output, draw.line[i], at, draw.width);
    } else if (InsertedInPlace(draw, *drawn, rowsGone)) {
        ScreenPosition at = PlaceCharacters(draw.line, draw.cursor - 1, promptEnd, draw.width);
        for (size_t i = draw.cursor - 1; i < draw.count; ++i)
            at = PutCharacter(&output, draw.line[i], at, draw.width);
        if (!atEnd) {
            const ScreenPosition before = PlaceCharacters(draw.line, cursor, promptEnd, draw.width);
            ScreenPosition after;
            target = PlaceCharacter(draw.line[cursor], before, draw.width, &after);
        }
        PutCursorMove(&output, end, target, draw.width);
    } else {
        // Up to the drawing's first row on the screen, never above it.
        PutMove(&output, CURSOR_UP, drawn->cursorRow - drawn->rowsGone);
        Put(&output, "\r", 1);
        Put(&output, ERASE_TO_SCREEN_END, ERASE_TO_SCREEN_END_LENGTH);
        ScreenPosition at = {0, 0};
        for (size_t i = 0; i < draw.promptCount; ++i)
            at = PutCharacter(&output, draw.prompt[i], at, draw.width);
        for (size_t i = 0; i < draw.count; ++i) at = PutCharacter(&output, draw.line[i], at, draw.width);
        if (!atEnd) {
            const ScreenPosition before = PlaceCharacters(draw.line, cursor, promptEnd, draw.width);
            ScreenPosition after;
            target = PlaceCharacter(draw.line[cursor], before, draw.width, &after);
        }
        PutCursorMove(&output, end, target, draw.width);
    }
    if (output.overflowed) return 0;
    *drawn = {target.row, atEnd, draw.count, draw.width, rowsGone, firstShown, cursor, true, end, shownFrom};
    return capacity - output.left;
}
