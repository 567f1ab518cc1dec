#include "Velmora/access/agent/AgentServer.h"

#include "Velmora/access/agent/FileEntry.h"
#include "Velmora/access/agent/UnixSocket.h"
#include "platform/PeerCredentials.h"
#include "platform/PrivateFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// One accepted connection, as the server's bookkeeping sees it. Every field but `fd` is guarded
// by State::lock.
struct Connection {
    int fd = -1;
    qint64 held = 0; // what its unfinished line holds
    bool busy = false; // answering a request
    bool dropped = false; // to be closed: its reader stops at once
    qint64 idleSince = 0; // when it last began waiting for a line, on the steady clock in ms
};

} // namespace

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

    mutable QMutex lock;
    QWaitCondition released; // some connection gave bytes back
    QList<Connection *> connections;
    qint64 pending = 0;
    qint64 peakPending = 0;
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

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Marks the connection to be closed and wakes its reader, which then gives its bytes back.
void dropLocked(Connection &connection)
{
    if (connection.dropped)
        return;
    connection.dropped = true;
    ::shutdown(connection.fd, SHUT_RDWR);
}

// Makes room for a new connection: the one waiting longest for a line, preferring one that has
// sent nothing of it. A connection that is answering a request is left alone.
void dropIdlest(VLAgentServer::State &state)
{
    QMutexLocker locker(&state.lock);
    Connection *idlest = nullptr;
    for (Connection *connection : std::as_const(state.connections)) {
        if (connection->busy || connection->dropped)
            continue;
        if (!idlest
            || std::pair(connection->held > 0, connection->idleSince) < std::pair(idlest->held > 0, idlest->idleSince))
            idlest = connection;
    }
    if (idlest)
        dropLocked(*idlest);
}

// Splits what a connection sends at every line feed, keeping what follows for the next request.
// What its unfinished line holds is counted against the bound for all connections together.
class LineReader
{
public:
    // The connection is on the server's list already, since it was accepted.
    LineReader(VLAgentServer::State &state, Connection &connection)
        : m_state(state)
        , m_connection(connection)
    { }
    ~LineReader()
    {
        m_buffer = QByteArray();
        QMutexLocker locker(&m_state.lock);
        m_state.connections.removeOne(&m_connection);
        m_state.pending -= m_connection.held;
        m_connection.held = 0;
        m_state.released.wakeAll();
    }
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;

    // The next line without its line feed, valid until the next call of next() or consume();
    // nothing when the connection should end.
    std::optional<QByteArray> next()
    {
        consume();
        {
            QMutexLocker locker(&m_state.lock);
            m_connection.busy = false;
            m_connection.idleSince = steadyMs();
        }
        const QDeadlineTimer deadline { std::chrono::seconds(VLAgentServer::lineSeconds) };
        for (;;) {
            if (dropped())
                return std::nullopt;
            const qsizetype end = m_buffer.indexOf('\n', m_scanned);
            if (end >= 0)
                return handOut(end, end + 1);
            m_scanned = m_buffer.size();
            if (m_buffer.size() > VLUnixSocket::lineLimit)
                return std::nullopt;
            pollfd wait { m_connection.fd, POLLIN, 0 };
            const int ready = ::poll(&wait, 1, int(qMin<qint64>(deadline.remainingTime(), INT_MAX)));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return std::nullopt; // no complete line in time
            if (m_buffer.capacity() - m_buffer.size() < chunk && !grow())
                return std::nullopt;
            const qsizetype at = m_buffer.size();
            m_buffer.resize(m_buffer.capacity());
            const ssize_t n = ::recv(m_connection.fd, m_buffer.data() + at, size_t(m_buffer.size() - at), 0);
            m_buffer.resize(at + qMax<ssize_t>(n, 0));
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n < 0 || dropped())
                return std::nullopt;
            if (n == 0) {
                // The stream ended: what is left is the last line.
                if (m_buffer.isEmpty())
                    return std::nullopt;
                return handOut(m_buffer.size(), m_buffer.size());
            }
        }
    }

    // Gives back what the line handed out last held; what followed it is kept.
    void consume()
    {
        if (m_consumed == 0)
            return;
        m_buffer = m_buffer.mid(m_consumed);
        m_consumed = 0;
        m_scanned = 0;
        account(qint64(m_buffer.size()) - m_reserved);
    }

