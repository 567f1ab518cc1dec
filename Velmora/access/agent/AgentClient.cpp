#include "Velmora/access/agent/Agent.h"

#include "Velmora/access/agent/FileEntry.h"
#include "Velmora/access/agent/UnixSocket.h"

#include <QFileInfo>
#include <QJsonDocument>

namespace VLAgent {

QString logPath()
{
    return home() + QStringLiteral("/Library/Logs/orlin-agent.log");
}

QString plistPath()
{
    return home() + QStringLiteral("/Library/LaunchAgents/") + label + QStringLiteral(".plist");
}

QStringList appCandidates()
{
    const QString app = QStringLiteral("/Applications/") + appName + QStringLiteral(".app");
    return { home() + app, app };
}

std::optional<QString> appPath()
{
    for (const QString &candidate : appCandidates()) {
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return std::nullopt;
}

QJsonObject call(const QString &op, const QJsonObject &parameters, double timeout)
{
    const std::optional<QString> secret = key();
    if (!secret)
        throw VLFilesError::needsAgent();
    QJsonObject request = parameters;
    request.insert(QStringLiteral("op"), op);
    request.insert(QStringLiteral("key"), *secret);
    request.insert(QStringLiteral("v"), version);
    const QByteArray line = QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';

    const QByteArray answer = VLUnixSocket::roundTrip(socketPath(), line, timeout);
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw VLFilesError::agent(QStringLiteral("непонятный ответ агента"));
    const QJsonObject reply = document.object();
    if (reply.value(QStringLiteral("ok")) == QJsonValue(true))
        return reply;

    const QJsonValue code = reply.value(QStringLiteral("code"));
    const QJsonValue message = reply.value(QStringLiteral("error"));
    const QString text = message.isString() ? message.toString() : QStringLiteral("ошибка агента");
    if (code == QJsonValue(QStringLiteral("denied")))
        throw VLFilesError::denied(text);
    if (code == QJsonValue(QStringLiteral("nofda")))
        throw VLFilesError::noFullDisk();
    throw VLFilesError::agent(text);
}

Status ping(double timeout)
{
    Status status;
    status.installed = appPath().has_value();
    status.service = QFileInfo::exists(plistPath());
    try {
        const QJsonObject reply = call(QStringLiteral("ping"), {}, timeout);
        status.running = true;
        status.fullDisk = reply.value(QStringLiteral("fullDisk")).toBool(false);
        // Numbers that are not whole, or too large for the field, read as absent.
        const QJsonValue version = reply.value(QStringLiteral("version"));
        if (version.isDouble() && version.toDouble() == double(version.toInt()))
            status.version = version.toInt();
        const QJsonValue pid = reply.value(QStringLiteral("pid"));
        if (pid.isDouble() && pid.toDouble() == double(pid.toInteger()))
            status.pid = pid.toInteger();
    } catch (const VLFilesError &error) {
        status.error = error.errorDescription();
    }
    return status;
}

} // namespace VLAgent
