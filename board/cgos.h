// Our declarations of the eight board-library calls the program imports (Cgos.dll / libCgos.so).
#pragma once

#include <stdint.h>

#if defined(_WIN32)
#if defined(CGOS_BUILDING_LIBRARY)
#define CGOS_API __declspec(dllexport)
#else
#define CGOS_API __declspec(dllimport)
#endif
#else
#define CGOS_API __attribute__((visibility("default")))
#endif

// A nonzero result means success, except for CgosBoardOpen, which returns the board handle
// (0: no board).
extern "C" {
CGOS_API uint32_t CgosLibInitialize(void);
CGOS_API uint32_t CgosLibIsAvailable(void);
CGOS_API uint32_t CgosBoardOpen(uint32_t, uint32_t, uint32_t, uint32_t);
CGOS_API uint32_t CgosBoardClose(uint32_t handle);
CGOS_API uint32_t CgosLibUninitialize(void);
CGOS_API uint32_t CgosIOSetDirection(uint32_t handle, uint32_t unit, uint32_t direction);
CGOS_API uint32_t CgosIORead(uint32_t handle, uint32_t unit, uint32_t *value);
CGOS_API uint32_t CgosIOWrite(uint32_t handle, uint32_t unit, uint32_t value);
}
