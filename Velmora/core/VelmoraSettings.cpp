/*
 * Converts the suite settings to JSON and back. The keys in both directions must match: a key
 * renamed on one side would read as missing and quietly fall back to its default.
 */
#include "Velmora/core/VelmoraSettings.h"

#include "Velmora/core/hub/JsonFields.h"

#include <QJsonArray>

QJsonObject VLVelmoraSettings::toJson() const
{
    return {
        { QStringLiteral("disabled"), QJsonArray::fromStringList(disabled) },
        { QStringLiteral("oneIcon"), oneIcon },
        { QStringLiteral("autoUpdate"), autoUpdate },
        { QStringLiteral("role"), role },
    };
}

std::optional<VLVelmoraSettings> VLVelmoraSettings::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    // Starts from the defaults and overwrites only what parses. An object with role "x" and
    // oneIcon "yes" gives role "x", oneIcon true and the other two defaults.
    VLVelmoraSettings settings;
    if (const auto disabled = VLJsonFields::texts(object.value(QStringLiteral("disabled"))))
        settings.disabled = *disabled;
    if (const auto oneIcon = VLJsonFields::boolean(object.value(QStringLiteral("oneIcon"))))
        settings.oneIcon = *oneIcon;
    if (const auto autoUpdate = VLJsonFields::boolean(object.value(QStringLiteral("autoUpdate"))))
        settings.autoUpdate = *autoUpdate;
    if (const auto role = VLJsonFields::text(object.value(QStringLiteral("role"))))
        settings.role = *role;
    return settings;
}
