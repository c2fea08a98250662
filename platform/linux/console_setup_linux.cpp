// On Linux the standard streams need nothing before the dialogue starts: input is read through
// the program's own buffer and output is decided per stream when it is first written.
#include "platform/console_setup.h"

void PrepareConsoleStreams() {}
