#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QUuid>

#include <optional>

// One send: what was sent, when, and whether the system reported success.
struct HistoryEntry {
    QUuid id;
    QDateTime date;
    QStringList names; // last path component of each item, in sending order
    QStringList paths; // full path of each item, same order
    bool done = false;

    // The entry's name in menus and lists: the first name, and how many more.
    QString summary() const;

    QJsonObject toJson() const;
    static std::optional<HistoryEntry> fromJson(const QJsonValue &value);

    // The stored form: compact UTF-8 JSON, newest first. Decoding is all or nothing.
    static QByteArray encode(const QList<HistoryEntry> &entries);
    static std::optional<QList<HistoryEntry>> decode(const QByteArray &bytes);

    bool operator==(const HistoryEntry &other) const = default;
};
