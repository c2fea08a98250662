// Watches lines of a GPIO chip for the test virtual machine: prints each change of a line's
// configuration as the kernel reports it, in order, one line each: the offset, then "input" or
// "output". Runs until killed. With --hold-v1 it holds the lines instead, as inputs, through the
// first version of the interface (as libgpiod 1.6's gpioset and gpiomon do), under the name
// "v1-holder", until killed.
//   line_watch [--hold-v1] /dev/gpiochipN OFFSET...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/gpio.h>
#include <sys/ioctl.h>
#include <unistd.h>

static int HoldFirstVersion(int chip, int count, char **offsets)
{
    gpiohandle_request request = {};
    for (int i = 0; i < count && i < GPIOHANDLES_MAX; ++i)
        request.lineoffsets[i] = static_cast<unsigned>(strtoul(offsets[i], nullptr, 10));
    request.lines = static_cast<unsigned>(count);
    request.flags = GPIOHANDLE_REQUEST_INPUT;
    snprintf(request.consumer_label, sizeof request.consumer_label, "v1-holder");
    if (ioctl(chip, GPIO_GET_LINEHANDLE_IOCTL, &request) != 0) {
        perror("GPIO_GET_LINEHANDLE_IOCTL");
        return 1;
    }
    printf("holding\n");
    fflush(stdout);
    for (;;) pause();
}

int main(int argc, char **argv)
{
    const bool hold = argc > 1 && strcmp(argv[1], "--hold-v1") == 0;
    if (hold) {
        ++argv;
        --argc;
    }
    if (argc < 3) {
        fprintf(stderr, "usage: line_watch [--hold-v1] CHIP OFFSET...\n");
        return 2;
    }
    const int chip = open(argv[1], O_RDWR | O_CLOEXEC);
    if (chip < 0) {
        perror(argv[1]);
        return 1;
    }
    if (hold) return HoldFirstVersion(chip, argc - 2, argv + 2);
    for (int i = 2; i < argc; ++i) {
        gpio_v2_line_info info = {};
        info.offset = static_cast<unsigned>(strtoul(argv[i], nullptr, 10));
        if (ioctl(chip, GPIO_V2_GET_LINEINFO_WATCH_IOCTL, &info) != 0) {
            perror("GPIO_V2_GET_LINEINFO_WATCH_IOCTL");
            return 1;
        }
    }
    printf("watching\n");
    fflush(stdout);
    gpio_v2_line_info_changed change;
    while (read(chip, &change, sizeof change) == static_cast<ssize_t>(sizeof change)) {
        if (change.event_type != GPIO_V2_LINE_CHANGED_CONFIG) continue;
        printf("%u %s\n", change.info.offset,
               (change.info.flags & GPIO_V2_LINE_FLAG_OUTPUT) != 0 ? "output" : "input");
        fflush(stdout);
    }
    return 0;
}
