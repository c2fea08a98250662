// Key-press test on Windows: the C runtime's console test, which leaves the key in the input.
// _kbhit looks at the console's own keyboard whatever standard input is: where standard input is
// not the console (a script, a pipe), a key typed in the window could never be the menu's next
// line, so no key is waiting, as on Linux, where redirected input never holds a key.
#include "platform/keypress.h"

#include <conio.h>
#include <windows.h>

enum InputKind { INPUT_UNKNOWN, INPUT_CONSOLE, INPUT_REDIRECTED };
static InputKind g_input = INPUT_UNKNOWN;  // what standard input is does not change during a run

bool ConsoleKeyPressWaiting()
{
    if (g_input == INPUT_UNKNOWN) {
        DWORD mode = 0;
        g_input =
            GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0 ? INPUT_CONSOLE : INPUT_REDIRECTED;
    }
    return g_input == INPUT_CONSOLE && _kbhit() != 0;
}
