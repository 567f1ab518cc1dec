/*
 * Converts the menu-bar settings to and from JSON. Decoding treats each key on its own, so one bad
 * value costs only that key and the rest of the user's choices survive.
 */
#include "Velmora/core/hub/MenuBarSettings.h"

#include "Velmora/core/hub/JsonFields.h"

#include <QJsonArray>

#include <limits>

QJsonObject VLMenuBarSettings::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("hidden"), QJsonArray::fromStringList(hidden));
    // Absent and empty differ: an empty list is written as [] and comes back as an empty list,
    // while an absent one writes no key and comes back absent.
    if (pinned)
        object.insert(QStringLiteral("pinned"), QJsonArray::fromStringList(*pinned));
    object.insert(QStringLiteral("order"), QJsonArray::fromStringList(order));
    object.insert(QStringLiteral("hotkeys"), VLJsonFields::fromTextMap(hotkeys));
    object.insert(QStringLiteral("stripOff"), QJsonArray::fromStringList(stripOff));
    if (sensors)
        object.insert(QStringLiteral("sensors"), QJsonArray::fromStringList(*sensors));
    if (stripMax)
        object.insert(QStringLiteral("stripMax"), qint64(*stripMax));
    return object;
}

std::optional<VLMenuBarSettings> VLMenuBarSettings::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    VLMenuBarSettings settings;
    // A single element that is not a text fails the whole array, so the key then falls back to an
    // empty list.
    settings.hidden = VLJsonFields::texts(object.value(QStringLiteral("hidden"))).value_or(QStringList {});
    settings.pinned = VLJsonFields::texts(object.value(QStringLiteral("pinned")));
    settings.order = VLJsonFields::texts(object.value(QStringLiteral("order"))).value_or(QStringList {});
    settings.hotkeys
        = VLJsonFields::textMap(object.value(QStringLiteral("hotkeys"))).value_or(QMap<QString, QString> {});
    settings.stripOff = VLJsonFields::texts(object.value(QStringLiteral("stripOff"))).value_or(QStringList {});
    settings.sensors = VLJsonFields::texts(object.value(QStringLiteral("sensors")));
    // The limits are those of int, so the cast cannot overflow. A fraction such as 2.5 leaves
    // stripMax absent.
    if (const auto max = VLJsonFields::integer(
            object.value(QStringLiteral("stripMax")), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()))
        settings.stripMax = int(*max);
    return settings;
}
