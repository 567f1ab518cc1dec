/*
 * Parses one line from another copy into a typed request, without ever reporting an error:
 * whatever cannot be understood stays Unknown.
 */
#include "platform/linux/RunningCopyMessage.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace RunningCopyMessage {

std::optional<QJsonObject> object(const QByteArray &line)
{
    const QJsonDocument doc = QJsonDocument::fromJson(line.trimmed());
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

Request request(const QByteArray &line)
{
    Request out;
    // A line that is no JSON object becomes an empty one, whose missing type reads as an empty
    // text and matches no branch.
    const QJsonObject request = object(line).value_or(QJsonObject {});
    const QString type = request.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("hello")) {
        out.type = Request::Type::Hello;
    } else if (type == QLatin1String("activate")) {
        out.type = Request::Type::Activate;
    } else if (type == QLatin1String("quit")) {
        out.type = Request::Type::Quit;
    } else if (type == QLatin1String("open")) {
        out.type = Request::Type::Open;
        // A missing or non-array "files" gives an empty list, so the request is still Open.
        for (const QJsonValue &v : request.value(QStringLiteral("files")).toArray()) {
            if (v.isString())
                out.files << v.toString();
        }
    }
    return out;
}

} // namespace RunningCopyMessage
