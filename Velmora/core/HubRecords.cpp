/*
 * Turns the index's sources and records into their stored forms and back. Writing takes the fields
 * as they are; reading checks each one and gives nothing at the first sign of a wrong shape, so a
 * caller gets a complete value or none. The line forms of a record are thin wrappers over its JSON
 * object forms.
 */
#include "Velmora/core/HubRecords.h"

#include "Velmora/core/hub/JsonFields.h"

#include <QCborMap>
#include <QJsonDocument>

#include <limits>

QCborValue VLHubSource::toCbor() const
{
    QCborMap map;
    map.insert(QStringLiteral("kind"), kind);
    map.insert(QStringLiteral("project"), project);
    map.insert(QStringLiteral("path"), path);
    map.insert(QStringLiteral("hash"), hash);
    map.insert(QStringLiteral("modified"), QCborValue(modified));
    map.insert(QStringLiteral("records"), QCborValue(records));
    return map;
}

std::optional<VLHubSource> VLHubSource::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto kind = VLJsonFields::text(object.value(QStringLiteral("kind")));
    const auto project = VLJsonFields::text(object.value(QStringLiteral("project")));
    const auto path = VLJsonFields::text(object.value(QStringLiteral("path")));
    const auto hash = VLJsonFields::text(object.value(QStringLiteral("hash")));
    const auto modified = VLJsonFields::real(object.value(QStringLiteral("modified")));
    // The bounds are the whole range of qint64, so they turn no count away, not even a negative
    // one.
    const auto records = VLJsonFields::integer(object.value(QStringLiteral("records")),
        std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    // Tests whether each field was obtained, not whether it holds something.
    if (!kind || !project || !path || !hash || !modified || !records)
        return std::nullopt;
    // The values go in by position, in the order the struct declares its fields. Most are strings,
    // so a swap would still compile; VLHubRecord begins with project and kind the other way round.
    return VLHubSource { *kind, *project, *path, *hash, *modified, *records };
}

QJsonObject VLHubRecord::toJson() const
{
    return QJsonObject {
        { QStringLiteral("project"), project },
        { QStringLiteral("kind"), kind },
        { QStringLiteral("heading"), heading },
        { QStringLiteral("text"), text },
        { QStringLiteral("path"), path },
    };
}

QByteArray VLHubRecord::toLine() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

std::optional<VLHubRecord> VLHubRecord::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto project = VLJsonFields::text(object.value(QStringLiteral("project")));
    const auto kind = VLJsonFields::text(object.value(QStringLiteral("kind")));
    const auto heading = VLJsonFields::text(object.value(QStringLiteral("heading")));
    const auto text = VLJsonFields::text(object.value(QStringLiteral("text")));
    const auto path = VLJsonFields::text(object.value(QStringLiteral("path")));
    if (!project || !kind || !heading || !text || !path)
        return std::nullopt;
    return VLHubRecord { *project, *kind, *heading, *text, *path };
}

std::optional<VLHubRecord> VLHubRecord::fromLine(const QByteArray &line)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    // A line can be valid JSON and still be no record, such as an array; it is refused here,
    // before the fields are looked at.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object());
}
