// The cursor's row of a Linux terminal, followed through everything written to it and every line
// end echoed on it, and measured in the terminal's characters at its width now.
#include "platform/linux/terminal/screen_row.h"
#include "platform/linux/terminal/core/characters.h"
#include "platform/linux/terminal/core/line_render.h"
#include "platform/linux/terminal/terminal_locale.h"
#include "platform/linux/terminal/terminal_size.h"

#include <cstdint>
#include <cstring>

static ScreenRow &Row() { return Session().row; }

size_t CursorRowStart(const char *text, size_t length, size_t width)
{
    static LineCharacter characters[SCREEN_ROW_SIZE];
    const locale_t previous = uselocale(TerminalLocale());
    const size_t count = DecodeWrittenText(text, length, characters, SCREEN_ROW_SIZE);
    uselocale(previous);
    size_t rowStart = 0;
    size_t bytes = 0;
    ScreenPosition at = {0, 0};
    for (size_t i = 0; i < count; ++i) {
        ScreenPosition after;
        const ScreenPosition start = PlaceCharacter(characters[i], at, width, &after);
        if (start.row != at.row) rowStart = bytes;
        bytes += characters[i].length;
        at = after;
    }
    return rowStart;
}

// Room for more: the rows before the cursor's no longer matter, then the oldest bytes go.
static void MakeRoom(size_t needed)
{
    ScreenRow &row = Row();
    if (row.length + needed < sizeof row.text) return;
    size_t dropped = CursorRowStart(row.text, row.length, TerminalWidth());
    if (row.length - dropped + needed >= sizeof row.text) {
        const size_t kept = needed < sizeof row.text - 1 ? sizeof row.text - 1 - needed : 0;
        dropped = row.length - kept;
    }
    memmove(row.text, row.text + dropped, row.length - dropped);
    row.length -= dropped;
    row.editorLineStart = row.editorLineStart > dropped ? row.editorLineStart - dropped : 0;
}

void NoteScreenText(const char *bytes, size_t length)
{
    ScreenRow &row = Row();
    const void *lineEnd = memrchr(bytes, '\n', length);
    if (lineEnd != nullptr) {
        const size_t after = static_cast<size_t>(static_cast<const char *>(lineEnd) - bytes) + 1;
        bytes += after;
        length -= after;
        row.length = 0;
    }
    if (length >= sizeof row.text) {  // only its end can stand on the row
        bytes += length - (sizeof row.text - 1);
        length = sizeof row.text - 1;
    }
    MakeRoom(length);
    memcpy(row.text + row.length, bytes, length);
    row.length += length;
    row.text[row.length] = '\0';
}

void NoteScreenRowEnd() { ForgetScreenRow(); }

void NoteEditedLineStart() { Row().editorLineStart = Row().length; }

void NoteEditedLine(const char *shown, size_t length)
{
    ScreenRow &row = Row();
    row.length = row.editorLineStart <= row.length ? row.editorLineStart : row.length;
    row.text[row.length] = '\0';
    NoteScreenText(shown, length);  // making room moves the line's start with what it keeps
}

const char *ScreenRowText() { return Row().text; }

const char *ScreenPrompt()
{
    const ScreenRow &row = Row();
    return row.text + CursorRowStart(row.text, row.length, TerminalWidth());
}

void ForgetScreenRow()
{
    ScreenRow &row = Row();
    row.length = 0;
    row.text[0] = '\0';
    row.editorLineStart = 0;
}
