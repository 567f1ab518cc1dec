#pragma once

#include <QByteArray>
#include <QString>

#include <sys/socket.h>
#include <sys/un.h>

// Blocking routines over Unix-domain stream sockets carrying the file agent's lines. Every
// failure is thrown as VLFilesError.
namespace VLUnixSocket {

// The longest socket path, in UTF-8 bytes, that both sides accept.
inline constexpr int maxPathBytes = 103;
// The longest line either side reads.
inline constexpr qint64 lineLimit = 536870912;
// What bind and connect are given as the address's length.
inline constexpr socklen_t addressLength = sizeof(sockaddr_un);

sockaddr_un address(const QString &path);
// Sends every byte; a peer that went away is an error, never a signal.
void writeAll(int fd, const QByteArray &bytes);
// Reads up to a chunk that ends with a line feed, or the end of the stream; the line feed is dropped.
QByteArray readLine(int fd, qint64 limit);
// One request line out, one reply line back, on a connection of its own.
QByteArray roundTrip(const QString &path, const QByteArray &data, double timeout);

} // namespace VLUnixSocket
