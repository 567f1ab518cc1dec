#include "platform/linux/LocalRunningApps.h"

#include "platform/Home.h"
#include "platform/PeerCredentials.h"
#include "platform/SettingsFile.h"
#include "platform/linux/PlistCoding.h"
#include "platform/linux/RunningCopyMessage.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A folder the user alone can enter: a real folder (not a link), owned by this account, with no
// rights for group or others. Anything else may be someone else's trap.
bool isPrivateFolder(const QString &path)
{
    struct stat st {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// Makes the missing folders of `path` with mode 0700; existing ones are left as they are.
void makeFolders(const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString done;
    for (const QString &part : parts) {
        done += QLatin1Char('/') + part;
        ::mkdir(QFile::encodeName(done).constData(), 0700);
    }
}

// The session's runtime folder, else a folder under the account's home (not HOME: a copy
// started with another HOME is still this account's copy).
QString placeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.startsWith(QLatin1Char('/')) && isPrivateFolder(runtime))
        return runtime;
    const QString own = Home::account() + QStringLiteral("/.cache/velmora/run");
    makeFolders(own);
    return isPrivateFolder(own) ? own : QString();
}

QString placeStem(const QString &bundleID)
{
    const QString folder = placeFolder();
    if (folder.isEmpty())
        return {};
    const QByteArray key = (QString::number(::getuid()) + QLatin1Char('\n') + bundleID).toUtf8();
    const QString digest
        = QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(20));
    return folder + QStringLiteral("/velmora-") + digest;
}

bool fillAddress(const QString &path, sockaddr_un &address)
{
    const QByteArray name = QFile::encodeName(path);
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || name.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return true;
}

bool peerIsThisUser(int fd)
{
    return PeerCredentials::sameUser(fd);
}

