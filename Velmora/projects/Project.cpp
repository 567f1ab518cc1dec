/*
 * Turns projects and the export that holds them into JSON and back, and keeps that export in a
 * file. On the way out it passes through toJson() and encode() to an atomic write; on the way in
 * the bytes pass through decode() to the two fromJson() functions, where one bad project voids the
 * whole export. save() loads the stored file first and writes nothing when only the build time
 * differs. One mutex guards the process-wide default path and another lines up the saves; load()
 * takes neither.
 */
#include "Velmora/projects/Project.h"

#include "Velmora/core/IsoDate.h"
#include "Velmora/core/hub/HubWriter.h"
#include "Velmora/core/hub/JsonFields.h"
#include "platform/Home.h"
#include "platform/SettingsFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>

#include <limits>

namespace {

// The text is composed first because "й" may come as one code point or as "и" with a combining
// mark, and the two would otherwise compare unequal.
QString composedLower(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C).toLower();
}

constexpr qint64 anyInteger = std::numeric_limits<qint64>::max();

// The range runs from -anyInteger to anyInteger, so the lowest qint64, one below it, is outside.
std::optional<qint64> integer(const QJsonValue &value)
{
    return VLJsonFields::integer(value, -anyInteger, anyInteger);
}

// The file's dates: whole seconds in UTC.
QMutex &pathLock()
{
    static QMutex lock;
    return lock;
}

// Hands out a reference to the shared string, so the caller must hold pathLock() while using it.
// The default is worked out once, at the first call.
QString &currentPath()
{
    static QString path = Home::account() + QStringLiteral("/Library/Application Support/Velmora/projects.json");
    return path;
}

} // namespace

QString VLProject::name() const
{
    if (!nameRu.isEmpty())
        return nameRu;
    return nameEn.isEmpty() ? folder : nameEn;
}

QString VLProject::both() const
{
    // Names that differ only in letter case give the Russian field's spelling alone: nameRu "Velo"
    // with nameEn "VELO" gives "Velo".
    if (!nameRu.isEmpty() && !nameEn.isEmpty())
        return nameRu.compare(nameEn, Qt::CaseInsensitive) == 0 ? nameRu : nameRu + QStringLiteral(" / ") + nameEn;
    return name();
}

bool VLProject::isMobile() const
{
    return platforms.contains(QLatin1String("ios")) || platforms.contains(QLatin1String("android"));
}

// Empty fields are passed over, so an empty query matches nothing instead of every project that
// lacks a code. The query is not trimmed, so a stray space prevents a match.
bool VLProject::matches(const QString &query) const
{
    const QString wanted = composedLower(query);
    for (const QString *field : { &folder, &nameRu, &nameEn, &iosId, &androidId, &code })
        if (!field->isEmpty() && composedLower(*field) == wanted)
            return true;
    return false;
}

// The order of the inserts has no effect, since QJsonObject keeps its keys sorted.
QJsonObject VLProject::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("androidId"), androidId);
    o.insert(QStringLiteral("code"), code);
    o.insert(QStringLiteral("dir"), dir);
    o.insert(QStringLiteral("flutterRoot"), flutterRoot);
    o.insert(QStringLiteral("folder"), folder);
    o.insert(QStringLiteral("icon"), icon);
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("iosId"), iosId);
    o.insert(QStringLiteral("kind"), kind);
    o.insert(QStringLiteral("light"), light);
    o.insert(QStringLiteral("nameEn"), nameEn);
    o.insert(QStringLiteral("nameRu"), nameRu);
    // An unknown percent leaves its key out and so comes back from fromJson() as unknown, not as
    // 0.
    if (percent)
        o.insert(QStringLiteral("percent"), *percent);
    o.insert(QStringLiteral("platforms"), QJsonArray::fromStringList(platforms));
    o.insert(QStringLiteral("readme"), readme);
    o.insert(QStringLiteral("sources"), QJsonArray::fromStringList(sources));
    o.insert(QStringLiteral("state"), state);
    o.insert(QStringLiteral("tasksDone"), tasksDone);
    o.insert(QStringLiteral("tasksTotal"), tasksTotal);
    o.insert(QStringLiteral("tz"), QJsonArray::fromStringList(tz));
    o.insert(QStringLiteral("version"), version);
    return o;
}

// Must stay in step with toJson(). A field written but not read back would make save() see a
// difference whenever it is not at its default, and a new required key makes files without it fail
// to load.
std::optional<VLProject> VLProject::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    VLProject p;
    // The lambdas below can only clear this flag, never set it again, so one failure anywhere
    // decides the result at the end.
    bool ok = true;
    const auto text = [&](const char *key, QString &into) {
        const auto got = VLJsonFields::text(o.value(QLatin1String(key)));
        ok = ok && got.has_value();
        if (got)
            into = *got;
    };
    const auto texts = [&](const char *key, QStringList &into) {
        const auto got = VLJsonFields::texts(o.value(QLatin1String(key)));
        ok = ok && got.has_value();
        if (got)
            into = *got;
    };
    const auto whole = [&](const char *key, qint64 &into) {
        const auto got = integer(o.value(QLatin1String(key)));
        ok = ok && got.has_value();
        if (got)
            into = *got;
    };
    text("androidId", p.androidId);
    text("code", p.code);
    text("dir", p.dir);
    text("flutterRoot", p.flutterRoot);
    text("folder", p.folder);
    text("icon", p.icon);
    text("id", p.id);
    text("iosId", p.iosId);
    text("kind", p.kind);
    text("light", p.light);
    text("nameEn", p.nameEn);
    text("nameRu", p.nameRu);
    texts("platforms", p.platforms);
    text("readme", p.readme);
    texts("sources", p.sources);
    text("state", p.state);
    whole("tasksDone", p.tasksDone);
    whole("tasksTotal", p.tasksTotal);
    texts("tz", p.tz);
    text("version", p.version);
    const QJsonValue percent = o.value(QStringLiteral("percent"));
    // A missing key and null both mean unknown, but a value of the wrong type, such as a string,
    // fails the project.
    if (!percent.isUndefined() && !percent.isNull()) {
        p.percent = integer(percent);
        ok = ok && p.percent.has_value();
    }
    if (!ok)
        return std::nullopt;
    return p;
}

