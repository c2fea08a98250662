// Test seam, wrapped around tcsetattr at link time: SIGINT is raised the moment the key-press
// test turns canonical mode off, so it arrives inside the window where the settings are changed.
#include <csignal>
#include <termios.h>

extern "C" int __real_tcsetattr(int fd, int when, const termios *settings);

extern "C" int __wrap_tcsetattr(int fd, int when, const termios *settings)
{
    int result = __real_tcsetattr(fd, when, settings);
    if (result == 0 && (settings->c_lflag & ICANON) == 0) raise(SIGINT);
    return result;
}
