// A standard stream the parent closed is held on /dev/null, unusable, and inherited as a standard
// stream is: not close-on-exec, whichever number the held descriptor was opened at.
#include "platform/console_setup.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// In a child, so that the test's own streams stay: closes the stream, prepares the streams, and
// ends with 0 when the stream is held on /dev/null and not close-on-exec.
int HeldAfterClosing(int stream)
{
    const pid_t child = fork();
    if (child == 0) {
        close(stream);
        PrepareConsoleStreams();
        char target[64] = "";
        const ssize_t length =
            readlink(("/proc/self/fd/" + std::to_string(stream)).c_str(), target, sizeof target - 1);
        const int flags = fcntl(stream, F_GETFD);
        _exit(length > 0 && std::string(target, size_t(length)) == "/dev/null" && flags == 0 ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    return status;
}

TEST(ClosedStream, IsHeldOnDevNullAndNotCloseOnExec)
{
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        EXPECT_EQ(HeldAfterClosing(stream), 0) << stream;
}

}  // namespace
