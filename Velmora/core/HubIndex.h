#pragma once

#include "Velmora/core/HubRecords.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The knowledge index of the hub: the short texts the user's projects keep about themselves
// (each project's decisions and knowledge files) and the suite's registry and settings files,
// gathered into "sources.json" (what was indexed) and "records.jsonl" (one record a line).
// Nothing is kept in memory between calls; every call blocks its thread while it reads.
namespace VLHub {

// One file that discovery found.
struct Found {
    QString kind;
    QString project;
    QString path;

    friend bool operator==(const Found &, const Found &) = default;
};

// The files to index that exist: each project folder's decision and knowledge files, project
// folders in name order ("." and "_" folders left out), then the suite's own four files.
QList<Found> discover();

// Cuts a markdown text into records: one for every paragraph and every list item, each under
// its nearest heading.
QList<VLHubRecord> parse(const QString &text, const QString &project, const QString &kind, const QString &path);

// Brings the index up to date. Files whose modification time is unchanged are not read again:
// their records are carried over byte for byte. Records that look like credentials are left
// out and their files named in the report. Throws Error when an index file cannot be written.
VLHubReport sync();

// 12 hexadecimal digits that change with the content, name or project of a decision or
// knowledge file, and with such a file coming or going.
QString digest(const QList<VLHubSource> &sources);

// SHA-256 of the bytes, 64 lower-case hexadecimal digits.
QString sha(const QByteArray &data);

// The hub's parent folder: the suite's folder in Application Support.
QString suiteFolder();

} // namespace VLHub
