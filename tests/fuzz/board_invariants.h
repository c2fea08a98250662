// What must hold of the board calls for any dialogue and any board failure, checked as the calls
// are made: the fuzz targets' shared oracle.
#pragma once

#include <cstdint>
#include <cstdio>

// Forgets the last dialogue and watches the next one's calls; a broken invariant is reported on
// report and aborts.
void WatchBoardCalls(FILE *report);

// Also calls check with every value written to the port, and the menu choice that wrote it.
void WatchPortWrites(void (*check)(uint32_t value, int choice));

// After RunDemo returned status: a board that was opened is shut down once and the status is 0,
// or 1 where the input was refused (a UTF-16 script), with no port call in between; a failed
// start-up ends with a nonzero status and no shutdown.
void CheckDialogueEnd(int status, bool inputRefused = false);

// Scripts the fake board from the first bytes of a fuzz input: the failing call kind (a value past
// the last kind fails none), which call of that kind fails, the port value, the board handle.
constexpr unsigned BOARD_SCRIPT_BYTES = 4;
void ScriptBoard(const unsigned char *bytes);
