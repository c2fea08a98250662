// The fake board's record of calls as text, one line per call, for comparing whole sequences.
#pragma once

#include "tests/fake_board/fake_cgos_control.h"

#include <string>

inline std::string RecordedCalls()
{
    std::string text;
    for (size_t i = 0; i < FakeCgosCallCount(); ++i) {
        char line[96];
        FakeCgosFormatCall(FakeCgosCallAt(i), line, sizeof line);
        text += line;
        text += '\n';
    }
    return text;
}

// The calls of a successful start-up and of a shutdown with the given board handle.
inline std::string StartupCalls()
{
    return "CgosLibInitialize()\nCgosLibIsAvailable()\nCgosBoardOpen(0, 0, 0, 0)\n";
}

inline std::string ShutdownCalls(unsigned handle = 1)
{
    return "CgosBoardClose(" + std::to_string(handle) + ")\nCgosLibUninitialize()\n";
}
