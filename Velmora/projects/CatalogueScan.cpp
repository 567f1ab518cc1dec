/*
 * Builds the list of projects from three inputs: the paths in a games file, the subfolders of a
 * root folder and the folders named by queue items. scan() runs the path: candidates() merges the
 * inputs under one key per folder, inspect() turns each folder into a VLProject, and applyStatus()
 * adds task counts, light, state and percent from the queue and the spec cache, then sorts. The
 * file paths and the skip list sit with the root in one mutex-guarded settings object, so a setter
 * takes effect from the next getter call on. A games or spec file that cannot be parsed counts as
 * empty, and the scan goes on with the rest.
 */
#include "Velmora/core/hub/JsonFields.h"
#include "Velmora/lab/QueueLive.h"
#include "Velmora/projects/ProjectsScan.h"
#include "platform/Home.h"
#include "platform/SettingsFile.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace {

// The spec feed's cache is read at the feed's own cap, VLSpecsFile::readCap, beyond which the
// feed writes none: the cache of a real catalogue stays below it (20,000 cards come to 69 MB).
constexpr qint64 specsCap = 72LL * 1024 * 1024;

// Overrides for the defaults. An unset optional makes the getter use its default; a set one wins
// even when it holds an empty string or an empty set. The fields may be touched only with the lock
// held.
struct Settings {
    QMutex lock;
    std::optional<QString> root;
    std::optional<QString> gamesFile;
    std::optional<QString> specsFile;
    std::optional<QSet<QString>> skip;
};

// C++ makes a local static once even when several threads arrive together, so the mutex exists
// before anyone can lock it.
Settings &settings()
{
    static Settings s;
    return s;
}

// Only a lone "~" or a leading "~/" is replaced; "~name/x" comes back unchanged. mid(1) keeps the
// slash, so "~/a" becomes the home folder followed by "/a".
QString expandTilde(const QString &path)
{
    if (path == QLatin1String("~"))
        return Home::account();
    if (path.startsWith(QLatin1String("~/")))
        return Home::account() + path.mid(1);
    return path;
}

// Tilde expanded, "." and ".." resolved, trailing "/" removed.
QString standard(const QString &path)
{
    QString out = QDir::cleanPath(expandTilde(path));
    // The size check leaves the file system root "/" standing instead of chopping it to an empty
    // string.
    while (out.size() > 1 && out.endsWith(QLatin1Char('/')))
        out.chop(1);
    return out;
}

// QFileInfo follows symbolic links, so a link to a folder counts as a folder.
bool isFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QString lastComponent(const QString &path)
{
    return path.section(QLatin1Char('/'), -1);
}

// Smaller ranks sort first. Green, gray and any other light share 9, so they come after red and
// are ordered among themselves by name.
int lightRank(const QString &light)
{
    static const QHash<QString, int> ranks { { QStringLiteral("blue"), 0 }, { QStringLiteral("orange"), 1 },
        { QStringLiteral("yellow"), 2 }, { QStringLiteral("red"), 3 } };
    return ranks.value(light, 9);
}

