// Test seam, wrapped around ioctl at link time: the kernel refuses TIOCSTI, as Linux 6.2 and later
// can, so keys held from the terminal cannot go back into its line.
#include <cerrno>
#include <cstdarg>
#include <sys/ioctl.h>

extern "C" int __real_ioctl(int fd, unsigned long request, ...);

extern "C" int __wrap_ioctl(int fd, unsigned long request, ...)
{
    va_list args;
    va_start(args, request);
    void *argument = va_arg(args, void *);
    va_end(args);
    if (request == TIOCSTI) {
        errno = EPERM;
        return -1;
    }
    return __real_ioctl(fd, request, argument);
}
