// Watches lines of a GPIO chip for the test virtual machine: prints each change of a line's
// configuration as the kernel reports it, in order, one line each: the offset, then "input" or
// "output". Runs until killed. With --hold-v1 it holds the lines instead, as inputs, through the
// first version of the interface (as libgpiod 1.6's gpioset and gpiomon do), under the name
// "v1-holder", until killed. With --hold-forked it holds them through the second version under
// the name "forked-holder" and forks, so that two processes share the request; it prints both
// process ids once both hold it, and runs until killed (the child ends with it). With
// --hold-thread a second thread holds them after the first has ended (as pthread_exit ends it), so that only
// the thread's table shows the request; with --hold-unshared a thread that unshared its table
// holds them. Both print "holding PID" and run until killed. LINE_WATCH_CONSUMER, where set, is
// the holder's name in place of its own.
//   line_watch [--hold-v1 | --hold-forked | --hold-thread | --hold-unshared] /dev/gpiochipN OFFSET...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/gpio.h>
#include <csignal>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

static const char *Consumer(const char *own)
{
    const char *given = getenv("LINE_WATCH_CONSUMER");
    return given != nullptr ? given : own;
}

static int HoldFirstVersion(int chip, int count, char **offsets)
{
    gpiohandle_request request = {};
    for (int i = 0; i < count && i < GPIOHANDLES_MAX; ++i)
        request.lineoffsets[i] = static_cast<unsigned>(strtoul(offsets[i], nullptr, 10));
    request.lines = static_cast<unsigned>(count);
    request.flags = GPIOHANDLE_REQUEST_INPUT;
    snprintf(request.consumer_label, sizeof request.consumer_label, "%s", Consumer("v1-holder"));
    if (ioctl(chip, GPIO_GET_LINEHANDLE_IOCTL, &request) != 0) {
        perror("GPIO_GET_LINEHANDLE_IOCTL");
        return 1;
    }
    printf("holding\n");
    fflush(stdout);
    for (;;) pause();
}

static int HoldForked(int chip, int count, char **offsets)
{
    gpio_v2_line_request request = {};
    for (int i = 0; i < count && i < GPIO_V2_LINES_MAX; ++i)
        request.offsets[i] = static_cast<unsigned>(strtoul(offsets[i], nullptr, 10));
    request.num_lines = static_cast<unsigned>(count);
    request.config.flags = GPIO_V2_LINE_FLAG_INPUT;
    snprintf(request.consumer, sizeof request.consumer, "%s", Consumer("forked-holder"));
    if (ioctl(chip, GPIO_V2_GET_LINE_IOCTL, &request) != 0) {
        perror("GPIO_V2_GET_LINE_IOCTL");
        return 1;
    }
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        perror("fork");
        return 1;
    }
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(0);
        for (;;) pause();
    }
    printf("holding %d %d\n", static_cast<int>(parent), static_cast<int>(child));
    fflush(stdout);
    for (;;) pause();
}

struct ThreadHold {
    int chip;
    int count;
    char **offsets;
    bool unshare;
};

static ThreadHold g_hold;

static void *HoldInThread(void *argument)
{
    const ThreadHold &hold = *static_cast<ThreadHold *>(argument);
    if (hold.unshare && unshare(CLONE_FILES) != 0) {
        perror("unshare");
        exit(1);
    }
    gpio_v2_line_request request = {};
    for (int i = 0; i < hold.count && i < GPIO_V2_LINES_MAX; ++i)
        request.offsets[i] = static_cast<unsigned>(strtoul(hold.offsets[i], nullptr, 10));
    request.num_lines = static_cast<unsigned>(hold.count);
    request.config.flags = GPIO_V2_LINE_FLAG_INPUT;
    snprintf(request.consumer, sizeof request.consumer, "%s", Consumer("thread-holder"));
    if (ioctl(hold.chip, GPIO_V2_GET_LINE_IOCTL, &request) != 0) {
        perror("GPIO_V2_GET_LINE_IOCTL");
        exit(1);
    }
    printf("holding %d\n", static_cast<int>(getpid()));
    fflush(stdout);
    for (;;) pause();
}

// The request made in a thread: with the first thread ended, or with a table of its own.
static int HoldInAThread(int chip, int count, char **offsets, bool unshareTable)
{
    // Kept where the first thread's end leaves it; no static of a function's (the VM has no C++ library).
    g_hold = {chip, count, offsets, unshareTable};
    pthread_t thread;
    if (pthread_create(&thread, nullptr, HoldInThread, &g_hold) != 0) return 1;
    // The first thread ends alone, as pthread_exit ends it (which needs libgcc_s, not in the VM).
    if (!unshareTable) syscall(SYS_exit, 0);
    for (;;) pause();
}

int main(int argc, char **argv)
{
    const bool hold = argc > 1 && strcmp(argv[1], "--hold-v1") == 0;
    const bool forked = argc > 1 && strcmp(argv[1], "--hold-forked") == 0;
    const bool thread = argc > 1 && strcmp(argv[1], "--hold-thread") == 0;
    const bool unshared = argc > 1 && strcmp(argv[1], "--hold-unshared") == 0;
    if (hold || forked || thread || unshared) {
        ++argv;
        --argc;
    }
    if (argc < 3) {
        fprintf(stderr,
                "usage: line_watch [--hold-v1 | --hold-forked | --hold-thread | --hold-unshared] CHIP "
                "OFFSET...\n");
        return 2;
    }
    const int chip = open(argv[1], O_RDWR | O_CLOEXEC);
    if (chip < 0) {
        perror(argv[1]);
        return 1;
    }
    if (hold) return HoldFirstVersion(chip, argc - 2, argv + 2);
    if (forked) return HoldForked(chip, argc - 2, argv + 2);
    if (thread || unshared) return HoldInAThread(chip, argc - 2, argv + 2, unshared);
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
