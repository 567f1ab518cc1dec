#pragma once

#include "Velmora/lab/QueueSnapshot.h"
#include "Velmora/projects/Project.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The projects catalogue without a live object: the projects file serves as its cache, and is
// scanned anew when it is older than a limit. The age of a cache is from the later of its build
// time and this process's last scan for its path. From any thread; scans run on the caller's
// thread, except the background rescan of `latest`.
namespace VLRegistry {

inline constexpr double maxAge = 300; // seconds

// Always a new scan, saved to the path.
VLProjectsExport refresh(const QString &root, const QString &path, const std::optional<QList<VLQueueItem>> &queue);
// The cached export while fresh, else a new scan (waited for).
VLProjectsExport current(const QString &root, const QString &path, double maxAge = VLRegistry::maxAge,
    const std::optional<QList<VLQueueItem>> &queue = std::nullopt);
// The cached export whenever there is one, a stale one starting one background rescan per path;
// a new scan only when there is no readable file.
VLProjectsExport latest(const QString &root, const QString &path, double maxAge = VLRegistry::maxAge,
    const std::optional<QList<VLQueueItem>> &queue = std::nullopt);

// The suite's own working folders inside the projects root.
QStringList serviceFolders();
// The existing folders of the projects and of the suite, each once, as written.
QStringList workDirs(const VLProjectsExport &data, const QString &root);
// The export as the projects file holds it; "{}" when it cannot be encoded.
QByteArray json(const VLProjectsExport &data);
// The reduced form for the phone: no root, only the phone's project fields, compact, sorted keys.
QByteArray phoneJSON(const VLProjectsExport &data);

// Whether a background rescan of the path runs now, and how many have started: for tests.
bool refreshing(const QString &path);
int backgroundScans();

} // namespace VLRegistry
