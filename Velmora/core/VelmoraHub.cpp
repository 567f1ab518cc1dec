/*
 * Names the hub's files and moves JSON between them and the suite's records. The root is kept by
 * VLMenuBar, the projects folder here behind a mutex. Writes pass from the typed saves through
 * saveJSON to the byte-level save, which throws Error; the typed saves swallow it, and the typed
 * reads answer unusable files with defaults or an empty list.
 */
#include "Velmora/core/VelmoraHub.h"

#include "Velmora/core/OneIcon.h"
#include "Velmora/core/hub/HubWriter.h"
#include "Velmora/core/hub/MenuBarHub.h"
#include "platform/Notifications.h"

#include <QJsonArray>
#include <QMutex>

#include <optional>

namespace VLHub {

namespace {

// Held for each use of storedProjects(). Without it, a path set between the emptiness test and the
// assignment in projects() would be overwritten by the default.
QMutex projectsLock;
std::optional<QString> &storedProjects()
{
    static std::optional<QString> value;
    return value;
}

} // namespace

QString home()
{
    return VLMenuBar::home();
}

QString root()
{
    return VLMenuBar::root();
}

void setRoot(const QString &root)
{
    VLMenuBar::setRoot(root);
}

QString projects()
{
    QMutexLocker locker(&projectsLock);
    if (!storedProjects())
        storedProjects() = home() + QStringLiteral("/Projects");
    // The returned copy is made before the locker releases the mutex.
    return *storedProjects();
}

void setProjects(const QString &projects)
{
    QMutexLocker locker(&projectsLock);
    storedProjects() = projects;
}

void resetForTesting()
{
    VLMenuBar::resetRootForTesting();
    QMutexLocker locker(&projectsLock);
    storedProjects().reset();
}

QString settingsFile()
{
    return VLMenuBar::velmoraSettingsFile(root());
}

QString statusFile()
{
    return root() + QStringLiteral("/status.json");
}

QString sourcesFile()
{
    return root() + QStringLiteral("/sources.json");
}

QString recordsFile()
{
    return root() + QStringLiteral("/records.jsonl");
}

QString hiddenIconsFile()
{
    return VLMenuBar::hiddenFile(root());
}

QString noticeName()
{
    return VLMenuBar::settingsNotice();
}

void save(const QByteArray &data, const QString &path)
{
    // Both writer calls return an error text on failure and nothing on success, so a filled result
    // is what throws. The folder must exist before the file is written.
    if (const auto error = VLHubWriter::makeFolders(VLHubWriter::folderOf(path)))
        throw Error(error->toStdString());
    if (const auto error = VLHubWriter::writeAtomically(path, data))
        throw Error(error->toStdString());
    // Comes last because the mode belongs to the file that has just been put at this path.
    VLHubWriter::makeOwnerOnly(path);
}

void saveJSON(const QJsonValue &value, const QString &path)
{
    // Going through CBOR gives both overloads one encoder.
    saveJSON(QCborValue::fromJsonValue(value), path);
}

void saveJSON(const QCborValue &value, const QString &path)
{
    const auto bytes = VLHubWriter::prettyJSON(value);
    if (!bytes)
        throw Error("the value holds something JSON cannot carry");
    save(*bytes, path);
}

VLVelmoraSettings settings()
{
    return VLMenuBar::readJSON<VLVelmoraSettings>(settingsFile()).value_or(VLVelmoraSettings {});
}

// The two writes are caught separately, so a failed first one does not prevent the second.
void save(const VLVelmoraSettings &settings)
{
    try {
        saveJSON(settings.toJson(), settingsFile());
    } catch (const Error &) {
        // Dropped: the other apps are told all the same and read what is there.
    }
    // Computed from the settings passed in, not read back, so the list follows them even when the
    // write above failed.
    const QStringList hidden
        = VLOneIcon::hiddenBundles(settings, std::nullopt, std::nullopt, VLOneIcon::hostInstalled());
    try {
        saveJSON(QJsonArray::fromStringList(hidden), hiddenIconsFile());
    } catch (const Error &) { }
    // Posted after both writes, so a listener that reads at once finds their results.
    Notifications::shared().post(noticeName());
}

QList<VLModuleStatus> status()
{
    const auto value = VLMenuBar::readJSON(statusFile());
    // A file that cannot be read and one whose top level is not an array look the same to the
    // caller: no status.
    if (!value || !value->isArray())
        return {};
    QList<VLModuleStatus> list;
    for (const QJsonValue &element : value->toArray()) {
        const auto entry = VLModuleStatus::fromJson(element);
        if (!entry)
            return {}; // one bad entry spoils the list, as a failed decoding does
        list.append(*entry);
    }
    return list;
}

void save(const QList<VLModuleStatus> &status)
{
    // An empty list is still written, as an empty array, and replaces the earlier status.
    QJsonArray array;
    for (const VLModuleStatus &entry : status)
        array.append(entry.toJson());
    try {
        saveJSON(array, statusFile());
    } catch (const Error &) { }
}

} // namespace VLHub