VLProjectsExport::VLProjectsExport(
    const QList<VLProject> &list, const QString &rootFolder, const std::optional<QDateTime> &builtAt)
    : built(builtAt)
    , root(rootFolder)
    , projects(list)
{
    // The counts start at 0 from the member initialisers. Two games, one app and one project of
    // kind "tool" give games 2, apps 1, sites 0.
    for (const VLProject &p : list) {
        if (p.kind == QLatin1String("game"))
            ++games;
        else if (p.kind == QLatin1String("app"))
            ++apps;
        else if (p.kind == QLatin1String("site"))
            ++sites;
    }
}

QJsonObject VLProjectsExport::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("apps"), apps);
    // Without a build time the key is left out, which fromJson() reads back as no build time.
    if (built)
        o.insert(QStringLiteral("built"), VLIsoDate::text(*built));
    o.insert(QStringLiteral("games"), games);
    QJsonArray list;
    for (const VLProject &p : projects)
        list.append(p.toJson());
    o.insert(QStringLiteral("projects"), list);
    o.insert(QStringLiteral("root"), root);
    o.insert(QStringLiteral("sites"), sites);
    o.insert(QStringLiteral("version"), version);
    return o;
}

// Checks all required keys before reading the list, so a wrong file is turned down before any
// project is built.
std::optional<VLProjectsExport> VLProjectsExport::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    VLProjectsExport e;
    const auto apps = integer(o.value(QStringLiteral("apps")));
    const auto games = integer(o.value(QStringLiteral("games")));
    const auto sites = integer(o.value(QStringLiteral("sites")));
    const auto version = integer(o.value(QStringLiteral("version")));
    const auto root = VLJsonFields::text(o.value(QStringLiteral("root")));
    const QJsonValue list = o.value(QStringLiteral("projects"));
    if (!apps || !games || !sites || !version || !root || !list.isArray())
        return std::nullopt;
    const QJsonValue built = o.value(QStringLiteral("built"));
    if (!built.isUndefined() && !built.isNull()) {
        if (!built.isString())
            return std::nullopt;
        // A text that does not parse voids the export; it is not treated as a missing build time.
        e.built = VLIsoDate::parse(built.toString());
        if (!e.built)
            return std::nullopt;
    }
    // One unreadable project voids the export, since a shortened list would pass for the full
    // catalogue.
    for (const QJsonValue &item : list.toArray()) {
        auto project = VLProject::fromJson(item);
        if (!project)
            return std::nullopt;
        e.projects.append(std::move(*project));
    }
    // The counts are taken as written, not recounted from the list. They take part in the
    // comparison in save(), so stored counts that differ from the new ones lead to a rewrite.
    e.apps = *apps;
    e.games = *games;
    e.sites = *sites;
    e.version = *version;
    e.root = *root;
    return e;
}

namespace VLProjectsFile {

// Returns a copy made under the lock, so a later setPath() does not change what the caller holds.
QString path()
{
    const QMutexLocker locker(&pathLock());
    return currentPath();
}

void setPath(const QString &path)
{
    const QMutexLocker locker(&pathLock());
    currentPath() = path;
}

std::optional<QByteArray> encode(const VLProjectsExport &data)
{
    auto bytes = VLHubWriter::prettyJSON(QJsonValue(data.toJson()));
    // A "/" stands only inside texts in this JSON, so escaping every one escapes exactly those.
    if (bytes)
        bytes->replace("/", "\\/");
    return bytes;
}

std::optional<VLProjectsExport> decode(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // An array at the top level is valid JSON but is turned down here, as the export is an object.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return VLProjectsExport::fromJson(document.object());
}

std::optional<VLProjectsExport> load(const QString &path)
{
    const auto bytes = SettingsFile::read(path, readCap);
    if (!bytes)
        return std::nullopt;
    return decode(*bytes);
}

void save(const VLProjectsExport &data, const QString &path)
{
    // One save at a time in the process: two savers comparing against the same old file could
    // otherwise let the older list land last.
    static QMutex saving;
    const QMutexLocker locker(&saving);
    // With the build time made equal, the remaining fields decide the comparison. When nothing
    // could be loaded, there is nothing to compare with and the write goes ahead.
    if (auto stored = load(path)) {
        stored->built = data.built;
        if (*stored == data)
            return;
    }
    const auto bytes = encode(data);
    // Tested before any folder is made, so an export that is too large or cannot be encoded leaves
    // the disk as it was.
    if (!bytes || bytes->size() > readCap)
        return;
    // The folders have to come first, since the write needs its folder in place.
    VLHubWriter::makeFolders(VLHubWriter::folderOf(path));
    VLHubWriter::writeAtomically(path, *bytes);
}

} // namespace VLProjectsFile
