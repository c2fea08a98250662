// The board library's eight calls, bound by name when start-up loads the library.
#pragma once

#include <cstddef>
#include <cstdint>

// A nonzero result means success, except for CgosBoardOpen, which returns the board handle
// (0: no board).
struct CgosCalls {
    uint32_t (*CgosLibInitialize)(void);
    uint32_t (*CgosLibIsAvailable)(void);
    uint32_t (*CgosBoardOpen)(uint32_t, uint32_t, uint32_t, uint32_t);
    uint32_t (*CgosBoardClose)(uint32_t handle);
    uint32_t (*CgosLibUninitialize)(void);
    uint32_t (*CgosIOSetDirection)(uint32_t handle, uint32_t unit, uint32_t direction);
    uint32_t (*CgosIORead)(uint32_t handle, uint32_t unit, uint32_t *value);
    uint32_t (*CgosIOWrite)(uint32_t handle, uint32_t unit, uint32_t value);
};

// While no library is bound every call fails, as a board would that answers nothing.
extern CgosCalls g_cgos;

// Room for the reason why the library could not be bound.
constexpr size_t BOARD_LIBRARY_REASON_SIZE = 1024;

// Loads the board library and binds all eight calls, once: the library then stays for the whole
// run, so shutdown can uninitialise it as often as it is called. On failure nothing stays bound
// and reason holds why, a system text ("CgosIOWrite not found", or the system's reason).
bool BindBoardLibrary(char *reason, size_t size);
