// Writes all of a buffer to a descriptor on Linux, waiting whenever it is not ready.
#pragma once

#include "platform/system_error.h"

#include <cstddef>

// A stream the parent left non-blocking, or a terminal paused with Ctrl-S, is waited on. False
// with the reason when it cannot be written; a hung-up terminal or a broken stream is never
// waited on.
bool WriteWhole(int fd, const char *data, size_t length, SystemError *error);
