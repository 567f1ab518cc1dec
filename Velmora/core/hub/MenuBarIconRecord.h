#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// One suite app's menu-bar icon as the hub knows it: a file per app in the hub's "icons"
// folder, named after the bundle identifier.
struct VLMenuBarIconRecord {
    QString bundle; // the app's bundle identifier; also the file name
    QString name; // Russian display name
    QString nameEn; // English display name
    QString symbol; // symbol name of the app's icon
    QString dot; // "green", "yellow", "red", "gray" or "none"
    QString text; // short text beside the icon, "" when none
    qint32 pid = 0; // process number of the writing process
    QString app; // file path of the writing app's bundle
    double updated = 0; // seconds since 1970 at the moment of writing
    bool canHide = true;
    std::optional<QString> why; // reason for the dot
    std::optional<QString> group; // group of the icon

    // Every field but why and group is required; absent optionals are left out.
    QJsonObject toJson() const;
    static std::optional<VLMenuBarIconRecord> fromJson(const QJsonValue &value);

    // The process that wrote the record still runs.
    bool alive() const;

    friend bool operator==(const VLMenuBarIconRecord &, const VLMenuBarIconRecord &) = default;
};
