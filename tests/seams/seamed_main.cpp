// Entry point of the demo built for tests, with its seams set from the environment.
#include "demo/demo.h"
#include "platform/console_setup.h"
#include "tests/seams/test_seams.h"

#include <cstdlib>
#if !defined(_WIN32)
#include "platform/win_kernel_seam.h"
#endif

// Prepares the console streams, sets the test seams from the environment, then runs the demo,
// whose result becomes the exit code.
static bool NumberFromEnvironment(const char *name, unsigned long *value)
{
    const char *text = getenv(name);
    if (text == nullptr) return false;
    *value = strtoul(text, nullptr, 10);
    return true;
}

void ApplyTestSeamsFromEnvironment()
{
    unsigned long value = 0;
    // Text without leading digits reads as 0, which scripts no key press at all.
    if (NumberFromEnvironment("VELMOR_TEST_KEY_AT_CHECK", &value)) ScriptKeyPress(value);
#if !defined(_WIN32)
    if (NumberFromEnvironment("VELMOR_TEST_EVENT_ERROR", &value))
        WinKernelSeamFailEventCreation(static_cast<DWORD>(value));
#endif
}

int main()
{
    PrepareConsoleStreams();
    // Must precede RunDemo, since setting the script also restarts the count of checks.
    ApplyTestSeamsFromEnvironment();
    return RunDemo();
}
