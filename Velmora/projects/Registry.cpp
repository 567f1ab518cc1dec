/*
 * Answers requests for the catalogue from the saved file when it can, and scans the disk when it
 * cannot. Both ways of reading the cache end in `refresh`, which scans, saves, and then notes the
 * time in a process-wide table keyed by cache path. That table and the set of running rescans
 * share one mutex, and the file's own build time stands in after a restart, when the table is
 * empty. The remaining functions derive folder lists and JSON from an export and touch none of
 * this state.
 */
#include "Velmora/projects/Registry.h"

#include "Velmora/core/Clock.h"
#include "Velmora/lab/QueueLive.h"
#include "Velmora/projects/ProjectsScan.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QtConcurrent>

#include <mutex>

namespace {

struct State {
    std::mutex lock; // held only for the two tables, never during a scan, load or save
    QHash<QString, double> scanned; // by cache path: when this process last scanned, ms since 1970
    QSet<QString> refreshing;
    // Only ever grows: it counts starts, not scans now running.
    int started = 0;
};

State &state()
{
    static State s;
    return s;
}

// An allow list: a field newly added to the export stays off the phone until it is named here.
const QSet<QString> &phoneFields()
{
    static const QSet<QString> fields { QStringLiteral("id"), QStringLiteral("folder"), QStringLiteral("nameRu"),
        QStringLiteral("nameEn"), QStringLiteral("kind"), QStringLiteral("platforms"), QStringLiteral("iosId"),
        QStringLiteral("androidId"), QStringLiteral("version"), QStringLiteral("sources"), QStringLiteral("code"),
        QStringLiteral("light"), QStringLiteral("state"), QStringLiteral("percent"), QStringLiteral("tasksDone"),
        QStringLiteral("tasksTotal") };
    return fields;
}

// Fresh while the newest known time is less than the limit ago; none known is stale.
bool fresh(const std::optional<double> &scannedMs, const VLProjectsExport &data, double limit)
{
    std::optional<double> newest = scannedMs;
    if (data.built) {
        const double built = double(data.built->toMSecsSinceEpoch());
        newest = newest ? std::max(*newest, built) : built;
    }
    // With a scan at 1,000,000 ms, a build at 1,200,000 and now 1,400,000, the age is 200 s, fresh
    // under a limit of 300. A time ahead of the clock gives a negative age, which also counts as
    // fresh.
    return newest && (VLClock::nowMs() - *newest) / 1000.0 < limit;
}

std::optional<double> scannedAt(const QString &path)
{
    std::lock_guard locker(state().lock);
    const auto it = state().scanned.constFind(path);
    return it == state().scanned.constEnd() ? std::nullopt : std::make_optional(*it);
}

} // namespace

namespace VLRegistry {

VLProjectsExport refresh(const QString &root, const QString &path, const std::optional<QList<VLQueueItem>> &queue)
{
    const QList<VLProject> projects = VLProjectsScan::scan(root, queue);
    // The integer division cuts the build time to whole seconds: 1,234,567 ms becomes 1,234,000.
    const VLProjectsExport data(
        projects, root, QDateTime::fromMSecsSinceEpoch(qint64(VLClock::nowMs()) / 1000 * 1000, Qt::UTC));
    VLProjectsFile::save(data, path);
    // Read again after the save, so the noted age starts when the work ended. The lock is taken
    // only now, keeping the slow steps outside it.
    const double now = VLClock::nowMs();
    std::lock_guard locker(state().lock);
    state().scanned.insert(path, now);
    return data;
}

VLProjectsExport current(
    const QString &root, const QString &path, double maxAge, const std::optional<QList<VLQueueItem>> &queue)
{
    // Taken before the file is read: in the other order, a rescan ending in between could lend its
    // new time to the old content.
    const std::optional<double> scanned = scannedAt(path);
    const std::optional<VLProjectsExport> cached = VLProjectsFile::load(path);
    if (cached && fresh(scanned, *cached, maxAge))
        return *cached;
    return refresh(root, path, queue);
}

VLProjectsExport latest(
    const QString &root, const QString &path, double maxAge, const std::optional<QList<VLQueueItem>> &queue)
{
    const std::optional<VLProjectsExport> cached = VLProjectsFile::load(path);
    if (!cached)
        return refresh(root, path, queue);
    bool start = false;
    {
        // The table is read directly because `scannedAt` would lock this same non-recursive mutex
        // again. Checking and marking under one hold lets just one of several simultaneous callers
        // start the rescan.
        std::lock_guard locker(state().lock);
        const auto it = state().scanned.constFind(path);
        const std::optional<double> scanned = it == state().scanned.constEnd() ? std::nullopt : std::make_optional(*it);
        if (!fresh(scanned, *cached, maxAge)) {
            start = !state().refreshing.contains(path);
            state().refreshing.insert(path);
            if (start)
                ++state().started;
        }
    }
    if (start) {
        (void)QtConcurrent::run([root, path, queue] {
            // Notes the scan time before the mark is removed below, so no caller finds the path
            // both stale and unmarked in between.
            refresh(root, path, queue);
            std::lock_guard locker(state().lock);
            state().refreshing.remove(path);
        });
    }
    return *cached;
}

bool refreshing(const QString &path)
{
    std::lock_guard locker(state().lock);
    return state().refreshing.contains(path);
}

int backgroundScans()
{
    std::lock_guard locker(state().lock);
    return state().started;
}

QStringList serviceFolders()
{
    return { QStringLiteral("ridide-rudazizi"), QStringLiteral("velmora"), QStringLiteral("ardos") };
}

QStringList workDirs(const VLProjectsExport &data, const QString &root)
{
    QStringList candidates;
    for (const VLProject &project : data.projects)
        candidates << project.dir;
    // Added after the projects, so where both name one folder the project's spelling is kept.
    for (const QString &name : serviceFolders())
        candidates << root + QLatin1Char('/') + name;
    QSet<QString> seen;
    QStringList out;
    for (const QString &dir : std::as_const(candidates)) {
        if (dir.isEmpty() || !QFileInfo(dir).isDir())
            continue;
        const QString key = VLQueueLive::norm(dir);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        out << dir;
    }
    return out;
}

QByteArray json(const VLProjectsExport &data)
{
    return VLProjectsFile::encode(data).value_or(QByteArrayLiteral("{}"));
}

QByteArray phoneJSON(const VLProjectsExport &data)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json(data));
    if (!doc.isObject())
        return QByteArrayLiteral("{}");
    QJsonObject object = doc.object();
    object.remove(QStringLiteral("root"));
    const QJsonValue list = object.value(QStringLiteral("projects"));
    const QJsonArray projects = list.toArray();
    // One entry that is not an object drops the whole list, while an empty array passes and stays
    // as an empty list.
    if (list.isArray()
        && std::all_of(projects.begin(), projects.end(), [](const QJsonValue &v) { return v.isObject(); })) {
        QJsonArray kept;
        for (const QJsonValue &value : projects) {
            QJsonObject reduced;
            const QJsonObject project = value.toObject();
            for (auto it = project.begin(); it != project.end(); ++it) {
                if (phoneFields().contains(it.key()))
                    reduced.insert(it.key(), it.value());
            }
            kept << reduced;
        }
        object.insert(QStringLiteral("projects"), kept);
    } else {
        object.remove(QStringLiteral("projects"));
    }
    // Keys come out sorted; in compact JSON a "/" stands only inside texts, escaped as the
    // projects file has it.
    return QJsonDocument(object).toJson(QJsonDocument::Compact).replace("/", "\\/");
}

} // namespace VLRegistry
