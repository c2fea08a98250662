// Test seam, wrapped around write at link time: the VELMOR_TEST_FAILED_WRITE-th write to standard
// output (counting from 1) fails with EIO, and only that one, as a disk that is full for a moment.
#include <cerrno>
#include <cstdlib>
#include <unistd.h>

extern "C" ssize_t __real_write(int fd, const void *data, size_t length);

extern "C" ssize_t __wrap_write(int fd, const void *data, size_t length)
{
    static unsigned long writes = 0;
    const char *failing = getenv("VELMOR_TEST_FAILED_WRITE");
    if (fd == STDOUT_FILENO && failing != nullptr && ++writes == strtoul(failing, nullptr, 10)) {
        errno = EIO;
        return -1;
    }
    return __real_write(fd, data, length);
}
