#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// The suite-wide settings every suite app shares, stored as the hub's "settings.json".
struct VLVelmoraSettings {
    QStringList disabled; // ids of catalogue modules the user switched off
    bool oneIcon = true; // the suite's icons fold into the host app's single icon
    bool autoUpdate = true; // the suite updates itself
    QString role = QStringLiteral("main"); // this Mac's role: modules run where their roles hold it

    // Always all four keys.
    QJsonObject toJson() const;
    // Field by field: a missing, null or wrong-typed field takes its default while the others
    // keep their values. Only a value that is not an object gives nothing.
    static std::optional<VLVelmoraSettings> fromJson(const QJsonValue &value);

    friend bool operator==(const VLVelmoraSettings &, const VLVelmoraSettings &) = default;
};
