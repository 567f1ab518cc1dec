#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The hub's "menubar.json": which suite icons the user hid, pinned, ordered and gave hot keys,
// and what the host's strip shows.
struct VLMenuBarSettings {
    QStringList hidden; // bundle identifiers the user hid (ordinary mode)
    std::optional<QStringList> pinned; // one-icon mode: the icons allowed to show; absent: the caller's default
    QStringList order; // preferred order of identifiers in icon lists and the strip
    QMap<QString, QString> hotkeys; // bundle identifier to hot-key text
    QStringList stripOff; // identifiers the strip leaves out
    std::optional<QStringList> sensors; // sensors chosen for the strip; absent: the strip's own choice
    std::optional<int> stripMax; // the strip's count limit; absent: the strip's default

    // Absent optionals are left out; the other four keys are always written.
    QJsonObject toJson() const;
    // Key by key: a missing or wrong-typed key takes its default. Only a value that is not an
    // object gives nothing.
    static std::optional<VLMenuBarSettings> fromJson(const QJsonValue &value);

    friend bool operator==(const VLMenuBarSettings &, const VLMenuBarSettings &) = default;
};
