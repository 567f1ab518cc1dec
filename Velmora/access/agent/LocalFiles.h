#pragma once

#include "Velmora/access/agent/FileEntry.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// Says whether a path may be used. Filters see paths as listed; guards see the real path of
// what an operation is about to touch, read back from the opened folder.
using VLPathFilter = std::function<bool(const QString &path)>;

// File operations carried out with this process's own rights. Paths are used as given: callers
// expand, clean and check them first. Failures are VLFilesError (texts the user reads) or
// VLSystemFileError (the system call's own error). An operation given a guard refuses, with
// VLFilesError::denied, a real path the guard rejects; it checks and uses the same opened folder.
namespace VLLocalFiles {

// What the guard's refusal carries.
QString refusal();

std::optional<VLFileEntry> entry(const QString &path);
// One level, hidden names included, sorted by Unicode scalar values after composition.
QList<VLFileEntry> list(const QString &path);
// Depth-first, parents before their children; hidden names, bundles' insides, skipped folders'
// insides and anything `admit` refuses are left out. Never fails.
QList<VLFileEntry> walk(const QString &path, int depth, const QSet<QString> &skip, const VLPathFilter &admit = {});
// The newest modification time of the item and what the walk finds under it.
std::optional<double> newest(const QString &path, int depth, const VLPathFilter &admit = {});

// Replaces the file atomically; missing parent folders are made. New files get the default rights.
void write(const QByteArray &data, const QString &to, const VLPathFilter &guard = {});
// Never overwrites: anything at `to` is refused.
void copy(const QString &from, const QString &to, const VLPathFilter &guard = {});
// Refuses an existing destination with the system's error.
void move(const QString &from, const QString &to, const VLPathFilter &guard = {});
void trash(const QString &path, const VLPathFilter &guard = {});
// Makes the folder and any missing folders above it; an existing folder is success.
void makeFolder(const QString &path, const VLPathFilter &guard = {});

// The SHA-1 of the text's UTF-8 bytes in 40 lower-case hexadecimal digits.
QString sha1(const QString &text);

} // namespace VLLocalFiles
