/*
 * Turns live permission checks and the user's recorded answers into one JSON file per app, and
 * reads those files back. A check run and a recorded answer both load the old report, change it
 * and save it whole while holding fileLock(). load() and save() take no such lock themselves, so
 * other code that changes a report must hold it around the pair. A file that does not decode
 * counts as no report, and the next save replaces it.
 */
#include "Velmora/access/AccessReport.h"

#include "Velmora/access/AccessCheck.h"
#include "Velmora/access/AccessNeeds.h"
#include "Velmora/access/Agent.h"
#include "Velmora/core/AccessLanguage.h"
#include "Velmora/core/IsoDate.h"
#include "Velmora/core/hub/HubWriter.h"
#include "platform/Bundle.h"
#include "platform/ClassRegistry.h"
#include "platform/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>

namespace {

// Guards only the folder override. It is separate from fileLock() because load() and save() ask
// for the folder while that one is held, and a QMutex cannot be locked twice by one thread.
QMutex &dirLock()
{
    static QMutex lock;
    return lock;
}

QString &dirOverride()
{
    static QString folder;
    return folder;
}

// Drops the fraction and moves to UTC, so a date in memory equals the one read back from the file.
QDateTime wholeSecond(const QDateTime &date)
{
    return QDateTime::fromSecsSinceEpoch(date.toSecsSinceEpoch(), Qt::UTC);
}

// A bundle identifier names a file in the folder: it must not lead out of it.
bool fileName(const QString &bundle)
{
    return !bundle.isEmpty() && !bundle.contains(QLatin1Char('/')) && bundle != QLatin1String(".")
        && bundle != QLatin1String("..") && !bundle.contains(QChar(0));
}

std::optional<QString> text(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// One value that is not a string or not a date rejects the whole map, and with it the report being
// decoded.
std::optional<QMap<QString, QDateTime>> dates(const QJsonObject &object)
{
    QMap<QString, QDateTime> result;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it->isString())
            return std::nullopt;
        const auto date = VLIsoDate::parse(it->toString());
        if (!date)
            return std::nullopt;
        result.insert(it.key(), *date);
    }
    return result;
}

VLAccessState reduced(const std::optional<VLAccessReport> &report, VLAccessKind kind)
{
    return report ? report->state(kind) : VLAccessState::unknown;
}

// The body of a report step, on whichever thread it was given.
void writeReport(
    const QString &bundle, const QString &app, const QList<VLAccessKind> &kinds, const std::optional<QString> &appPath)
{
    // Cut to the second because stored dates are: an answer given at 09:07:00.9 is stored as
    // 09:07:00 and would look older than a start of 09:07:00.4.
    const QDateTime start = wholeSecond(QDateTime::currentDateTimeUtc());
    // The checks come before the lock: one may take 1.5 s.
    QList<VLAccessState> live;
    live.reserve(kinds.size());
    for (VLAccessKind kind : kinds)
        live << VLAccess::check(kind);

    // Held from the load to the save, since an answer recorded by remember() in between would
    // otherwise be overwritten.
    QMutexLocker locker(&VLAccess::fileLock());
    const std::optional<VLAccessReport> old = VLAccess::load(bundle);
    // Built afresh from the given kinds, so a state stored earlier for a kind outside the list is
    // dropped, while its asked date stays.
    QMap<QString, QString> states;
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        const VLAccessKind kind = kinds.at(i);
        // Only an answer to a recorded question can outlive a live check. With denied stored and
        // unknown found live, an asked kind stays denied, but one that was not asked becomes
        // unknown.
        const bool asked = old && old->wasAsked(kind);
        VLAccessState state = live.at(i);
        if (asked && old->checked >= start) {
            // The user answered while this step was checking: the answer is newer.
            state = old->state(kind);
        } else if (state == VLAccessState::unknown && asked && reduced(old, kind) != VLAccessState::unknown) {
            // A kind that cannot be checked again keeps the answer once recorded.
            state = old->state(kind);
        }
        states.insert(VLAccess::rawValue(kind), VLAccess::rawValue(state));
    }

    VLAccessReport report;
    report.bundle = bundle;
    report.app = app;
    report.checked = wholeSecond(QDateTime::currentDateTimeUtc());
    report.states = states;
    // A check is not a question: the asked dates pass through unchanged, and remember() is what
    // adds to them.
    report.asked = old ? old->asked : std::nullopt;
    report.path = appPath ? appPath : (old ? old->path : std::nullopt);
    VLAccess::save(report);
}

} // namespace

