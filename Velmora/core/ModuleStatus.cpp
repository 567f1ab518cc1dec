/*
 * Converts a module's status to JSON and back. Both directions of the state word go through one
 * table, so a listed state written by toJson reads back as the same value. Reading is all or
 * nothing: one field that yields no value rejects the whole record.
 */
#include "Velmora/core/ModuleStatus.h"

#include "Velmora/core/hub/JsonFields.h"

namespace {

struct StateName {
    VLModuleState state;
    const char *raw;
};

// A new enum state needs a row here: without one, rawValue gives an empty text, which
// moduleStateFromRaw refuses, so a status written with it can't be read back.
constexpr StateName stateNames[] = {
    { VLModuleState::ok, "ok" },
    { VLModuleState::waiting, "waiting" },
    { VLModuleState::idle, "idle" },
    { VLModuleState::off, "off" },
    { VLModuleState::elsewhere, "elsewhere" },
    { VLModuleState::missing, "missing" },
    { VLModuleState::failed, "failed" },
};

} // namespace

QString rawValue(VLModuleState state)
{
    for (const StateName &name : stateNames) {
        if (name.state == state)
            return QString::fromLatin1(name.raw);
    }
    return {};
}

std::optional<VLModuleState> moduleStateFromRaw(const QString &raw)
{
    for (const StateName &name : stateNames) {
        if (raw == QLatin1String(name.raw))
            return name.state;
    }
    return std::nullopt;
}

QJsonObject VLModuleStatus::toJson() const
{
    return {
        { QStringLiteral("id"), id },
        { QStringLiteral("state"), rawValue(state) },
        { QStringLiteral("detail"), detail },
        { QStringLiteral("version"), version },
    };
}

std::optional<VLModuleStatus> VLModuleStatus::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto id = VLJsonFields::text(object.value(QStringLiteral("id")));
    const auto stateText = VLJsonFields::text(object.value(QStringLiteral("state")));
    // Missing text and an unknown word both end as nullopt, so the check below covers both.
    const auto state = stateText ? moduleStateFromRaw(*stateText) : std::nullopt;
    const auto detail = VLJsonFields::text(object.value(QStringLiteral("detail")));
    const auto version = VLJsonFields::text(object.value(QStringLiteral("version")));
    if (!id || !state || !detail || !version)
        return std::nullopt;
    return VLModuleStatus { *id, *state, *detail, *version };
}
