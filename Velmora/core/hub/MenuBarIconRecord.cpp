/*
 * Converts an icon record to and from its JSON form and tests whether the process named in it
 * exists. Decoding is all or nothing: each required field passes through a strict VLJsonFields
 * reader, and one failure rejects the record. Both directions use the same key texts, so a renamed
 * key must change in both.
 */
#include "Velmora/core/hub/MenuBarIconRecord.h"

#include "Velmora/core/hub/JsonFields.h"

#include <limits>

#include <signal.h>

QJsonObject VLMenuBarIconRecord::toJson() const
{
    QJsonObject object {
        { QStringLiteral("bundle"), bundle },
        { QStringLiteral("name"), name },
        { QStringLiteral("nameEn"), nameEn },
        { QStringLiteral("symbol"), symbol },
        { QStringLiteral("dot"), dot },
        { QStringLiteral("text"), text },
        { QStringLiteral("pid"), qint64(pid) },
        { QStringLiteral("app"), app },
        { QStringLiteral("updated"), updated },
        { QStringLiteral("canHide"), canHide },
    };
    if (why)
        object.insert(QStringLiteral("why"), *why);
    if (group)
        object.insert(QStringLiteral("group"), *group);
    return object;
}

std::optional<VLMenuBarIconRecord> VLMenuBarIconRecord::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    // A missing key gives an undefined value, which the typed readers refuse like a wrong type.
    const auto field = [&object](const char *key) { return object.value(QLatin1String(key)); };
    VLMenuBarIconRecord record;
    const auto bundle = VLJsonFields::text(field("bundle"));
    const auto name = VLJsonFields::text(field("name"));
    const auto nameEn = VLJsonFields::text(field("nameEn"));
    const auto symbol = VLJsonFields::text(field("symbol"));
    const auto dot = VLJsonFields::text(field("dot"));
    const auto text = VLJsonFields::text(field("text"));
    // The limits make the later cast to qint32 lossless: 3000000000 exceeds 2147483647 and is
    // refused, not wrapped.
    const auto pid
        = VLJsonFields::integer(field("pid"), std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    const auto app = VLJsonFields::text(field("app"));
    const auto updated = VLJsonFields::real(field("updated"));
    const auto canHide = VLJsonFields::boolean(field("canHide"));
    if (!bundle || !name || !nameEn || !symbol || !dot || !text || !pid || !app || !updated || !canHide)
        return std::nullopt;
    record.bundle = *bundle;
    record.name = *name;
    record.nameEn = *nameEn;
    record.symbol = *symbol;
    record.dot = *dot;
    record.text = *text;
    record.pid = qint32(*pid);
    record.app = *app;
    record.updated = *updated;
    record.canHide = *canHide;
    // The optional fields may be missing or null; a value of another type is no record.
    for (const auto &[key, target] : { std::pair { "why", &record.why }, std::pair { "group", &record.group } }) {
        // Here target points into record, so a text is stored directly in why or group. A skipped
        // key leaves its optional empty.
        const QJsonValue value = field(key);
        if (value.isUndefined() || value.isNull())
            continue;
        if (!value.isString())
            return std::nullopt;
        *target = value.toString();
    }
    return record;
}

bool VLMenuBarIconRecord::alive() const
{
    // Signal 0 delivers nothing and only makes kill check the target. The test for a positive pid
    // must come first, because kill takes 0 and negative numbers as process groups or as all
    // processes.
    return pid > 0 && ::kill(pid, 0) == 0;
}
