// Key-press test on Windows: the C runtime's console test, which leaves the key in the input.
#include "platform/keypress.h"

#include <conio.h>

bool ConsoleKeyPressWaiting() { return _kbhit() != 0; }