VLAccessState VLAccessReport::state(VLAccessKind kind) const
{
    return VLAccess::stateFromRaw(states.value(VLAccess::rawValue(kind))).value_or(VLAccessState::unknown);
}

bool VLAccessReport::wasAsked(VLAccessKind kind) const
{
    return asked && asked->contains(VLAccess::rawValue(kind));
}

std::optional<QByteArray> VLAccessReport::encode() const
{
    // An invalid date here or among the asked dates yields no text at all, so save() returns
    // before touching the existing file.
    if (!checked.isValid())
        return std::nullopt;
    QJsonObject object;
    object.insert(QStringLiteral("bundle"), bundle);
    object.insert(QStringLiteral("app"), app);
    object.insert(QStringLiteral("checked"), VLAccess::reportDate(checked));
    QJsonObject stateObject;
    for (auto it = states.constBegin(); it != states.constEnd(); ++it)
        stateObject.insert(it.key(), it.value());
    object.insert(QStringLiteral("states"), stateObject);
    // An absent map leaves the key out while an empty one is written as an empty object, so
    // decoding restores the same distinction.
    if (asked) {
        QJsonObject askedObject;
        for (auto it = asked->constBegin(); it != asked->constEnd(); ++it) {
            if (!it.value().isValid())
                return std::nullopt;
            askedObject.insert(it.key(), VLAccess::reportDate(it.value()));
        }
        object.insert(QStringLiteral("asked"), askedObject);
    }
    if (path)
        object.insert(QStringLiteral("path"), *path);
    return VLHubWriter::prettyJSON(QJsonValue(object));
}

// Strict about the types of the keys it knows and silent about others, which are ignored and so
// are lost when the report is next saved.
std::optional<VLAccessReport> VLAccessReport::decode(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    VLAccessReport report;
    const auto bundle = text(object, "bundle");
    const auto app = text(object, "app");
    const auto checkedText = text(object, "checked");
    if (!bundle || !app || !checkedText || !object.value(QLatin1String("states")).isObject())
        return std::nullopt;
    const auto checked = VLIsoDate::parse(*checkedText);
    if (!checked)
        return std::nullopt;
    report.bundle = *bundle;
    report.app = *app;
    report.checked = *checked;

    const QJsonObject stateObject = object.value(QLatin1String("states")).toObject();
    for (auto it = stateObject.constBegin(); it != stateObject.constEnd(); ++it) {
        if (!it->isString())
            return std::nullopt;
        // The word is kept as it stands, known or not; state() interprets it later.
        report.states.insert(it.key(), it->toString());
    }

    const QJsonValue asked = object.value(QLatin1String("asked"));
    // A missing key and an explicit null both mean that nothing was asked; another type rejects
    // the file.
    if (asked.isObject()) {
        report.asked = dates(asked.toObject());
        if (!report.asked)
            return std::nullopt;
    } else if (!asked.isUndefined() && !asked.isNull()) {
        return std::nullopt;
    }

    const QJsonValue path = object.value(QLatin1String("path"));
    if (path.isString())
        report.path = path.toString();
    else if (!path.isUndefined() && !path.isNull())
        return std::nullopt;
    return report;
}

