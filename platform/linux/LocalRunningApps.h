#pragma once

#include "platform/RunningApps.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>

#include <optional>

class QSocketNotifier;

// Running copies meet over a local socket of the user's account, one per bundle identifier, in
// a folder only the user can enter (the session's runtime folder, or one under the account's
// home). The first copy owns it; others connect, ask who it is, ask it to come forward, hand it
// files, or ask it to quit. Messages are single-line JSON objects with a "type" (hello,
// activate, open, quit); the
// reply is one JSON line, and each connection carries one request. Both sides check that the
// other end belongs to the same user.
//
// The place is taken under an exclusive lock on a file beside the socket, which the owner holds
// for its life: a copy that finds the lock held never removes the socket, however slowly its
// owner answers.
class LocalRunningApps final : public RunningApps
{
    Q_OBJECT
public:
    LocalRunningApps();
    ~LocalRunningApps() override;

    QList<RunningApp> withBundle(const QString &bundleID) override;
    bool activate(const RunningApp &app) override;
    bool open(const RunningApp &app, const QStringList &files) override;
    bool announce(const QString &bundleID) override;
    bool terminate(const RunningApp &app) override;
    bool launch(const QString &path, const QStringList &arguments) override;

    // The program that starts the application at a path: an app bundle's executable (named in
    // its Contents/Info.plist, inside Contents/MacOS), or the path itself when it is a program.
    // The system's activity monitor stands for the desktop's own. Empty when there is none.
    static QString program(const QString &path);

    // The meeting point for this account and bundle; empty when the user has no private folder
    // for it.
    static QString socketPath(const QString &bundleID);
    static QString lockPath(const QString &bundleID);

    // Bounds of the exchange: the whole of one request (connect, send, reply), the longest
    // request line, how many connections are served at once and how long one may stay open.
    static constexpr int exchangeMs = 1500;
    static constexpr qsizetype maxLine = 1024 * 1024;
    static constexpr int maxConnections = 16;
    static constexpr int idleMs = 3000;

private:
    std::optional<QJsonObject> ask(const QString &bundleID, const QJsonObject &request) const;
    void acceptAll();
    class Connection;
    void serve(int fd);
    void answer(Connection *connection, const QByteArray &line);
    void dropOldest();
    void closePlace();

    QString m_bundleID;
    QString m_path;
    int m_lockFd = -1;
    int m_listenFd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QList<QPointer<Connection>> m_connections; // oldest first
};
