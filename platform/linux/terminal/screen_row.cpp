// The cursor's row of a Linux terminal, followed through everything written to it and every line
// end echoed on it, and measured in the terminal's characters at its width now.
#include "platform/linux/terminal/screen_row.h"
#include "platform/linux/terminal/core/characters.h"
#include "platform/linux/terminal/core/line_render.h"
#include "platform/linux/terminal/terminal_locale.h"
#include "platform/linux/terminal/terminal_type.h"

#include <cstdint>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

static char g_row[SCREEN_ROW_SIZE];  // the text since the last line end
static size_t g_rowLength = 0;

// What a terminal that reports no size is taken to be where its type gives none either: the size
// of the terminals serial consoles emulate.
static constexpr size_t DEFAULT_COLUMNS = 80;
static constexpr size_t DEFAULT_LINES = 24;

// The terminal's size now; a side it does not report (0) is the one its type gives, or the default.
static winsize AskedSize()
{
    winsize size = {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) size = {};
    return size;
}

size_t TerminalWidth()
{
    const winsize size = AskedSize();
    if (size.ws_col != 0) return size.ws_col;
    return TerminalTypeColumns() != 0 ? TerminalTypeColumns() : DEFAULT_COLUMNS;
}

size_t TerminalHeight()
{
    const winsize size = AskedSize();
    if (size.ws_row != 0) return size.ws_row;
    return TerminalTypeLines() != 0 ? TerminalTypeLines() : DEFAULT_LINES;
}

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
    if (g_rowLength + needed < sizeof g_row) return;
    size_t dropped = CursorRowStart(g_row, g_rowLength, TerminalWidth());
    if (g_rowLength - dropped + needed >= sizeof g_row) {
        const size_t kept = needed < sizeof g_row - 1 ? sizeof g_row - 1 - needed : 0;
        dropped = g_rowLength - kept;
    }
    memmove(g_row, g_row + dropped, g_rowLength - dropped);
    g_rowLength -= dropped;
}

void NoteScreenText(const char *bytes, size_t length)
{
    const void *lineEnd = memrchr(bytes, '\n', length);
    if (lineEnd != nullptr) {
        const size_t after = static_cast<size_t>(static_cast<const char *>(lineEnd) - bytes) + 1;
        bytes += after;
        length -= after;
        g_rowLength = 0;
    }
    if (length >= sizeof g_row) {  // only its end can stand on the row
        bytes += length - (sizeof g_row - 1);
        length = sizeof g_row - 1;
    }
    MakeRoom(length);
    memcpy(g_row + g_rowLength, bytes, length);
    g_rowLength += length;
    g_row[g_rowLength] = '\0';
}

void NoteScreenRowEnd() { ForgetScreenRow(); }

const char *ScreenRowText() { return g_row; }

const char *ScreenPrompt() { return g_row + CursorRowStart(g_row, g_rowLength, TerminalWidth()); }

void ForgetScreenRow()
{
    g_rowLength = 0;
    g_row[0] = '\0';
}
