#pragma once

#include "Velmora/access/AccessKind.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

#include <optional>

// What one app of the suite knows about its own permissions, kept in the hub so that any app can
// show the permissions of all of them. One JSON file per bundle identifier in the hub's "access"
// folder; dates are whole seconds in UTC ("2024-03-05T09:07:00Z").
struct VLAccessReport {
    QString bundle;
    QString app;
    QDateTime checked;
    QMap<QString, QString> states; // kind raw value → state text (free text on disk)
    std::optional<QMap<QString, QDateTime>> asked; // kind raw value → when it was first asked
    std::optional<QString> path; // the app bundle's path

    // The state recorded for the kind; unknown when missing or not one of the four words.
    VLAccessState state(VLAccessKind kind) const;
    bool wasAsked(VLAccessKind kind) const;

    // The file's JSON text (sorted keys, pretty-printed); absent when it cannot be encoded.
    std::optional<QByteArray> encode() const;
    // The report of a file's bytes; absent when a required field is missing or of the wrong
    // type, or a date is not in the whole-second "Z" form.
    static std::optional<VLAccessReport> decode(const QByteArray &data);

    bool operator==(const VLAccessReport &other) const = default;
};

namespace VLAccess {

// The date form of the report files (read back by VLIsoDate::parse).
QString reportDate(const QDateTime &date);

// The folder of the report files: the agent's home followed by
// "/Library/Application Support/Velmora/hub/access" until set otherwise; read at each use.
QString reportsDir();
void setReportsDir(const QString &folder); // empty: back to the home's folder
QString reportFile(const QString &bundle);

// Serialises every read-change-write of a report file in this process.
QMutex &fileLock();

// The stored report of a bundle, or nothing when missing, unreadable or malformed.
std::optional<VLAccessReport> load(const QString &bundle);
// Writes the report's file atomically; failures leave the old file as it was.
void save(const VLAccessReport &report);

// Checks the kinds now and writes the app's report. Without a bundle the app reports about
// itself (and may start its first-run wizard); without kinds it reports its catalogue row's.
// Unless `sync`, the work runs on a background thread and this returns at once.
void report(const std::optional<QString> &bundle = std::nullopt, const std::optional<QString> &app = std::nullopt,
    const std::optional<QList<VLAccessKind>> &kinds = std::nullopt, bool sync = false);

// Records one answer of the user: the state now, and the first time the kind was asked.
void remember(VLAccessKind kind, VLAccessState state, const QString &bundle, const QString &app,
    const std::optional<QString> &path, const QDateTime &at);

// Every readable report in the folder, under its own inner bundle identifier.
QHash<QString, VLAccessReport> reports();

} // namespace VLAccess
