// Entry point of the Velmor 1185VIR GPIO demo.
#include "demo/demo.h"
#include "platform/console_setup.h"

int main()
{
    PrepareConsoleStreams();
    return RunDemo();
}
