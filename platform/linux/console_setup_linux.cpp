// On Linux the standard streams need little before the dialogue starts: input is read through the
// program's own buffer and output is decided per stream when it is first written.
#include "platform/console_setup.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

// A standard stream that the parent closed (2>&-) stays unusable, but is held by a descriptor
// that fails every use: otherwise the next file opened (the board library's, say) would take its
// number and receive what the dialogue writes there.
static void HoldClosedStream(int fd, int unusableMode)
{
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
    // A standard stream is inherited as one: whichever number the open lands on, what holds the
    // stream's number is not close-on-exec.
    int held = open("/dev/null", unusableMode | O_CLOEXEC);
    if (held == fd) {
        fcntl(fd, F_SETFD, 0);
    } else if (held >= 0) {
        dup2(held, fd);
        close(held);
    }
}

void PrepareConsoleStreams()
{
    HoldClosedStream(STDIN_FILENO, O_WRONLY);
    HoldClosedStream(STDOUT_FILENO, O_RDONLY);
    HoldClosedStream(STDERR_FILENO, O_RDONLY);
    // A reader that has gone away makes a write fail with EPIPE, reported like any output failure,
    // instead of ending the program by SIGPIPE with the board left open.
    signal(SIGPIPE, SIG_IGN);
}
