// The console input's read error, the same on every platform: what failed, and the text said of it.
#pragma once

#include "platform/system_error.h"

// Records the read error with the system's reason, or that redirected input was refused for its
// encoding (a UTF-16 byte order mark).
void NoteConsoleReadError(SystemError error);
void NoteUtf16Input();

// Forgets it, for a new dialogue in the same process.
void ForgetConsoleReadError();