// Folds three failures into one empty result: no bytes, bytes that are not JSON, and JSON whose
// top level is not an object.
std::optional<QJsonObject> jsonObject(const std::optional<QByteArray> &bytes)
{
    if (!bytes)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace

QString VLProjectsScan::root()
{
    QMutexLocker locker(&settings().lock);
    return settings().root.value_or(Home::account() + QStringLiteral("/Projects"));
}

// The path is stored as given. candidates() expands the tilde and cleans the root it is handed.
void VLProjectsScan::setRoot(const QString &path)
{
    QMutexLocker locker(&settings().lock);
    settings().root = path;
}

QString VLProjectsScan::gamesFile()
{
    QMutexLocker locker(&settings().lock);
    return settings().gamesFile.value_or(Home::account() + QStringLiteral("/.ridide-rudazizi/external-projects.json"));
}

void VLProjectsScan::setGamesFile(const QString &path)
{
    QMutexLocker locker(&settings().lock);
    settings().gamesFile = path;
}

QString VLProjectsScan::specsFile()
{
    QMutexLocker locker(&settings().lock);
    return settings().specsFile.value_or(Home::account() + QStringLiteral("/Library/Caches/Velmora/specs.json"));
}

void VLProjectsScan::setSpecsFile(const QString &path)
{
    QMutexLocker locker(&settings().lock);
    settings().specsFile = path;
}

// Names are compared exactly, letter case included. A set given to setSkip() replaces this list
// whole instead of adding to it.
QSet<QString> VLProjectsScan::skip()
{
    QMutexLocker locker(&settings().lock);
    // The last two are our own scratch copies of a project.
    return settings().skip.value_or(QSet<QString> { QStringLiteral("tz"), QStringLiteral("ardos-kit"),
        QStringLiteral("ardos"), QStringLiteral("ardos-знания"), QStringLiteral("ridide-rudazizi"),
        QStringLiteral("supabase"), QStringLiteral("velmora"), QStringLiteral("ideas"), QStringLiteral("тест"),
        QStringLiteral("тес"), QStringLiteral("node_modules"), QStringLiteral("build"), QStringLiteral("scratch"),
        QStringLiteral("черновик") });
}

void VLProjectsScan::setSkip(const QSet<QString> &names)
{
    QMutexLocker locker(&settings().lock);
    settings().skip = names;
}

// Opening words of a project's state line. applyStatus() falls back to the raw status for a key
// that is not here, so a new status shows untranslated instead of blank.
const QMap<QString, QString> &VLProjectsScan::stateWord()
{
    static const QMap<QString, QString> words { { QStringLiteral("working"), QStringLiteral("делается") },
        { QStringLiteral("verify"), QStringLiteral("проверяется") },
        { QStringLiteral("queued"), QStringLiteral("ждёт очереди") },
        { QStringLiteral("needsDecision"), QStringLiteral("ждёт решения") } };
    return words;
}

QList<VLProject> VLProjectsScan::scan(const QString &root, const std::optional<QList<VLQueueItem>> &queue)
{
    // A given queue is used as it is, even when empty; only nullopt leads to the cached one.
    const QList<VLQueueItem> items = queue ? *queue : cachedQueue();
    const QList<Candidate> found = candidates(root, games(gamesFile()), items);
    QList<VLProject> projects;
    projects.reserve(found.size());
    for (const Candidate &candidate : found)
        projects << inspect(candidate.dir, candidate.sources);
    // This has to follow the inspection: statuses are matched through the id, dir and folder that
    // inspect() fills in, and the sort at its end compares names.
    applyStatus(projects, items, specs(specsFile()));
    return projects;
}

// A folder found more than once stays one candidate: it keeps its first position and first
// spelling and gathers its sources. One that passes all three inputs ends with "games", "scan",
// "queue", in that order.
QList<VLProjectsScan::Candidate> VLProjectsScan::candidates(
    const QString &root, const QStringList &games, const QList<VLQueueItem> &queue)
{
    // A QHash has no order of its own, so the order of arrival is kept in this list.
    QStringList keys;
    QHash<QString, Candidate> byKey;
    auto add = [&](const QString &path, const QString &source) {
        const QString key = VLQueueLive::norm(path);
        auto it = byKey.find(key);
        if (it == byKey.end()) {
            it = byKey.insert(key, Candidate { standard(path), {} });
            keys << key;
        }
        if (!it->sources.contains(source))
            it->sources << source;
    };

    // Entries of the games file need only be folders: neither the skip list nor isProject()
    // applies to them.
    for (const QString &path : games) {
        if (isFolder(path))
            add(path, QStringLiteral("games"));
    }

    const QString base = standard(root);
    const QSet<QString> skipped = skip();
    const QSet<QString> gameNames = gameFolders();
    QStringList names
        = QDir(base).entryList(QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Plain string order, so the sequence of candidates depends on neither the file system nor the
    // locale.
    std::sort(names.begin(), names.end());
    for (const QString &name : std::as_const(names)) {
        if (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char('_')) || skipped.contains(name))
            continue;
        const QString path = base + QLatin1Char('/') + name;
        if (!isFolder(path))
            continue;
        // A name in gameFolders() counts even when isProject() says no. The name is lower-cased
        // first, so that set has to hold lower-case names.
        if (isProject(path) || gameNames.contains(name.toLower()))
            add(path, QStringLiteral("scan"));
    }

    for (const VLQueueItem &item : queue) {
        if (item.dir.isEmpty())
            continue;
        // A task may point deep inside a project, so its folder is cut back to the direct child of
        // the root; tasks outside the root are dropped.
        const std::optional<QString> dir = projectDir(item.dir, base);
        if (!dir || !isFolder(*dir))
            continue;
        const QString name = lastComponent(*dir);
        // A leading dot needs no test here, since projectDir() has already turned such names away.
        if (skipped.contains(name) || name.startsWith(QLatin1Char('_')))
            continue;
        add(*dir, QStringLiteral("queue"));
    }

    QList<Candidate> out;
    out.reserve(keys.size());
    for (const QString &key : std::as_const(keys))
        out << byKey.value(key);
    return out;
}

QStringList VLProjectsScan::games(const QString &path)
{
    const std::optional<QJsonObject> object = jsonObject(SettingsFile::read(path));
    if (!object)
        return {};
    const std::optional<QStringList> paths = VLJsonFields::texts(object->value(QStringLiteral("projects")));
    if (!paths)
        return {};
    QStringList out;
    for (const QString &entry : *paths) {
        const QString expanded = expandTilde(entry);
        // Relative entries are dropped, as there is no folder to resolve them against; "~/x"
        // passes because it is expanded first.
        if (expanded.startsWith(QLatin1Char('/')))
            out << expanded;
    }
    return out;
}

QHash<QString, VLProjectsScan::SpecStatus> VLProjectsScan::specs(const QString &path)
{
    const std::optional<QJsonObject> object = jsonObject(SettingsFile::read(path, specsCap));
    if (!object)
        return {};
    const QJsonValue list = object->value(QStringLiteral("specs"));
    if (!list.isArray())
        return {};
    const QJsonArray array = list.toArray();
    // A single entry that is not an object voids the whole list; the others are not let through on
    // their own.
    if (!std::all_of(array.begin(), array.end(), [](const QJsonValue &v) { return v.isObject(); }))
        return {};
    QHash<QString, SpecStatus> out;
    for (const QJsonValue &value : array) {
        const QJsonObject spec = value.toObject();
        const QString dir = VLJsonFields::text(spec.value(QStringLiteral("dir"))).value_or(QString());
        if (dir.isEmpty())
            continue;
        auto text
            = [&](const char *key) { return VLJsonFields::text(spec.value(QLatin1String(key))).value_or(QString()); };
        // The key has the same form as VLProject::id, which is how applyStatus() finds the entry.
        // insert() replaces, so of two specs for one folder the later in the array wins.
        out.insert(VLQueueLive::norm(dir),
            SpecStatus { text("code"), text("name"),
                VLJsonFields::integer(spec.value(QStringLiteral("percent")), std::numeric_limits<qint64>::min(),
                    std::numeric_limits<qint64>::max())
                    .value_or(0),
                text("light"), text("state") });
    }
    return out;
}

// Works in two layers: the queue gives each project its counts, light, state and percent, then a
// spec entry with the same id overrides or fills some of them.
void VLProjectsScan::applyStatus(
    QList<VLProject> &projects, const QList<VLQueueItem> &queue, const QHash<QString, SpecStatus> &specs)
{
    for (VLProject &project : projects) {
        const QList<VLQueueItem> items = VLQueueLive::items(queue, { project.dir }, project.folder);
        qint64 done = 0;
        bool failed = false;
        // Points into items, so that list must stay unchanged for as long as top is used.
        const VLQueueItem *top = nullptr;
        for (const VLQueueItem &item : items) {
            if (item.status == QLatin1String("done") || item.status == QLatin1String("review"))
                ++done;
            if (item.status == QLatin1String("failed") || item.status == QLatin1String("error"))
                failed = true;
            const int rank = VLQueueLive::activeRank(item.status);
            // A rank of 9 or more means the status is not active. The strict comparison keeps the
            // first item when ranks tie.
            if (rank < 9 && (!top || rank < VLQueueLive::activeRank(top->status)))
                top = &item;
        }
        project.tasksDone = done;
        project.tasksTotal = items.size();
        // An active item decides the light. Without one, a failed item makes the project red, any
        // other items make it green, and no items leave it gray.
        if (top)
            project.light = top->light();
        else if (!items.isEmpty())
            project.light = failed && done < project.tasksTotal ? QStringLiteral("red") : QStringLiteral("green");
        else
            project.light = QStringLiteral("gray");
        // An item with status "queued" and title "Icons" gives "ждёт очереди: Icons".
        project.state
            = top ? stateWord().value(top->status, top->status) + QStringLiteral(": ") + top->title : QString();
        // Two of three tasks done give round(66.67) = 67. Without items the percent is emptied,
        // not set to 0, so that the spec's value can fill it below.
        if (!items.isEmpty())
            project.percent = qint64(std::round(double(done) / double(project.tasksTotal) * 100.0));
        else
            project.percent.reset();

        const auto spec = specs.constFind(project.id);
        if (spec == specs.constEnd())
            continue;
        if (!spec->code.isEmpty())
            project.code = spec->code;
        // A spec's 40 replaces a counted 67, but its 0 leaves the 67 alone and fills only a
        // missing percent.
        if (spec->percent > 0 || !project.percent)
            project.percent = spec->percent;
        // The spec's light yields to an active task, as its state does below, but replaces the
        // green, red or gray worked out from finished items.
        if (!top && !spec->light.isEmpty())
            project.light = spec->light;
        if (project.state.isEmpty())
            project.state = spec->state;
    }
    // Stable, so projects that order() holds equal keep the order in which candidates() found
    // them.
    std::stable_sort(projects.begin(), projects.end(), order);
}

// Compares by light first and by displayed name second. Each thread has its own collator, so sorts
// on different threads share none and need no lock.
bool VLProjectsScan::order(const VLProject &a, const VLProject &b)
{
    const int ra = lightRank(a.light);
    const int rb = lightRank(b.light);
    if (ra != rb)
        return ra < rb;
    // As a file manager sorts names: digit runs by value, by the current locale.
    thread_local QCollator collator = [] {
        QCollator made;
        made.setNumericMode(true);
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    // The collator lives as long as its thread, so it is rebuilt when the default locale has
    // changed since it was made.
    if (collator.locale() != QLocale())
        collator = [] {
            QCollator made { QLocale() };
            made.setNumericMode(true);
            made.setCaseSensitivity(Qt::CaseInsensitive);
            return made;
        }();
    return collator.compare(a.name(), b.name()) < 0;
}

// Cuts a path down to the direct child of the root. With root "/w", "/w/App/lib/x" gives "/w/App",
// while "/w" itself, "/w/.git/x" and "/work/App" give nothing.
std::optional<QString> VLProjectsScan::projectDir(const QString &path, const QString &root)
{
    const QString dir = standard(path);
    // The closing slash makes the prefix end at a whole component; without it "/work" would pass
    // as lying under "/w".
    const QString base = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    const QString dirKey = dir.normalized(QString::NormalizationForm_C).toLower();
    const QString baseKey = base.normalized(QString::NormalizationForm_C).toLower();
    if (!dirKey.startsWith(baseKey))
        return std::nullopt;
    const QStringList pieces = dir.mid(base.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.isEmpty() || pieces.first().startsWith(QLatin1Char('.')))
        return std::nullopt;
    // The result begins with the root as the caller spelled it, even where the path differed from
    // it in letter case.
    return base + pieces.first();
}

// Gives normalised keys, not paths, so known must hold keys made by VLQueueLive::norm() as well.
// An item without a folder drops out, since an empty path cannot begin with the root.
QSet<QString> VLProjectsScan::newDirs(const QList<VLQueueItem> &items, const QSet<QString> &known, const QString &root)
{
    const QSet<QString> skipped = skip();
    QSet<QString> out;
    for (const VLQueueItem &item : items) {
        const std::optional<QString> dir = projectDir(item.dir, root);
        if (!dir)
            continue;
        const QString key = VLQueueLive::norm(*dir);
        if (known.contains(key) || !isFolder(*dir) || skipped.contains(lastComponent(*dir)))
            continue;
        out.insert(key);
    }
    return out;
}

QList<VLQueueItem> VLProjectsScan::cachedQueue()
{
    VLQueueLive &queue = VLQueueLive::shared();
    // A scan on a worker may be the first to ask for the live queue: the instance is then made
    // here, and goes to the main thread, where it lives.
    QThread *here = QThread::currentThread();
    // An object can be moved only from the thread it lives in, hence the test against the current
    // thread. Without an application object there is no main thread to move it to.
    if (QCoreApplication *app = QCoreApplication::instance(); app && queue.thread() == here && here != app->thread())
        queue.moveToThread(app->thread());
    const std::optional<QByteArray> bytes = SettingsFile::read(queue.cacheFile);
    if (!bytes)
        return {};
    const std::optional<VLQueueSnapshot> snapshot = VLQueueSnapshot::decode(*bytes);
    // Bytes that do not decode give an empty queue, as no bytes do, so the scan still lists the
    // folders from its other two inputs.
    return snapshot ? snapshot->items : QList<VLQueueItem> {};
}
