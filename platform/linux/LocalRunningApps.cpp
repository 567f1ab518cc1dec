#include "platform/linux/LocalRunningApps.h"

#include "platform/Home.h"
#include "platform/linux/RunningCopyMessage.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int timeoutMs = 1500;

std::optional<QJsonObject> readLine(QLocalSocket &socket)
{
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return std::nullopt;
    }
    return RunningCopyMessage::object(socket.readLine());
}

bool sameUser(const QLocalSocket *socket)
{
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == getuid();
}

} // namespace

LocalRunningApps::LocalRunningApps() = default;

LocalRunningApps::~LocalRunningApps()
{
    if (m_server)
        m_server->close();
}

QString LocalRunningApps::socketPath(const QString &bundleID)
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::tempPath();
    // One meeting point per user, home folder and app; short enough for a socket address.
    const QByteArray key = (QString::number(getuid()) + QLatin1Char('\n') + Home::environment() + QLatin1Char('\n') + bundleID).toUtf8();
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(20));
    return folder + QStringLiteral("/velmora-") + digest + QStringLiteral(".sock");
}

std::optional<QJsonObject> LocalRunningApps::ask(const QString &bundleID, const QJsonObject &request) const
{
    QLocalSocket socket;
    socket.connectToServer(socketPath(bundleID));
    if (!socket.waitForConnected(timeoutMs))
        return std::nullopt;
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return std::nullopt;
    return readLine(socket);
}

QList<RunningApp> LocalRunningApps::withBundle(const QString &bundleID)
{
    if (bundleID.isEmpty())
        return {};
    if (m_server && bundleID == m_bundleID)
        return {RunningApp{QCoreApplication::applicationPid(), bundleID}};
    const auto reply = ask(bundleID, QJsonObject{{QStringLiteral("type"), QStringLiteral("hello")}});
    if (!reply || reply->value(QStringLiteral("bundle")).toString() != bundleID)
        return {};
    const qint64 pid = reply->value(QStringLiteral("pid")).toInteger();
    if (pid <= 0)
        return {};
    return {RunningApp{pid, bundleID}};
}

bool LocalRunningApps::activate(const RunningApp &app)
{
    if (m_server && app.pid == QCoreApplication::applicationPid()) {
        emit activateRequested();
        return true;
    }
    const auto reply = ask(app.bundleID, QJsonObject{{QStringLiteral("type"), QStringLiteral("activate")}});
    return reply && reply->value(QStringLiteral("ok")).toBool();
}

bool LocalRunningApps::open(const RunningApp &app, const QStringList &files)
{
    const QJsonObject request{{QStringLiteral("type"), QStringLiteral("open")},
                              {QStringLiteral("files"), QJsonArray::fromStringList(files)}};
    const auto reply = ask(app.bundleID, request);
    return reply && reply->value(QStringLiteral("ok")).toBool();
}

bool LocalRunningApps::announce(const QString &bundleID)
{
    if (m_server)
        return m_bundleID == bundleID;
    // A copy already answering there keeps the place. Otherwise a socket file left by a copy
    // that ended without cleaning up is taken over.
    if (ask(bundleID, QJsonObject{{QStringLiteral("type"), QStringLiteral("hello")}}))
        return false;
    const QString path = socketPath(bundleID);
    QLocalServer::removeServer(path);
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        delete server;
        return false;
    }
    m_server = server;
    m_bundleID = bundleID;
    connect(server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection())
            serve(socket);
    });
    return true;
}

void LocalRunningApps::serve(QLocalSocket *socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!sameUser(socket)) {
        socket->abort();
        return;
    }
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        while (socket->canReadLine()) {
            const auto request = RunningCopyMessage::request(socket->readLine());
            using Type = RunningCopyMessage::Request::Type;
            QJsonObject reply{{QStringLiteral("ok"), true}};
            if (request.type == Type::Hello) {
                reply.insert(QStringLiteral("pid"), QCoreApplication::applicationPid());
                reply.insert(QStringLiteral("bundle"), m_bundleID);
            } else if (request.type == Type::Activate) {
                emit activateRequested();
            } else if (request.type == Type::Open) {
                emit filesReceived(request.files);
            } else {
                reply = QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("unknown request")}};
            }
            socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
        }
    });
}
