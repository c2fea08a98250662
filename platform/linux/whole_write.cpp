// The waiting write of every stream the program writes on Linux.
#include "platform/linux/whole_write.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

bool WriteWhole(int fd, const char *data, size_t length, SystemError *error)
{
    while (length > 0) {
        const ssize_t written = write(fd, data, length);
        if (written > 0) {
            data += written;
            length -= static_cast<size_t>(written);
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A hung-up terminal or a broken stream is never waited on: the next write says why,
            // or it is taken for EIO.
            pollfd request = {fd, POLLOUT, 0};
            if (poll(&request, 1, -1) > 0 && (request.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 &&
                (request.revents & POLLOUT) == 0) {
                *error = {EIO, 0};
                return false;
            }
        } else if (written == 0 || errno != EINTR) {
            *error = {written == 0 ? EIO : errno, 0};
            return false;
        }
    }
    return true;
}