// Waits for `events` on `fd` until the deadline; false when it passed first.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return false;
        pollfd p { fd, events, 0 };
        const int n = ::poll(&p, 1, int(left));
        if (n > 0)
            return true;
        if (n == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

// One connection of a later copy, on the descriptor that accept gave: read as it becomes
// readable until its one request line is in (at most maxLine bytes before the line feed), then
// answered once. It closes after its reply, when the line grows too long, when the peer hangs up
// first, or after idleMs, and then goes away.
class LocalRunningApps::Connection final : public QObject
{
public:
    Connection(int fd, std::function<void(Connection *, const QByteArray &)> onLine, QObject *parent)
        : QObject(parent)
        , m_fd(fd)
        , m_onLine(std::move(onLine))
        , m_notifier(fd, QSocketNotifier::Read)
    {
        // Slots of this class only: a slot such as QObject::deleteLater runs through a template
        // that other files instantiate too, and the copy kept at link time may carry the
        // sanitizer's virtual-table check, which fails in a process out of descriptors.
        connect(&m_notifier, &QSocketNotifier::activated, this, &Connection::readSome);
        QTimer::singleShot(idleMs, this, &Connection::close);
    }

    ~Connection() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // Sends the whole reply (one short line) and ends the connection.
    void reply(const QByteArray &line)
    {
        qsizetype sent = 0;
        while (m_fd >= 0 && sent < line.size()) {
            const ssize_t n = ::send(m_fd, line.constData() + sent, size_t(line.size() - sent), MSG_NOSIGNAL);
            if (n > 0)
                sent += n;
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break; // a peer that takes no short line gets none
        }
        close();
    }

    // Ends the connection now; the object goes once control is back in the event loop.
    void close()
    {
        m_notifier.setEnabled(false);
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        deleteLater();
    }

private:
    void readSome()
    {
        char chunk[4096];
        while (m_fd >= 0) {
            // Never more than one byte past the longest line: a line that long is known to be too long.
            const qsizetype room = maxLine + 1 - m_in.size();
            const ssize_t n = ::recv(m_fd, chunk, size_t(std::min<qsizetype>(room, qsizetype(sizeof(chunk)))), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (n <= 0) {
                close(); // hung up, or failed, before a whole line came
                return;
            }
            const qsizetype end = m_in.size();
            m_in.append(chunk, n);
            const qsizetype feed = m_in.indexOf('\n', end);
            if (feed >= 0) {
                m_notifier.setEnabled(false);
                m_onLine(this, m_in.left(feed + 1));
                return;
            }
            if (m_in.size() > maxLine) {
                close();
                return;
            }
        }
    }

    int m_fd;
    std::function<void(Connection *, const QByteArray &)> m_onLine;
    QSocketNotifier m_notifier;
    QByteArray m_in;
};

LocalRunningApps::LocalRunningApps() = default;

LocalRunningApps::~LocalRunningApps()
{
    closePlace();
}

QString LocalRunningApps::socketPath(const QString &bundleID)
{
    const QString stem = placeStem(bundleID);
    return stem.isEmpty() ? QString() : stem + QStringLiteral(".sock");
}

QString LocalRunningApps::lockPath(const QString &bundleID)
{
    const QString stem = placeStem(bundleID);
    return stem.isEmpty() ? QString() : stem + QStringLiteral(".lock");
}

std::optional<QJsonObject> LocalRunningApps::ask(const QString &bundleID, const QJsonObject &request) const
{
    // One deadline for the whole exchange: a peer that answers slowly, byte by byte, or not at
    // all costs the asker no more than this.
    const QDeadlineTimer deadline(exchangeMs);
    sockaddr_un address {};
    if (!fillAddress(socketPath(bundleID), address))
        return std::nullopt;
    Fd socket { ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0) };
    if (socket.fd < 0)
        return std::nullopt;
    while (::connect(socket.fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        if (errno == EINTR)
            continue;
        // A full backlog: the owner is busy accepting; try again while time is left.
        if (errno != EAGAIN || deadline.hasExpired())
            return std::nullopt;
        QThread::msleep(10);
    }
    // Only a copy of this very user may learn what is asked, or answer.
    if (!peerIsThisUser(socket.fd))
        return std::nullopt;

    const QByteArray out = QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
    qsizetype sent = 0;
    while (sent < out.size()) {
        const ssize_t n = ::send(socket.fd, out.constData() + sent, size_t(out.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(socket.fd, POLLOUT, deadline))
            continue;
        return std::nullopt;
    }

    QByteArray in;
    char buffer[4096];
    while (!in.contains('\n')) {
        if (in.size() > maxLine || !waitFor(socket.fd, POLLIN, deadline))
            return std::nullopt;
        const ssize_t n = ::recv(socket.fd, buffer, sizeof(buffer), 0);
        if (n > 0)
            in.append(buffer, n);
        else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            return std::nullopt;
    }
    return RunningCopyMessage::object(in.left(in.indexOf('\n')));
}

QList<RunningApp> LocalRunningApps::withBundle(const QString &bundleID)
{
    if (bundleID.isEmpty())
        return {};
    if (m_listenFd >= 0 && bundleID == m_bundleID)
        return { RunningApp { QCoreApplication::applicationPid(), bundleID } };
    const auto reply = ask(bundleID, QJsonObject { { QStringLiteral("type"), QStringLiteral("hello") } });
    if (!reply || reply->value(QStringLiteral("bundle")).toString() != bundleID)
        return {};
    const qint64 pid = reply->value(QStringLiteral("pid")).toInteger();
    if (pid <= 0)
        return {};
    return { RunningApp { pid, bundleID } };
}

bool LocalRunningApps::activate(const RunningApp &app)
{
    if (m_listenFd >= 0 && app.pid == QCoreApplication::applicationPid()) {
        emit activateRequested();
        return true;
    }
    const auto reply = ask(app.bundleID, QJsonObject { { QStringLiteral("type"), QStringLiteral("activate") } });
    return reply && reply->value(QStringLiteral("ok")).toBool();
}

bool LocalRunningApps::open(const RunningApp &app, const QStringList &files)
{
    const QJsonObject request { { QStringLiteral("type"), QStringLiteral("open") },
        { QStringLiteral("files"), QJsonArray::fromStringList(files) } };
    const auto reply = ask(app.bundleID, request);
    return reply && reply->value(QStringLiteral("ok")).toBool();
}

bool LocalRunningApps::terminate(const RunningApp &app)
{
    if (m_listenFd >= 0 && app.pid == QCoreApplication::applicationPid()) {
        emit terminateRequested();
        QTimer::singleShot(0, QCoreApplication::instance(), &RunningApps::quitApplication);
        return true;
    }
    // The copy that owns the place is the one asked; it must be the process meant.
    const auto hello = withBundle(app.bundleID);
    if (hello.isEmpty() || hello.first().pid != app.pid)
        return false;
    const auto reply = ask(app.bundleID, QJsonObject { { QStringLiteral("type"), QStringLiteral("quit") } });
    return reply && reply->value(QStringLiteral("ok")).toBool();
}

QString LocalRunningApps::program(const QString &path)
{
    if (path == QLatin1String("/System/Applications/Utilities/Activity Monitor.app")) {
        for (const char *name : { "gnome-system-monitor", "plasma-systemmonitor", "ksysguard", "mate-system-monitor",
                 "xfce4-taskmanager", "lxtask" }) {
            const QString found = QStandardPaths::findExecutable(QLatin1String(name));
            if (!found.isEmpty())
                return found;
        }
        return {};
    }
    const QFileInfo info(path);
    if (info.isDir()) {
        const auto bytes = SettingsFile::read(path + QStringLiteral("/Contents/Info.plist"));
        const auto plist = bytes ? PlistCoding::decode(*bytes) : std::nullopt;
        if (!plist)
            return {};
        const QVariant name = plist->value(QStringLiteral("CFBundleExecutable"));
        // A name, never a way out of the bundle.
        if (name.typeId() != QMetaType::QString || name.toString().isEmpty()
            || name.toString().contains(QLatin1Char('/')) || name.toString() == QLatin1String("..")
            || name.toString() == QLatin1String("."))
            return {};
        const QFileInfo exe(path + QStringLiteral("/Contents/MacOS/") + name.toString());
        return exe.isFile() && exe.isExecutable() ? exe.filePath() : QString();
    }
    return info.isFile() && info.isExecutable() ? info.filePath() : QString();
}

bool LocalRunningApps::launch(const QString &path, const QStringList &arguments)
{
    const QString exe = program(path);
    if (exe.isEmpty())
        return false;
    return QProcess::startDetached(exe, arguments, QFileInfo(exe).path());
}

bool LocalRunningApps::announce(const QString &bundleID)
{
    if (m_listenFd >= 0)
        return m_bundleID == bundleID;
    const QString path = socketPath(bundleID);
    sockaddr_un address {};
    if (!fillAddress(path, address))
        return true; // no private place: this copy runs, unfindable, guarded by its lock file alone

    m_lockFd = ::open(QFile::encodeName(lockPath(bundleID)).constData(),
        O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (m_lockFd < 0)
        return false;
    int locked;
    do {
        locked = ::flock(m_lockFd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        // Another copy holds the place (or is taking it right now).
        closePlace();
        return false;
    }

    // The place is ours: a socket file still there was left by a copy that ended.
    ::unlink(address.sun_path);
    m_path = path;
    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0
        || ::chmod(address.sun_path, 0600) != 0 || ::listen(m_listenFd, 64) != 0) {
        closePlace();
        return false;
    }
    m_bundleID = bundleID;
    m_notifier = new QSocketNotifier(m_listenFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &LocalRunningApps::acceptAll);
    return true;
}

void LocalRunningApps::closePlace()
{
    for (const QPointer<Connection> &connection : std::as_const(m_connections))
        delete connection.data();
    m_connections.clear();
    delete m_notifier;
    m_notifier = nullptr;
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
    }
    if (!m_path.isEmpty())
        ::unlink(QFile::encodeName(m_path).constData()); // still ours: the lock is held
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
    m_path.clear();
    m_bundleID.clear();
}

void LocalRunningApps::dropOldest()
{
    if (m_connections.isEmpty())
        return;
    const QPointer<Connection> oldest = m_connections.takeFirst();
    if (oldest)
        oldest->close(); // gives its descriptor back now
}

void LocalRunningApps::acceptAll()
{
    // The listening socket stays open whatever accept reports: running out of descriptors only
    // costs the oldest connections, never the place itself.
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            serve(fd);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        if ((errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) && !m_connections.isEmpty()) {
            dropOldest();
            continue;
        }
        // Nothing of ours to give back: wait a moment rather than spin on a ready socket.
        m_notifier->setEnabled(false);
        QTimer::singleShot(200, m_notifier, [notifier = m_notifier] { notifier->setEnabled(true); });
        return;
    }
}

void LocalRunningApps::serve(int fd)
{
    if (!peerIsThisUser(fd)) {
        ::close(fd);
        return;
    }
    m_connections.removeIf([](const QPointer<Connection> &c) { return c.isNull(); });
    while (m_connections.size() >= maxConnections)
        dropOldest();
    m_connections << new Connection(
        fd, [this](Connection *connection, const QByteArray &line) { answer(connection, line); }, this);
}

void LocalRunningApps::answer(Connection *connection, const QByteArray &line)
{
    using Type = RunningCopyMessage::Request::Type;
    const RunningCopyMessage::Request request = RunningCopyMessage::request(line);
    QJsonObject reply { { QStringLiteral("ok"), true } };
    if (request.type == Type::Hello) {
        reply.insert(QStringLiteral("pid"), QCoreApplication::applicationPid());
        reply.insert(QStringLiteral("bundle"), m_bundleID);
    } else if (request.type == Type::Unknown) {
        reply = QJsonObject { { QStringLiteral("ok"), false },
            { QStringLiteral("error"), QStringLiteral("unknown request") } };
    }
    // One request per connection: the reply goes out and the connection ends before the request
    // is acted on, since acting may show a window and run events that close connections.
    connection->reply(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
    if (request.type == Type::Activate) {
        emit activateRequested();
    } else if (request.type == Type::Open) {
        emit filesReceived(request.files);
    } else if (request.type == Type::Quit) {
        emit terminateRequested();
        QTimer::singleShot(0, QCoreApplication::instance(), &RunningApps::quitApplication);
    }
}
