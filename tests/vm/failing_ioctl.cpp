// A fault for the test virtual machine, preloaded into the program: from the n-th call on
// (VELMOR_FAILING_FROM, 1 for the first), the GPIO ioctl that VELMOR_FAILING_IOCTL names fails with
// EIO, as a GPIO expander on a bus that does not answer: "lineinfo" (a line's info) or
// "get_values" (the levels of requested lines).
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <linux/gpio.h>

extern "C" int ioctl(int fd, unsigned long request, ...)
{
    va_list arguments;
    va_start(arguments, request);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    static unsigned long calls = 0;
    const char *failing = getenv("VELMOR_FAILING_IOCTL");
    const unsigned long named = failing == nullptr                   ? 0
                                : strcmp(failing, "lineinfo") == 0   ? GPIO_V2_GET_LINEINFO_IOCTL
                                : strcmp(failing, "get_values") == 0 ? GPIO_V2_LINE_GET_VALUES_IOCTL
                                                                     : 0;
    const char *from = getenv("VELMOR_FAILING_FROM");
    if (named != 0 && request == named && ++calls >= strtoul(from != nullptr ? from : "1", nullptr, 10)) {
        errno = EIO;
        return -1;
    }
    using Ioctl = int (*)(int, unsigned long, void *);
    static Ioctl real = reinterpret_cast<Ioctl>(dlsym(RTLD_NEXT, "ioctl"));
    return real(fd, request, argument);
}
