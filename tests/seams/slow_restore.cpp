// Test seam, wrapped around tcsetattr at link time: the first time the key-press test turns
// canonical mode back on, it waits VELMOR_TEST_RESTORE_DELAY_MS first, so a key typed meanwhile
// arrives after the test's last read and before canonical mode is back.
#include <cstdlib>
#include <termios.h>
#include <unistd.h>

extern "C" int __real_tcsetattr(int fd, int when, const termios *settings);

static constexpr useconds_t MICROSECONDS_PER_MS = 1000;

extern "C" int __wrap_tcsetattr(int fd, int when, const termios *settings)
{
    static bool delayed = false;
    termios current;
    const bool restoring =
        tcgetattr(fd, &current) == 0 && (current.c_lflag & ICANON) == 0 && (settings->c_lflag & ICANON) != 0;
    const char *delay = getenv("VELMOR_TEST_RESTORE_DELAY_MS");
    if (restoring && !delayed && delay != nullptr) {
        delayed = true;
        usleep(static_cast<useconds_t>(atoi(delay)) * MICROSECONDS_PER_MS);
    }
    return __real_tcsetattr(fd, when, settings);
}
