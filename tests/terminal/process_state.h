// What a process on a terminal is doing, read from /proc: the states a test waits for.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <sys/types.h>

// The process's state letter ('S' waiting, 'R' running, 'T' stopped, 'Z' ended), '-' when gone.
inline char StateOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? '-' : text[close + 2];
}

// The system call the process is blocked in, with its first arguments as /proc shows them (in
// hexadecimal), or -1 while it runs.
struct BlockedCall {
    long number = -1;
    std::string arguments[5];
};

inline BlockedCall BlockedCallOf(pid_t pid)
{
    BlockedCall call;
    std::ifstream shown("/proc/" + std::to_string(pid) + "/syscall");
    if (!(shown >> call.number)) return {};
    for (std::string &argument : call.arguments) shown >> argument;
    return call;
}

constexpr long READ_CALL = 0, WRITE_CALL = 1, POLL_CALL = 7, SELECT_CALL = 23, NANOSLEEP_CALL = 35,
               CLOCK_NANOSLEEP_CALL = 230, PSELECT6_CALL = 270, PPOLL_CALL = 271;

// Whether the process waits for its terminal with nothing else to do: blocked in a read of standard
// input, or in a poll or select with no timeout (a poll with one, as after a lone Esc, still has
// something to do when it runs out), or stopped.
inline bool WaitsForInput(pid_t pid)
{
    if (StateOf(pid) == 'T') return true;
    const BlockedCall call = BlockedCallOf(pid);
    switch (call.number) {
    case READ_CALL:
        return call.arguments[0] == "0x0";
    case POLL_CALL:  // an int's -1, as the kernel shows it
        return call.arguments[2] == "0xffffffff" || call.arguments[2] == "0xffffffffffffffff";
    case PPOLL_CALL:
        return call.arguments[2] == "0x0";
    case SELECT_CALL:
    case PSELECT6_CALL:
        return call.arguments[4] == "0x0";
    default:
        return false;
    }
}

// Whether the process is blocked writing to its standard output (a terminal held by Ctrl-S).
inline bool BlockedWritingOutput(pid_t pid)
{
    const BlockedCall call = BlockedCallOf(pid);
    return call.number == WRITE_CALL && call.arguments[0] == "0x1";
}

// Whether the process sleeps, as the fake board's slowed reads do: a loopback run is under way.
inline bool InBoardDelay(pid_t pid)
{
    const long call = BlockedCallOf(pid).number;
    return call == NANOSLEEP_CALL || call == CLOCK_NANOSLEEP_CALL;
}
