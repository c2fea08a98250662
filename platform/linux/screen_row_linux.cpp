// The cursor's row of a Linux terminal, followed through everything written to it and every line
// end echoed on it, and measured in the terminal's characters at its width now.
#include "platform/linux/screen_row.h"
#include "platform/linux/terminal_locale.h"

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <sys/ioctl.h>
#include <unistd.h>

static constexpr size_t TAB_WIDTH = 8;

static char g_row[SCREEN_ROW_SIZE];  // the text since the last line end
static size_t g_rowLength = 0;

// The terminal's width now; without one, rows never wrap.
static size_t TerminalWidth()
{
    winsize size = {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return SIZE_MAX;
    return size.ws_col;
}

// The columns a character takes starting at column, and so where the cursor goes.
static size_t Advance(wchar_t character, size_t column, size_t width)
{
    if (character == L'\t') {
        const size_t stop = (column / TAB_WIDTH + 1) * TAB_WIDTH;
        return stop < width ? stop : width - 1;  // a tab stops at the last column, never wraps
    }
    const int columns = wcwidth(character);
    return column + (columns > 0 ? static_cast<size_t>(columns) : 0);
}

// A character that no longer fits on the row starts the next one.
size_t CursorRowStart(const char *text, size_t length, size_t width)
{
    const locale_t previous = uselocale(TerminalLocale());
    mbstate_t shift = {};
    size_t rowStart = 0;
    size_t column = 0;
    for (size_t at = 0; at < length;) {
        wchar_t character = 0;
        size_t used = mbrtowc(&character, text + at, length - at, &shift);
        if (used == static_cast<size_t>(-2)) break;  // the rest of a character is still to come
        if (used == static_cast<size_t>(-1)) {
            shift = mbstate_t{};
            character = L'?';  // shown as one column of something
            used = 1;
        }
        if (used == 0) used = 1;
        const size_t next = Advance(character, column, width);
        if (next > width) {
            rowStart = at;
            column = Advance(character, 0, width);
        } else {
            column = next;
        }
        at += used;
    }
    uselocale(previous);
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
