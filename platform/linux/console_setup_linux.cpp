// On Linux a terminal's input is left unbuffered in stdio, so the kernel holds every unread key
// and the key-press test can see it.
#include "platform/console_setup.h"

#include <cstdio>
#include <unistd.h>

void PrepareConsoleStreams()
{
    if (isatty(STDIN_FILENO)) setvbuf(stdin, nullptr, _IONBF, 0);
}
