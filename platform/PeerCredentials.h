#pragma once

#include <optional>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

// Who is at the other end of a connected Unix-domain socket, as the kernel saw it at connect time.
namespace PeerCredentials {

// The peer's user id, or nothing when the kernel does not say.
inline std::optional<uid_t> userID(int fd)
{
    ucred cred {};
    socklen_t len = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
        return std::nullopt;
    return cred.uid;
}

// true when the peer runs as this process's own user.
inline bool sameUser(int fd)
{
    const std::optional<uid_t> uid = userID(fd);
    return uid && *uid == ::getuid();
}

} // namespace PeerCredentials
