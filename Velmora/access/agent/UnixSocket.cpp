/*
 * Exchanges one request and one reply line over a Unix-domain stream socket and reports failures
 * as VLFilesError. roundTrip sets the time-outs, connects to what address builds, then hands the
 * descriptor to writeAll and readLine in that order. Those two neither open nor close the
 * descriptor they are given, so closing it stays with their caller.
 */
#include "Velmora/access/agent/UnixSocket.h"

#include "Velmora/access/agent/FileEntry.h"
#include "platform/WriteAll.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include <sys/time.h>
#include <unistd.h>

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

namespace VLUnixSocket {

sockaddr_un address(const QString &path)
{
    const QByteArray bytes = path.toUtf8();
    // The count is in UTF-8 bytes: 60 two-byte Cyrillic letters make 120 and are refused. At 103
    // bytes sun_path still has room for the terminating zero.
    if (bytes.size() > maxPathBytes)
        throw VLFilesError::io(
            QStringLiteral("путь сокета длиннее ") + QString::number(maxPathBytes) + QStringLiteral(" байт: ") + path);
    sockaddr_un result {};
    result.sun_family = AF_UNIX;
    std::memcpy(result.sun_path, bytes.constData(), size_t(bytes.size()));
    result.sun_path[bytes.size()] = '\0';
    return result;
}

void writeAll(int fd, const QByteArray &bytes)
{
    const int error = Posix::writeAll(fd, bytes.constData(), size_t(bytes.size()), true);
    if (error == -1)
        throw VLFilesError::io(QStringLiteral("send: связь оборвалась"));
    if (error != 0)
        throw VLFilesError::io(QStringLiteral("send: ") + systemText(error));
}

QByteArray readLine(int fd, qint64 limit)
{
    QByteArray result;
    QByteArray buffer(65536, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::recv(fd, buffer.data(), size_t(buffer.size()), 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                throw VLFilesError::io(QStringLiteral("агент не ответил вовремя"));
            throw VLFilesError::io(QStringLiteral("recv: ") + systemText(errno));
        }
        if (n == 0)
            break;
        result.append(buffer.constData(), n);
        // Only the last byte of a chunk is tested: a line feed followed by more bytes in the same
        // chunk stays in the result and reading goes on.
        if (buffer.at(n - 1) == '\n')
            break;
        if (result.size() > limit)
            throw VLFilesError::io(QStringLiteral("ответ агента слишком большой"));
    }
    if (result.endsWith('\n'))
        result.chop(1);
    if (result.isEmpty())
        throw VLFilesError::agent(QStringLiteral("агент закрыл связь без ответа"));
    return result;
}

QByteArray roundTrip(const QString &path, const QByteArray &data, double timeout)
{
    // NaN and infinity are refused here, and the upper bound keeps the conversion to whole seconds
    // in range.
    if (!std::isfinite(timeout) || timeout < 0 || timeout > 1.0e9)
        throw VLFilesError::io(QStringLiteral("неверный срок ожидания агента"));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw VLFilesError::io(QStringLiteral("socket: ") + systemText(errno));
    // Closes the descriptor on return and on any throw below, including one from address.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer { fd };

    timeval limit {};
    // A timeout of 2.5 becomes 2 seconds and 500000 microseconds. It bounds each blocking call,
    // not the exchange as a whole.
    limit.tv_sec = time_t(timeout);
    limit.tv_usec = suseconds_t((timeout - double(limit.tv_sec)) * 1000000.0);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));

    const sockaddr_un target = address(path);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&target), addressLength) != 0)
        throw VLFilesError::needsAgent();
    writeAll(fd, data);
    return readLine(fd, lineLimit);
}

} // namespace VLUnixSocket
