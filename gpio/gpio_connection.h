// The board handle start-up leaves behind, shared by the port operations.
#pragma once

#include <cstdint>

extern uint32_t g_boardHandle;
