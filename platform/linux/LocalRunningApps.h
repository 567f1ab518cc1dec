#pragma once

#include "platform/RunningApps.h"

#include <QJsonObject>
#include <QPointer>

#include <optional>

class QLocalServer;
class QLocalSocket;

// Running copies meet over a per-user local socket named after the home folder and the bundle
// identifier. The first copy owns it; others connect, ask who it is, ask it to come forward, or
// hand it files. Messages are single-line JSON objects with a "type" (hello, activate, open);
// the reply is one JSON line. Only connections from the same user are answered.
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

    static QString socketPath(const QString &bundleID);

private:
    std::optional<QJsonObject> ask(const QString &bundleID, const QJsonObject &request) const;
    void serve(QLocalSocket *socket);

    QPointer<QLocalServer> m_server;
    QString m_bundleID;
};
