#pragma once

#include "Velmora/access/agent/UnixSocket.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The listening side of the file agent: accepts connections of this user only, answers one
// JSON line with one JSON line, and serves only paths that the path policy allows.
class VLAgentServer
{
public:
    using Log = std::function<void(const QString &line)>; // called from several threads at once

    VLAgentServer(const QString &socketPath, const QString &key, const QString &home, Log log);
    // Leaves a started server running: stop() is the way to end it.
    ~VLAgentServer();
    VLAgentServer(const VLAgentServer &) = delete;
    VLAgentServer &operator=(const VLAgentServer &) = delete;

    // Throws VLSystemFileError when the socket's folder cannot be made, else VLFilesError::io.
    void start();
    // Stops accepting and removes the socket file; connections being served run on to their end.
    void stop();

    // The places under the home folder that are never served.
    static const QStringList &forbidden();
    // More connections than this wait in the listen queue until one ends; while they wait, the
    // connection idle longest is closed to make room.
    static constexpr int maxConnections = 32;
    // What the unfinished lines of all connections may hold together: one line of the largest
    // size and a little more. Past it the connection holding the most is closed.
    static constexpr qint64 maxPendingBytes = VLUnixSocket::lineLimit + (1 << 20);
    // A connection that sends no complete line for this long is closed.
    static constexpr int lineSeconds = 5;

    // What unfinished lines hold now, and the most they held at once since the start.
    qint64 pendingBytes() const;
    qint64 peakPendingBytes() const;

    static bool fullDiskAccess(const QString &home);
    static QJsonObject handle(const QJsonObject &request, const QString &key, const QString &home);
    // As handle, for sending: a file that is read is encoded straight into `line`, the whole reply
    // with its line feed, and the result is then only {"ok": true}. Otherwise `line` stays empty.
    static QJsonObject answer(const QJsonObject &request, const QString &key, const QString &home, QByteArray &line);
    // The cleaned path when the policy allows it.
    static std::optional<QString> allowed(const std::optional<QString> &path, const QString &home);
    // The path with its nearest existing ancestor resolved.
    static QString realPath(const QString &path);
    static QJsonObject fail(const QString &message, const QString &code);

    struct State;

private:
    std::shared_ptr<State> m_state;
};
