// The one read of a Linux terminal, with one policy for how a read ends, and the foreground test's
// read of nothing.
#pragma once

#include <cstddef>

// How a read of the terminal ended: with bytes, with nothing (none waited for), at the end of the
// input, or with an error (error tells which). The policy, the same on every path:
// - a read of 0 bytes is the end of the input (Ctrl-D on an empty line), but for a terminal held
//   with no minimum (READ_HELD_OPEN), where it only says nothing is there;
// - EIO is a terminal that hung up: the end of the input, ended as quit ends it;
// - EINTR reads again, unless a signal asks the dialogue to act (a stop, a continue, a resize,
//   while the editor holds the terminal; a continue in the foreground on the kernel's line, for a
//   read that waits, whose line is chosen again): then nothing was read, and the caller acts on it;
// - EAGAIN (a descriptor the parent left non-blocking) waits for the bytes where the caller waits
//   for them, and is nothing read otherwise;
// - any other error is the one read error reported.
enum TerminalReadEnd { TERMINAL_BYTES, TERMINAL_NOTHING, TERMINAL_ENDED, TERMINAL_FAILED };
struct TerminalRead {
    TerminalReadEnd end;
    size_t count;
    int error;
};

// READ_WAITING: waits for the bytes; READ_READY: takes what is there; READ_HELD_OPEN: the same, on
// a terminal held with canonical mode off and no minimum.
enum TerminalWait { READ_WAITING, READ_READY, READ_HELD_OPEN };
TerminalRead ReadTerminal(unsigned char *into, size_t room, TerminalWait wait);

// True when the terminal has input to read, or has ended: in canonical mode only a whole line or
// an end-of-input mark (Ctrl-D) is. Asking so changes nothing.
bool TerminalInputWaiting();

// Waits, stopped by the shell's job control, until the program is in the foreground of its
// terminal: a read of nothing from the background stops it with SIGTTIN until the shell's fg.
// False when the terminal never gives it (the kernel says EIO where the program cannot be
// stopped: SIGTTIN ignored, or a group the shell has left): that is the end of the input. True at
// once on a terminal without job control.
bool WaitForForeground();
