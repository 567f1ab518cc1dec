#pragma once

#include <QCborValue>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// One file of the knowledge index, as "sources.json" lists it.
struct VLHubSource {
    QString kind; // "decisions", "knowledge", "registry" or "settings"
    QString project;
    QString path; // absolute
    QString hash; // SHA-256 of the bytes, 64 lower-case hexadecimal digits
    double modified = 0; // seconds since 1970 when it was indexed
    qint64 records = 0; // lines it put into "records.jsonl" when it was last read

    // A map, so that a whole modification time stays a real ("1700000000.0") when written.
    QCborValue toCbor() const;
    // Every field is required with its type; modified takes any JSON number.
    static std::optional<VLHubSource> fromJson(const QJsonValue &value);

    friend bool operator==(const VLHubSource &, const VLHubSource &) = default;
};

// One paragraph or list item of a project's notes, as one line of "records.jsonl" holds it.
struct VLHubRecord {
    QString project;
    QString kind; // "decisions" or "knowledge"
    QString heading; // the nearest heading above, empty before the first
    QString text;
    QString path;

    QJsonObject toJson() const;
    // The line's compact JSON: keys sorted, "/" unescaped, never a line break.
    QByteArray toLine() const;
    // Every field is required and must be a text.
    static std::optional<VLHubRecord> fromJson(const QJsonValue &value);
    static std::optional<VLHubRecord> fromLine(const QByteArray &line);

    friend bool operator==(const VLHubRecord &, const VLHubRecord &) = default;
};

// What one run of the index gave; not stored.
struct VLHubReport {
    qint64 sources = 0;
    qint64 records = 0;
    qint64 changed = 0; // files read and indexed afresh
    QStringList skippedSecrets; // a file's path once for every record left out as secret-looking
    QString digest;

    friend bool operator==(const VLHubReport &, const VLHubReport &) = default;
};
