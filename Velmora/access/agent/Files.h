#pragma once

#include "Velmora/access/agent/FileEntry.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The one file interface of the suite's apps. A path in one of the places the system protects
// becomes a request to the file agent, which holds Full Disk Access; any other path, and any call
// with `direct`, is worked on in this process. Every call blocks its thread. Agent-road failures
// are the agent client's VLFilesError; local ones are those of VLLocalFiles and VLSystemFileError.
namespace VLFiles {

// Relative to the home folder: the desktop, documents, downloads, cloud documents, the Trash,
// pictures, movies and music.
const QStringList &protectedHomeDirs();
// External volumes.
const QStringList &protectedRoots();

// Where protected files are copied for code that needs an ordinary path: the home folder followed
// by Library/Caches/Velmora/files, fixed on first use.
QString cacheDir();
void setCacheDir(const QString &path);

// "~" and "~/…" become the home folder; then separators, "." and ".." are reduced as the
// platform's path standardisation does. A relative path stays relative.
QString normalize(const QString &path, const QString &home);
// The normalised path is one of the protected folders or lies inside one (exact letter case).
bool isProtected(const QString &path, const QString &home);

QList<VLFileEntry> list(const QString &path, bool direct = false);
// The depth is held to 0…maxWalkDepth.
QList<VLFileEntry> walk(
    const QString &path, int depth = 0, const QSet<QString> &skip = defaultSkip(), bool direct = false);
std::optional<VLFileEntry> statOrThrow(const QString &path, bool direct = false);
// As statOrThrow, with any failure read as nothing there.
std::optional<VLFileEntry> stat(const QString &path, bool direct = false);
// Nothing when it cannot be told.
std::optional<bool> exists(const QString &path, bool direct = false);
// The depth is held to 0…maxNewestDepth; nothing when there is no item or no answer.
std::optional<double> newest(const QString &path, int depth = 1, bool direct = false);
inline constexpr qint64 defaultReadMax = 268435456;
QByteArray read(const QString &path, qint64 max = defaultReadMax, bool direct = false);
void write(const QByteArray &data, const QString &to, bool direct = false);
void mkdir(const QString &path, bool direct = false);
// Through the agent when either end is protected.
void copy(const QString &from, const QString &to, bool direct = false);
void move(const QString &from, const QString &to, bool direct = false);
void trash(const QString &path, bool direct = false);

// A path this process can open for the item: the path itself when it is not protected, else a
// copy in the cache at cacheDir/<16 hex of the path's SHA-1>-<mtime>-<size>/<name>, made once
// per version of the item and never served half written.
QString materialize(const QString &path);
// Removes cache items last changed more than `days` days ago.
void pruneCache(double days);

} // namespace VLFiles
