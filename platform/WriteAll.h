#pragma once

#include <cerrno>
#include <cstddef>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace Posix {

// Writes every byte of `data`, going on after interrupting signals. On a socket (`socket` true)
// it sends with MSG_NOSIGNAL, so a peer that went away gives an error rather than SIGPIPE.
// Returns 0 when all was written, the failing call's errno, or -1 when a call made no progress.
inline int writeAll(int fd, const char *data, size_t size, bool socket = false)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n
            = socket ? ::send(fd, data + done, size - done, MSG_NOSIGNAL) : ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno ? errno : -1;
        if (n == 0)
            return -1;
        done += size_t(n);
    }
    return 0;
}

} // namespace Posix