namespace VLAccess {

QString reportDate(const QDateTime &date)
{
    // The Z is literal text, so the value must already be in UTC: 12:07:00.5 at UTC+3 is written
    // as 09:07:00Z.
    return wholeSecond(date).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QString reportsDir()
{
    {
        // The inner block releases the lock before the home folder is looked up.
        QMutexLocker locker(&dirLock());
        if (!dirOverride().isEmpty())
            return dirOverride();
    }
    return VLAgent::home() + QStringLiteral("/Library/Application Support/Velmora/hub/access");
}

void setReportsDir(const QString &folder)
{
    QMutexLocker locker(&dirLock());
    dirOverride() = folder;
}

// Joins the name unchecked; load() and save() refuse unsuitable identifiers before they build a
// path.
QString reportFile(const QString &bundle)
{
    return reportsDir() + QLatin1Char('/') + bundle + QStringLiteral(".json");
}

QMutex &fileLock()
{
    static QMutex lock;
    return lock;
}

std::optional<VLAccessReport> load(const QString &bundle)
{
    if (!fileName(bundle))
        return std::nullopt;
    // Any app or user can put something else at this path: a FIFO, a device, a huge file.
    const std::optional<QByteArray> bytes = SettingsFile::read(reportFile(bundle));
    if (!bytes)
        return std::nullopt;
    return VLAccessReport::decode(*bytes);
}

void save(const VLAccessReport &report)
{
    if (!fileName(report.bundle))
        return;
    // Read once, so the folder created and the file written agree even if setReportsDir() is
    // called in between.
    const QString folder = reportsDir();
    // The hub's folders and files are owner-only, these too.
    VLHubWriter::makeFolders(folder);
    const std::optional<QByteArray> data = report.encode();
    if (!data)
        return;
    VLHubWriter::writeAtomically(folder + QLatin1Char('/') + report.bundle + QStringLiteral(".json"), *data);
}

void report(const std::optional<QString> &bundle, const std::optional<QString> &app,
    const std::optional<QList<VLAccessKind>> &kinds, bool sync)
{
    const Bundle &main = Bundle::main();
    const QString id = bundle ? *bundle : main.identifier;
    if (id.isEmpty())
        return;

    // The first source that has a name wins: the caller's, the bundle's display name, the
    // catalogue's, and last the identifier itself.
    QString name;
    if (app) {
        name = *app;
    } else if (const QVariant display = main.info.value(QStringLiteral("CFBundleDisplayName"));
               display.typeId() == QMetaType::QString) {
        name = display.toString();
    } else if (const auto need = VLAccess::need(id)) {
        name = need->app;
    } else {
        name = id;
    }

    const QList<VLAccessKind> list = kinds ? *kinds : VLAccess::kinds(id);
    // This comes before the first-run step, so an app with no kinds neither writes a report nor
    // starts its wizard.
    if (list.isEmpty())
        return;

    std::optional<QString> appPath;
    if (!bundle) {
        // Reporting about itself is also where the app's first-run wizard gets its chance.
        if (const auto start = ClassRegistry::find(QString::fromLatin1(firstRunStarterClass)); start && *start)
            (*start)();
        // A process that is not an installed app passes no path, and writeReport() then keeps the
        // one already stored.
        if (isApp())
            appPath = main.path;
    }

    // The checks then run on the calling thread, which waits for them and for the file.
    if (sync) {
        writeReport(id, name, list, appPath);
        return;
    }
    // Everything is captured by value, because the caller's arguments may be gone when the pool
    // runs this.
    QThreadPool::globalInstance()->start([id, name, list, appPath] { writeReport(id, name, list, appPath); });
}

// Takes fileLock() itself, so the caller must not hold it. If a kind is denied at 09:00 and
// granted at 10:00, the report ends with granted, checked at 10:00 and asked at 09:00.
void remember(VLAccessKind kind, VLAccessState state, const QString &bundle, const QString &app,
    const std::optional<QString> &path, const QDateTime &at)
{
    QMutexLocker locker(&fileLock());
    VLAccessReport report;
    if (const auto old = load(bundle)) {
        // Starting from the stored report keeps the answers for the app's other kinds.
        report = *old;
    } else {
        report.bundle = bundle;
        report.checked = QDateTime::currentDateTimeUtc();
    }
    report.app = app;
    // writeReport() compares this date with its own start to notice an answer that arrived during
    // its checks.
    report.checked = wholeSecond(at);
    report.states.insert(rawValue(kind), rawValue(state));
    if (!report.asked)
        report.asked = QMap<QString, QDateTime>();
    // Only the first question's date is kept; later answers change the state alone.
    if (!report.asked->contains(rawValue(kind)))
        report.asked->insert(rawValue(kind), wholeSecond(at));
    if (path)
        report.path = path;
    save(report);
}

// Reads without fileLock(); as files are replaced atomically, a concurrent save shows either the
// old report or the new one.
QHash<QString, VLAccessReport> reports()
{
    QHash<QString, VLAccessReport> result;
    const QDir dir(reportsDir());
    if (!dir.exists())
        return result;
    // Sorted by name, so if two files hold the same inner identifier, the later name wins. Hidden
    // files are listed because an identifier may begin with a dot.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        if (!name.endsWith(QLatin1String(".json")))
            continue;
        // Cuts the five characters of the extension. A file named just ".json" leaves an empty
        // identifier, which load() refuses.
        if (const auto report = load(name.chopped(5)))
            result.insert(report->bundle, *report);
    }
    return result;
}

} // namespace VLAccess
