// On Windows the output streams are binary, so "\r\n" stays two bytes and "\n" one.
#include "platform/console_setup.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

void PrepareConsoleStreams()
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}
