// Test seam, wrapped around write at link time: every write to standard output takes
// VELMOR_TEST_WRITE_DELAY_MS longer, as on a serial line at a low rate, so that keys typed while
// the program writes land between its looks at the terminal.
#include <cstdlib>
#include <ctime>
#include <unistd.h>

extern "C" ssize_t __real_write(int fd, const void *data, size_t length);

extern "C" ssize_t __wrap_write(int fd, const void *data, size_t length)
{
    static constexpr long NS_PER_MS = 1000000;
    const char *delay = getenv("VELMOR_TEST_WRITE_DELAY_MS");
    if (fd == STDOUT_FILENO && delay != nullptr) {
        const long ms = strtol(delay, nullptr, 10);
        const timespec wait = {ms / 1000, (ms % 1000) * NS_PER_MS};
        nanosleep(&wait, nullptr);
    }
    return __real_write(fd, data, length);
}
