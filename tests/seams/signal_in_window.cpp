// Test seam, wrapped around tcsetattr at link time: a signal is raised the moment the key-press
// test turns canonical mode off, so it arrives inside the window where the settings are changed.
// VELMOR_TEST_WINDOW_SIGNAL names it by number; SIGINT when unset.
#include <csignal>
#include <cstdlib>
#include <termios.h>

extern "C" int __real_tcsetattr(int fd, int when, const termios *settings);

static int SignalToRaise()
{
    const char *number = getenv("VELMOR_TEST_WINDOW_SIGNAL");
    return number != nullptr ? atoi(number) : SIGINT;
}

extern "C" int __wrap_tcsetattr(int fd, int when, const termios *settings)
{
    int result = __real_tcsetattr(fd, when, settings);
    if (result == 0 && (settings->c_lflag & ICANON) == 0) raise(SignalToRaise());
    return result;
}
