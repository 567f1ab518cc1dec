/*
 * Turns history entries into compact JSON and back, and words the short line that names an entry's
 * files. Encoding goes through toJson for each entry, decoding through fromJson, which checks each
 * field's type before building anything. Reading is strict: one entry that fails its checks makes
 * decode return nothing for the whole list.
 */
#include "Parcelo/main/engine/HistoryEntry.h"

#include "Parcelo/main/engine/Lang.h"
#include "Velmora/core/ReferenceDate.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// One element that is not a string rejects the whole array; an empty array is valid and gives an
// empty list.
std::optional<QStringList> strings(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isString())
            return std::nullopt;
        out << item.toString();
    }
    return out;
}

} // namespace

QString HistoryEntry::summary() const
{
    if (names.isEmpty())
        return QStringLiteral("—");
    if (names.size() == 1)
        return names.first();
    // The first name is shown and the rest are counted: a.txt, b.txt and c.txt give "a.txt and 2
    // more".
    const QString more = QString::number(names.size() - 1);
    if (L::ru())
        return names.first() + QStringLiteral(" и ещё ") + more;
    return names.first() + QStringLiteral(" and ") + more + QStringLiteral(" more");
}

QJsonObject HistoryEntry::toJson() const
{
    // Dates are stored as seconds since 2001.
    const double seconds = VLReferenceDate::seconds(date);
    return QJsonObject {
        { QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper() },
        { QStringLiteral("date"), seconds },
        { QStringLiteral("names"), QJsonArray::fromStringList(names) },
        { QStringLiteral("paths"), QJsonArray::fromStringList(paths) },
        { QStringLiteral("done"), done },
    };
}

std::optional<HistoryEntry> HistoryEntry::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue id = o.value(QStringLiteral("id"));
    const QJsonValue date = o.value(QStringLiteral("date"));
    const QJsonValue done = o.value(QStringLiteral("done"));
    const auto names = strings(o.value(QStringLiteral("names")));
    const auto paths = strings(o.value(QStringLiteral("paths")));
    if (!id.isString() || !date.isDouble() || !done.isBool() || !names || !paths)
        return std::nullopt;
    // A number alone is not enough: one that cannot be turned into a moment rejects the entry.
    const std::optional<QDateTime> when = VLReferenceDate::moment(date.toDouble());
    if (!when)
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(id.toString());
    // The form toJson writes has 32 hex digits and 4 hyphens, 36 characters. QUuid also parses the
    // braced form of 38, which the length check turns away.
    if (uuid.isNull() || id.toString().size() != 36)
        return std::nullopt;
    HistoryEntry entry;
    entry.id = uuid;
    entry.date = *when;
    entry.names = *names;
    entry.paths = *paths;
    entry.done = done.toBool();
    return entry;
}

QByteArray HistoryEntry::encode(const QList<HistoryEntry> &entries)
{
    QJsonArray array;
    for (const HistoryEntry &entry : entries)
        array.append(entry.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// An empty array decodes to an empty list, which callers can tell from the missing value that
// stands for unreadable bytes.
std::optional<QList<HistoryEntry>> HistoryEntry::decode(const QByteArray &bytes)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QList<HistoryEntry> out;
    for (const QJsonValue &value : doc.array()) {
        auto entry = fromJson(value);
        if (!entry)
            return std::nullopt;
        out << *entry;
    }
    return out;
}
