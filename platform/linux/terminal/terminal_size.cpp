// The terminal's size, asked of the terminal each time, with its type's and the default behind it.
#include "platform/linux/terminal/terminal_size.h"
#include "platform/linux/terminal/terminal_type.h"

#include <sys/ioctl.h>
#include <unistd.h>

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
