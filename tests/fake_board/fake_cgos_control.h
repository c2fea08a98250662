// Control side of the fake board library: a script of results, and a record of every call.
#pragma once

#include "board/cgos.h"

#include <stddef.h>
#include <stdint.h>

enum FakeCgosKind {
    FAKE_LIB_INITIALIZE,
    FAKE_LIB_IS_AVAILABLE,
    FAKE_BOARD_OPEN,
    FAKE_BOARD_CLOSE,
    FAKE_LIB_UNINITIALIZE,
    FAKE_IO_SET_DIRECTION,
    FAKE_IO_READ,
    FAKE_IO_WRITE,
    FAKE_KIND_COUNT
};

struct FakeCgosCall {
    FakeCgosKind kind;
    uint32_t args[4];  // a read's value pointer is recorded as 1 when it is set, 0 when null
    uint32_t result;
};

// Script words, separated by spaces or ';':
//   handle=N          the open call returns N (default 1)
//   port=N            a read stores N (default 0)
//   fail=KIND         every call of KIND fails
//   fail=KIND@K       the K-th call of KIND fails (counting from 1); KIND@K+ fails it and all later
//   read_delay_ms=N   each read takes N milliseconds
//   read_gate=PATH    the N-th read waits until the file PATH holds a number of at least N: a test
//                     lets a loopback run go on a read at a time, and holds it where it wants
//   wired=1           a read stores the last value written, pins 0-3 wired to pins 4-7
//   flip_read=K       the K-th read stores its value with pins 0 and 4 inverted
// KIND is the call's name without the Cgos prefix, for example IORead or BoardOpen.
// Processes take the script from the environment variable FAKE_CGOS and append each call as one
// line to the file FAKE_CGOS_LOG names. Returns 0 when the script is understood.
extern "C" CGOS_API int FakeCgosSetScript(const char *script);

// Forgets the script and the calls recorded so far.
extern "C" CGOS_API void FakeCgosReset(void);

extern "C" CGOS_API size_t FakeCgosCallCount(void);
extern "C" CGOS_API const FakeCgosCall *FakeCgosCallAt(size_t index);

// Formats one call as the log shows it, for example "CgosIOWrite(1, 0, 0xa7)".
extern "C" CGOS_API void FakeCgosFormatCall(const FakeCgosCall *call, char *text, size_t size);

// Called after each call is recorded, with the call; null for none.
typedef void (*FakeCgosObserver)(const FakeCgosCall *call);
extern "C" CGOS_API void FakeCgosSetObserver(FakeCgosObserver observer);
