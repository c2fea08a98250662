// The one writer of a Linux terminal, and the record of its cursor's row kept with every write.
#include "platform/linux/terminal/terminal_output.h"
#include "platform/linux/standard_streams.h"
#include "platform/linux/terminal/screen_row.h"
#include "platform/linux/terminal/terminal_modes.h"
#include "platform/linux/whole_write.h"

#include <cstring>
#include <unistd.h>

// A signal key's echo, written by its handler since the last write, goes on the row first.
static void NoteSignalEcho()
{
    char echoed[SIGNAL_ECHO_SIZE];
    const size_t length = TakeSignalEcho(echoed);
    if (length > 0) NoteScreenText(echoed, length);
}

bool WriteTerminalText(int fd, const char *bytes, size_t length, SystemError *error)
{
    NoteSignalEcho();
    NoteScreenText(bytes, length);
    return WriteWhole(fd, bytes, length, error);
}

bool WriteEditorDrawing(const char *bytes, size_t length, const char *shown, size_t shownLength,
                        SystemError *error)
{
    NoteSignalEcho();
    NoteEditedLine(shown, shownLength);
    return WriteWhole(STDOUT_FILENO, bytes, length, error);
}

void EchoTypedKeys(const char *bytes, size_t length)
{
    SystemError error = {0, 0};
    if (StandardOutputIsTerminal()) WriteTerminalText(STDOUT_FILENO, bytes, length, &error);
}

void NoteKernelEcho(const unsigned char *bytes, size_t count, bool echoes)
{
    NoteSignalEcho();
    if (echoes && memchr(bytes, '\n', count) != nullptr) NoteScreenRowEnd();
}
