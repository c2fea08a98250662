// Faults for the test virtual machine, preloaded into the program.
// - From the n-th call on (VELMOR_FAILING_FROM, 1 for the first), the GPIO ioctl that
//   VELMOR_FAILING_IOCTL names fails with EIO, as a GPIO expander on a bus that does not answer:
//   "lineinfo" (a line's info), "get_values" (the levels of requested lines) or "set_config" (a
//   change of direction). With VELMOR_FAILING_ONCE set, only the n-th call fails; with
//   VELMOR_FAILING_READBACK set as well, so does the line info read right after it.
// - With VELMOR_BUSY_WAIT_FOR=FILE, a line request refused as busy makes FILE.seen, then waits
//   until FILE is there before the program goes on: the holder can end in between.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/gpio.h>
#include <unistd.h>

static unsigned long Named(const char *failing)
{
    if (failing == nullptr) return 0;
    if (strcmp(failing, "lineinfo") == 0) return GPIO_V2_GET_LINEINFO_IOCTL;
    if (strcmp(failing, "get_values") == 0) return GPIO_V2_LINE_GET_VALUES_IOCTL;
    if (strcmp(failing, "set_config") == 0) return GPIO_V2_LINE_SET_CONFIG_IOCTL;
    return 0;
}

static void WaitFor(const char *file)
{
    char seen[4096];
    snprintf(seen, sizeof seen, "%s.seen", file);
    const int fd = open(seen, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
    while (access(file, F_OK) != 0) usleep(10000);
}

extern "C" int ioctl(int fd, unsigned long request, ...)
{
    va_list arguments;
    va_start(arguments, request);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    using Ioctl = int (*)(int, unsigned long, void *);
    static Ioctl real = reinterpret_cast<Ioctl>(dlsym(RTLD_NEXT, "ioctl"));
    static unsigned long calls = 0;
    static bool readBackFails = false;
    const unsigned long named = Named(getenv("VELMOR_FAILING_IOCTL"));
    const char *from = getenv("VELMOR_FAILING_FROM");
    const unsigned long first = strtoul(from != nullptr ? from : "1", nullptr, 10);
    if (request == GPIO_V2_GET_LINEINFO_IOCTL && readBackFails) {
        readBackFails = false;
        errno = EIO;
        return -1;
    }
    if (named != 0 && request == named) {
        ++calls;
        if (calls == first || (calls > first && getenv("VELMOR_FAILING_ONCE") == nullptr)) {
            readBackFails = getenv("VELMOR_FAILING_READBACK") != nullptr;
            errno = EIO;
            return -1;
        }
    }
    const int result = real(fd, request, argument);
    const char *waitFor = getenv("VELMOR_BUSY_WAIT_FOR");
    static bool waited = false;
    if (request == GPIO_V2_GET_LINE_IOCTL && result != 0 && errno == EBUSY && waitFor != nullptr && !waited) {
        waited = true;
        WaitFor(waitFor);
        errno = EBUSY;
    }
    return result;
}