private:
    static constexpr qsizetype chunk = 65536;

    std::optional<QByteArray> handOut(qsizetype length, qsizetype consumed)
    {
        m_consumed = consumed;
        QMutexLocker locker(&m_state.lock);
        m_connection.busy = true;
        return QByteArray::fromRawData(m_buffer.constData(), length);
    }

    bool dropped() const
    {
        QMutexLocker locker(&m_state.lock);
        return m_connection.dropped;
    }

    // Adds to (or, negative, gives back from) what this connection holds.
    void account(qint64 bytes)
    {
        QMutexLocker locker(&m_state.lock);
        m_reserved += bytes;
        m_connection.held += bytes;
        m_state.pending += bytes;
        m_state.peakPending = qMax(m_state.peakPending, m_state.pending);
        if (bytes < 0)
            m_state.released.wakeAll();
    }

    // Room for at least one more chunk, taken from the bound for all connections first. Past the
    // bound the connection holding the most is closed: another one, whose bytes are awaited, or
    // this one, which then ends.
    bool grow()
    {
        const qint64 limit = VLUnixSocket::lineLimit + chunk;
        const qint64 wanted = qMin(qMax(m_reserved + m_reserved / 2, qint64(m_buffer.size()) + chunk), limit);
        const qint64 more = wanted - m_reserved;
        {
            QMutexLocker locker(&m_state.lock);
            const QDeadlineTimer patience(std::chrono::seconds(2));
            while (m_state.pending + more > VLAgentServer::maxPendingBytes) {
                if (m_connection.dropped)
                    return false;
                qint64 freeing = 0;
                Connection *largest = &m_connection;
                qint64 most = m_connection.held + more;
                for (Connection *other : std::as_const(m_state.connections)) {
                    if (other->dropped)
                        freeing += other->held;
                    else if (other != &m_connection && !other->busy && other->held > most)
                        largest = other, most = other->held;
                }
                if (m_state.pending - freeing + more > VLAgentServer::maxPendingBytes) {
                    if (largest == &m_connection)
                        return false;
                    dropLocked(*largest);
                }
                if (!m_state.released.wait(&m_state.lock, patience))
                    return false;
            }
            if (m_connection.dropped)
                return false;
            m_reserved += more;
            m_connection.held += more;
            m_state.pending += more;
            m_state.peakPending = qMax(m_state.peakPending, m_state.pending);
        }
        m_buffer.reserve(wanted); // throws std::bad_alloc when there is no memory for it
        return true;
    }

    VLAgentServer::State &m_state;
    Connection &m_connection;
    QByteArray m_buffer;
    qint64 m_reserved = 0; // what m_buffer may hold, as counted
    qsizetype m_scanned = 0;
    qsizetype m_consumed = 0;
};

void serve(const std::shared_ptr<VLAgentServer::State> &state, Connection &connection)
{
    const int fd = connection.fd;
    timeval limit { 600, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    try {
        LineReader reader(*state, connection);
        while (const std::optional<QByteArray> line = reader.next()) {
            // An empty line ends the reading with no answer, as the end of the stream does.
            if (line->isEmpty())
                break;
            QJsonObject request;
            {
                const QJsonDocument document = QJsonDocument::fromJson(*line);
                reader.consume();
                if (document.isObject())
                    request = document.object();
            }
            QByteArray out;
            const QJsonObject reply = VLAgentServer::answer(request, state->key, state->home, out);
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
            request = QJsonObject();
            if (out.isEmpty())
                out = QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n';
            try {
                VLUnixSocket::writeAll(fd, out);
            } catch (const VLFilesError &) {
                break;
            }
        }
    } catch (const std::bad_alloc &) {
        // What this connection asked for did not fit in memory: it alone ends.
        try {
            state->log(QStringLiteral("нет памяти для запроса — связь закрыта"));
        } catch (const std::bad_alloc &) { }
    }
    ::close(fd);
}

void acceptLoop(const std::shared_ptr<VLAgentServer::State> &state)
{
    while (state->running) {
        pollfd waits[2] = { { state->fd, POLLIN, 0 }, { state->wake[0], POLLIN, 0 } };
        const int ready = ::poll(waits, 2, -1);
        if (!state->running || (ready > 0 && waits[1].revents))
            break;
        if (ready < 0) {
            if (errno != EINTR)
                state->log(QStringLiteral("accept: ") + systemText(errno));
            continue;
        }
        // Past the bound, the connection idle longest makes room; with every one of them busy,
        // the new one waits in the listen queue until a slot frees.
        if (!state->connectionSlots.tryAcquire()) {
            dropIdlest(*state);
            if (!state->connectionSlots.tryAcquire(1, 1000))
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
        // The connection is on the list from now on, not only once its thread runs: making room
        // for the next one must see it even while a busy machine has not started that thread.
        std::shared_ptr<Connection> record;
        try {
            record = std::make_shared<Connection>();
            record->fd = connection;
            record->idleSince = steadyMs();
            {
                QMutexLocker locker(&state->lock);
                state->connections.append(record.get());
            }
            std::thread([state, record] {
                serve(state, *record);
                state->connectionSlots.release();
            }).detach();
        } catch (const std::exception &error) {
            // No thread for it (no memory, or too many threads): this connection is closed.
            if (record) {
                QMutexLocker locker(&state->lock);
                state->connections.removeOne(record.get());
            }
            ::close(connection);
            state->connectionSlots.release();
            state->log(QStringLiteral("thread: ") + QString::fromLocal8Bit(error.what()));
        }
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
    errno = 0;
    if (!PrivateFolder::make(folder))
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

qint64 VLAgentServer::pendingBytes() const
{
    QMutexLocker locker(&m_state->lock);
    return m_state->pending;
}

qint64 VLAgentServer::peakPendingBytes() const
{
    QMutexLocker locker(&m_state->lock);
    return m_state->peakPending;
}
