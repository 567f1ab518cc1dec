#pragma once

#include "Velmora/access/agent/AgentServer.h"
#include "Velmora/access/agent/FileEntry.h"
#include "Velmora/access/agent/UnixSocket.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMutex>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// An agent in the test process on a socket path of the test's choosing. Every request line it
// receives is kept; the answer comes from a function, by default the real server's request
// handling for the given key and home, so the client and the facade meet the real protocol.
class FakeAgent
{
public:
    using Answer = std::function<QByteArray(const QJsonObject &request)>;

    FakeAgent(const QString &socketPath, const QString &key, const QString &home)
        : m_socketPath(socketPath)
    {
        m_answer = [key, home](const QJsonObject &request) {
            return QJsonDocument(VLAgentServer::handle(request, key, home)).toJson(QJsonDocument::Compact);
        };
        QDir().mkpath(QFileInfo(socketPath).path());
        ::unlink(QFile::encodeName(socketPath).constData());
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = VLUnixSocket::address(socketPath);
        if (::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), VLUnixSocket::addressLength) != 0
            || ::listen(m_fd, 16) != 0)
            qFatal("FakeAgent: cannot listen on %s", qPrintable(socketPath));
        m_thread = std::thread([this] { serve(); });
    }
    ~FakeAgent()
    {
        m_stop = true;
        m_thread.join();
        while (m_active > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::close(m_fd);
        ::unlink(QFile::encodeName(m_socketPath).constData());
    }
    FakeAgent(const FakeAgent &) = delete;
    FakeAgent &operator=(const FakeAgent &) = delete;

    // Replaces the answer: the reply line without its line feed.
    void answer(Answer answer)
    {
        QMutexLocker locker(&m_lock);
        m_answer = std::move(answer);
    }
    QList<QJsonObject> requests() const
    {
        QMutexLocker locker(&m_lock);
        return m_requests;
    }
    QStringList ops() const
    {
        QStringList out;
        for (const QJsonObject &request : requests())
            out << request.value(QStringLiteral("op")).toString();
        return out;
    }
    void clear()
    {
        QMutexLocker locker(&m_lock);
        m_requests.clear();
    }

private:
    void serve()
    {
        while (!m_stop) {
            pollfd waiting { m_fd, POLLIN, 0 };
            if (::poll(&waiting, 1, 50) <= 0)
                continue;
            const int connection = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            // One request per connection is all the client sends; each is answered on its own
            // thread so that clients waiting at once do not queue behind each other.
            ++m_active;
            std::thread([this, connection] {
                try {
                    const QByteArray line = VLUnixSocket::readLine(connection, VLUnixSocket::lineLimit);
                    const QJsonObject request = QJsonDocument::fromJson(line).object();
                    Answer answer;
                    {
                        QMutexLocker locker(&m_lock);
                        m_requests << request;
                        answer = m_answer;
                    }
                    VLUnixSocket::writeAll(connection, answer(request) + '\n');
                } catch (const VLFilesError &) { }
                ::close(connection);
                --m_active;
            }).detach();
        }
    }

    QString m_socketPath;
    int m_fd = -1;
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_active { 0 };
    std::thread m_thread;
    mutable QMutex m_lock;
    Answer m_answer;
    QList<QJsonObject> m_requests;
};
