/*
 * Turns a list of spec cards into JSON bytes and back, and keeps them in a file. Saving goes from
 * encode() through encoder() to an atomic write; loading reads a capped number of bytes and passes
 * them through decoder() to from(). The one piece of shared state is the default path behind a
 * mutex; load() and save() take their path as an argument and do not consult it.
 */
#include "Velmora/specs/SpecsFile.h"

#include "Velmora/core/hub/HubWriter.h"
#include "platform/Home.h"
#include "platform/SettingsFile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>

namespace {

QMutex pathLock;

QString &storedPath()
{
    // Built on the first call; path() and setPath() both hold pathLock when they use the
    // reference.
    static QString stored = Home::account() + QStringLiteral("/Library/Caches/Velmora/specs.json");
    return stored;
}

} // namespace

std::optional<VLSpecsExport> VLSpecsExport::from(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    VLSpecsExport contents;
    fill(object, QStringLiteral("version"), contents.version);
    fill(object, QStringLiteral("updated"), contents.updated);
    fill(object, QStringLiteral("online"), contents.online);
    fill(object, QStringLiteral("specs"), contents.specs);
    return contents;
}

QJsonObject VLSpecsExport::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("version"), version);
    // An unset date leaves its key out instead of writing a null.
    if (updated)
        object.insert(QStringLiteral("updated"), VLSpecJson::date(*updated));
    object.insert(QStringLiteral("online"), online);
    QJsonArray cards;
    for (const VLSpec &spec : specs)
        cards.append(spec.encode());
    object.insert(QStringLiteral("specs"), cards);
    return object;
}

namespace VLSpecsFile {

QString path()
{
    const QMutexLocker locker(&pathLock);
    return storedPath();
}

void setPath(const QString &path)
{
    const QMutexLocker locker(&pathLock);
    storedPath() = path;
}

QByteArray encoder(const VLSpecsExport &contents)
{
    // The compact form already sorts the keys of every object; "/" occurs only inside texts.
    return QJsonDocument(contents.encode()).toJson(QJsonDocument::Compact).replace('/', "\\/");
}

std::optional<VLSpecsExport> decoder(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // A top-level array parses without error, so the object test is what turns it away.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return VLSpecsExport::from(document.object());
}

std::optional<VLSpecsExport> load(const QString &path)
{
    const std::optional<QByteArray> bytes = SettingsFile::read(path, VLSpecsFile::readCap);
    if (!bytes)
        return std::nullopt;
    return decoder(*bytes);
}

void save(const VLSpecsExport &contents, const QString &path)
{
    const QByteArray bytes = encoder(contents);
    // The cap is inclusive, matching the cap load() passes: exactly 75,497,472 bytes are still
    // written.
    if (bytes.size() > readCap)
        return;
    // A true result means failure here, so nothing is written.
    if (VLHubWriter::makeFolders(QFileInfo(path).path()))
        return;
    (void)VLHubWriter::writeAtomically(path, bytes);
}

} // namespace VLSpecsFile
