#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One task of the lab server's queue. The fields are the keys of the queue cache file.
struct VLQueueItem {
    QString id;
    QString list;
    QString title;
    QString dir;
    QString project;
    QString status;
    QString account;
    QString note; // at most 200 characters when read from the server
    QString question; // at most 300 characters when read from the server
    qint64 runningMin = 0;
    std::optional<QDateTime> started;
    std::optional<bool> boost;
    std::optional<bool> boostPower; // absent exactly when boost is, in a task read from the server
    std::optional<QString> yieldTo;

    // "working", "verify", "queued" and "needsDecision" are the active statuses.
    bool isActive() const;
    // "blue", "yellow", "orange", "red" or "green", by the status word.
    QString light() const;

    QJsonObject toJson() const;
    // Nothing when a required member is missing or any member has the wrong type.
    static std::optional<VLQueueItem> fromJson(const QJsonValue &value);

    friend bool operator==(const VLQueueItem &, const VLQueueItem &) = default;
};

// Tasks per status; working holds "verify" too and failed holds "error".
struct VLQueueCounts {
    qint64 working = 0;
    qint64 queued = 0;
    qint64 needsDecision = 0;
    qint64 failed = 0;
    qint64 review = 0;
    qint64 done = 0;
    qint64 postponed = 0;
    qint64 total = 0;

    qint64 ready() const; // review and done
    // The ready share of the total in whole percent, halves away from zero; 0 with no total.
    qint64 percent() const;
    // The tasks a traffic light stands for; postponed tasks are part of no light's count.
    qint64 count(const QString &light) const;

    QJsonObject toJson() const;
    static std::optional<VLQueueCounts> fromJson(const QJsonValue &value);

    friend bool operator==(const VLQueueCounts &, const VLQueueCounts &) = default;
};

// One picture of the whole queue, as the cache file keeps it.
struct VLQueueSnapshot {
    VLQueueCounts counts;
    QList<VLQueueItem> items;
    bool paused = false;

    QList<VLQueueItem> active() const;
    QList<VLQueueItem> decisions() const; // the tasks waiting for a decision

    QJsonObject toJson() const;
    static std::optional<VLQueueSnapshot> fromJson(const QJsonValue &value);
    // The compact JSON text of the cache file, and its reading.
    QByteArray encode() const;
    static std::optional<VLQueueSnapshot> decode(const QByteArray &bytes);

    friend bool operator==(const VLQueueSnapshot &, const VLQueueSnapshot &) = default;
};
