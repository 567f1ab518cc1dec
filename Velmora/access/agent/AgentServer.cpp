#include "Velmora/access/agent/AgentServer.h"

#include "Velmora/access/agent/FileEntry.h"
#include "Velmora/access/agent/UnixSocket.h"
#include "platform/PeerCredentials.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

struct VLAgentServer::State {
    QString socketPath;
    QString key;
    QString home;
    Log log;
    std::atomic<int> fd { -1 };
    std::atomic<bool> running { false };
    int wake[2] { -1, -1 }; // written by stop() to end the accept thread's wait
    QThread *thread = nullptr;
    QSemaphore connectionSlots { VLAgentServer::maxConnections };
};

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A value written as people read it: texts without quotes.
QString plain(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    return QStringLiteral("null");
}

// Splits what a connection sends at every line feed, keeping what follows for the next request.
class LineReader
{
public:
    explicit LineReader(int fd)
        : m_fd(fd)
    { }

    // The next line without its line feed; nothing when the connection should end.
    std::optional<QByteArray> next()
    {
        for (;;) {
            const qsizetype end = m_buffer.indexOf('\n', m_scanned);
            if (end >= 0) {
                QByteArray line = m_buffer.left(end);
                m_buffer.remove(0, end + 1);
                m_scanned = 0;
                return line;
            }
            m_scanned = m_buffer.size();
            if (m_buffer.size() > VLUnixSocket::lineLimit)
                return std::nullopt;
            QByteArray chunk(65536, Qt::Uninitialized);
            const ssize_t n = ::recv(m_fd, chunk.data(), size_t(chunk.size()), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return std::nullopt;
            if (n == 0) {
                // The stream ended: what is left is the last line.
                if (m_buffer.isEmpty())
                    return std::nullopt;
                QByteArray line = m_buffer;
                m_buffer.clear();
                m_scanned = 0;
                return line;
            }
            m_buffer.append(chunk.constData(), n);
        }
    }

private:
    int m_fd;
    QByteArray m_buffer;
    qsizetype m_scanned = 0;
};

void serve(const std::shared_ptr<VLAgentServer::State> &state, int fd)
{
    timeval limit { 600, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    LineReader reader(fd);
    while (const std::optional<QByteArray> line = reader.next()) {
        const QJsonDocument document = QJsonDocument::fromJson(*line);
        const QJsonObject request = document.isObject() ? document.object() : QJsonObject();
        const QJsonObject reply = VLAgentServer::handle(request, state->key, state->home);
        if (reply.value(QStringLiteral("ok")) != QJsonValue(true)) {
            const QString op = request.contains(QStringLiteral("op")) ? plain(request.value(QStringLiteral("op")))
                                                                      : QStringLiteral("?");
            QString where;
            if (request.contains(QStringLiteral("path")))
                where = plain(request.value(QStringLiteral("path")));
            else if (request.contains(QStringLiteral("from")))
                where = plain(request.value(QStringLiteral("from")));
            const QString error
                = reply.contains(QStringLiteral("error")) ? plain(reply.value(QStringLiteral("error"))) : QString();
            state->log(op + QLatin1Char(' ') + where + QStringLiteral(": ") + error);
        }
        try {
            VLUnixSocket::writeAll(fd, QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
        } catch (const VLFilesError &) {
            break;
        }
    }
    ::close(fd);
}

void acceptLoop(const std::shared_ptr<VLAgentServer::State> &state)
{
    while (state->running) {
        // Past the bound, new connections wait in the listen queue until a slot frees.
        if (!state->connectionSlots.tryAcquire(1, 200))
            continue;
        pollfd waits[2] = { { state->fd, POLLIN, 0 }, { state->wake[0], POLLIN, 0 } };
        const int ready = ::poll(waits, 2, -1);
        if (!state->running || (ready > 0 && waits[1].revents)) {
            state->connectionSlots.release();
            break;
        }
        if (ready < 0) {
            state->connectionSlots.release();
            if (errno != EINTR)
                state->log(QStringLiteral("accept: ") + systemText(errno));
            continue;
        }
        const int connection = ::accept4(state->fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            const int error = errno;
            state->connectionSlots.release();
            if (error == EINTR || error == EAGAIN)
                continue;
            if (!state->running)
                break;
            state->log(QStringLiteral("accept: ") + systemText(error));
            continue;
        }
        const std::optional<uid_t> peer = PeerCredentials::userID(connection);
        if (!peer || *peer != ::getuid()) {
            state->log(QStringLiteral("чужой пользователь uid=") + QString::number(peer ? *peer : 0)
                + QStringLiteral(" — отказ"));
            ::close(connection);
            state->connectionSlots.release();
            continue;
        }
        std::thread([state, connection] {
            serve(state, connection);
            state->connectionSlots.release();
        }).detach();
    }
}

} // namespace

VLAgentServer::VLAgentServer(const QString &socketPath, const QString &key, const QString &home, Log log)
    : m_state(std::make_shared<State>())
{
    m_state->socketPath = socketPath;
    m_state->key = key;
    m_state->home = home;
    m_state->log = std::move(log);
}

VLAgentServer::~VLAgentServer()
{
    // The accept thread keeps the state alive; a server left running goes on serving.
    if (m_state->thread && !m_state->running) {
        m_state->thread->wait();
        delete m_state->thread;
        m_state->thread = nullptr;
    }
}

void VLAgentServer::start()
{
    State &s = *m_state;
    const QString folder = QFileInfo(s.socketPath).path();
    if (!QDir().mkpath(folder))
        throw VLSystemFileError(errno ? errno : EACCES, folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const QByteArray file = QFile::encodeName(s.socketPath);
    ::unlink(file.constData());

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw VLFilesError::io(QStringLiteral("socket: ") + systemText(errno));
    s.fd = fd;
    const sockaddr_un address = VLUnixSocket::address(s.socketPath);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), VLUnixSocket::addressLength) != 0)
        throw VLFilesError::io(QStringLiteral("bind ") + s.socketPath + QStringLiteral(": ") + systemText(errno));
    ::chmod(file.constData(), 0600);
    if (::listen(fd, 16) != 0)
        throw VLFilesError::io(QStringLiteral("listen: ") + systemText(errno));
    if (s.wake[0] < 0 && ::pipe2(s.wake, O_CLOEXEC) != 0)
        throw VLFilesError::io(QStringLiteral("pipe: ") + systemText(errno));

    s.running = true;
    const std::shared_ptr<State> state = m_state;
    s.thread = QThread::create([state] { acceptLoop(state); });
    s.thread->setObjectName(QStringLiteral("orlin-agent-accept"));
    s.thread->start();
}

void VLAgentServer::stop()
{
    State &s = *m_state;
    s.running = false;
    if (s.wake[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(s.wake[1], &byte, 1);
    }
    if (s.thread) {
        s.thread->wait();
        delete s.thread;
        s.thread = nullptr;
    }
    for (int &end : s.wake) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
    const int fd = s.fd.exchange(-1);
    if (fd != -1)
        ::close(fd);
    ::unlink(QFile::encodeName(s.socketPath).constData());
}
