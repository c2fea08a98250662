// A key-press test for test programs: a key is waiting from a chosen check on, never consumed.
#include "platform/keypress.h"
#include "tests/seams/test_seams.h"

static unsigned long g_keyFromCheck = 0;  // 0: no key is ever pressed
static unsigned long g_checks = 0;

void ScriptKeyPress(unsigned long fromCheck)
{
    g_keyFromCheck = fromCheck;
    g_checks = 0;
}

bool ConsoleKeyPressWaiting()
{
    ++g_checks;
    return g_keyFromCheck != 0 && g_checks >= g_keyFromCheck;
}
