// Test seam of the Linux kernel stand-ins: make event creation fail, and see the event's state.
#pragma once

#include "platform/win_kernel.h"

void WinKernelSeamFailEventCreation(DWORD lastError);
void WinKernelSeamReset();
bool WinKernelSeamEventOpen();
