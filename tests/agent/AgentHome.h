#pragma once

#include "Velmora/access/agent/UnixSocket.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <unistd.h>

// A home folder for an agent under test, in a fresh temporary folder: Documents with a note and
// a deep tree, a secret in .ssh and a Keychains folder. With `fullDisk` the Full Disk Access probe
// passes: the user's own copy of the privacy database exists and can be opened, as it can only
// with that access on the real system.
struct AgentHome {
    explicit AgentHome(bool fullDisk)
    {
        path = dir.path() + QStringLiteral("/u");
        QDir(path).mkpath(QStringLiteral("Documents/a/b/c/d/e/f/g/h/i/j"));
        QDir(path).mkpath(QStringLiteral(".ssh"));
        QDir(path).mkpath(QStringLiteral("Library/Keychains"));
        write(QStringLiteral(".ssh/id"), "secret");
        write(QStringLiteral("Documents/note.txt"), "hello");
        if (fullDisk)
            write(QStringLiteral("Library/Application Support/com.apple.TCC/TCC.db"), "db");
        socket = path + QStringLiteral("/Library/Application Support/Velmora/agent/agent.sock");
    }
    void write(const QString &relative, const QByteArray &data) const
    {
        const QString file = path + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(data), data.size());
    }
    QTemporaryDir dir { QStringLiteral("/tmp/vlh-XXXXXX") };
    QString path;
    QString socket;
};

inline const QString agentTestKey = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// True once the socket takes connections. Its file alone says less: it appears when the agent
// binds, a moment before the agent listens, and a connection in between is refused.
inline bool listening(const QString &socket)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const sockaddr_un address = VLUnixSocket::address(socket);
    const bool connected
        = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), VLUnixSocket::addressLength) == 0;
    ::close(fd);
    return connected;
}
