/*
 * Converts file records to JSON and back in two forms, and builds the error texts and name sets
 * used along with them. The wire form is read leniently, with defaults for what is absent, while
 * the record form is refused whole when a key is missing or has the wrong type. Both readers pass
 * sizes through one whole-number check. The error classes prepare their UTF-8 text on
 * construction, so what() only hands out stored bytes and can stay noexcept.
 */
#include "Velmora/access/agent/FileEntry.h"

#include <QHashFunctions>

#include <cmath>
#include <cstring>

namespace {

// The whole number a JSON number stands for, when it is one that a size can hold. The range is
// checked on the double, before anything is converted.
std::optional<qint64> wholeBytes(double value)
{
    // The bound keeps the cast defined and lies just below 2^53 (about 9.007e15), up to which a
    // double holds every integer exactly. 4096.0 gives 4096; 12.5, NaN and 9.0e15 itself give
    // nothing.
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e15 || std::trunc(value) != value)
        return std::nullopt;
    return qint64(value);
}

QString lastComponent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace

QString VLFileEntry::ext() const
{
    // A leading dot marks a hidden name, not an extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Covers both no dot (-1) and a leading dot (0): ".profile" has no extension, "a.tar.GZ" has
    // "gz".
    if (dot <= 0)
        return {};
    return name.mid(dot + 1).toLower();
}

QDateTime VLFileEntry::date() const
{
    // A time no millisecond count holds is no date.
    const double milliseconds = mtime * 1000.0;
    // The limit lies just under the largest qint64, about 9.223e18, because casting a double
    // beyond it is undefined.
    if (!std::isfinite(milliseconds) || std::fabs(milliseconds) >= 9.2e18)
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(milliseconds), Qt::UTC);
}

bool VLFileEntry::isBundle() const
{
    return isDir && VLFiles::bundleExts().contains(ext());
}

QJsonObject VLFileEntry::json() const
{
    return QJsonObject {
        { QStringLiteral("path"), path },
        { QStringLiteral("name"), name },
        { QStringLiteral("dir"), isDir },
        { QStringLiteral("size"), size },
        { QStringLiteral("mtime"), mtime },
    };
}

std::optional<VLFileEntry> VLFileEntry::fromJson(const QJsonObject &object)
{
    const QJsonValue path = object.value(QStringLiteral("path"));
    if (!path.isString())
        return std::nullopt;
    VLFileEntry entry;
    entry.path = path.toString();
    const QJsonValue name = object.value(QStringLiteral("name"));
    // A missing name is taken from the path, so "/a/b.txt" gives "b.txt"; a string name is kept
    // even when it differs from the path.
    entry.name = name.isString() ? name.toString() : lastComponent(entry.path);
    entry.isDir = object.value(QStringLiteral("dir")).toBool(false);
    // Only an integral number is a size: 12.5 bytes is no size at all.
    const QJsonValue size = object.value(QStringLiteral("size"));
    if (size.isDouble())
        entry.size = wholeBytes(size.toDouble()).value_or(0);
    const QJsonValue mtime = object.value(QStringLiteral("mtime"));
    entry.mtime = mtime.isDouble() ? mtime.toDouble() : 0;
    return entry;
}

QJsonObject VLFileEntry::encoded() const
{
    // Starting from json() keeps the two forms alike except for the flag's key.
    QJsonObject object = json();
    object.remove(QStringLiteral("dir"));
    object.insert(QStringLiteral("isDir"), isDir);
    return object;
}

std::optional<VLFileEntry> VLFileEntry::decoded(const QJsonObject &object)
{
    const QJsonValue path = object.value(QStringLiteral("path"));
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue isDir = object.value(QStringLiteral("isDir"));
    const QJsonValue size = object.value(QStringLiteral("size"));
    const QJsonValue mtime = object.value(QStringLiteral("mtime"));
    if (!path.isString() || !name.isString() || !isDir.isBool() || !size.isDouble() || !mtime.isDouble())
        return std::nullopt;
    // Where fromJson() would put 0 for a size that is not whole, the record is refused here.
    const std::optional<qint64> bytes = wholeBytes(size.toDouble());
    if (!bytes)
        return std::nullopt;
    return VLFileEntry { path.toString(), name.toString(), isDir.toBool(), *bytes, mtime.toDouble() };
}

// Mixes the same fields that the defaulted == compares; a field added to the struct belongs here
// too.
size_t qHash(const VLFileEntry &entry, size_t seed)
{
    // 0.0 and -0.0 are equal, so they must hash alike.
    const double mtime = entry.mtime == 0 ? 0.0 : entry.mtime;
    return qHashMulti(seed, entry.path, entry.name, entry.isDir, entry.size, mtime);
}

// m_what is filled by errorDescription(), which reads m_kind and m_text. This works because
// members are initialised in declaration order and m_what is declared last; moving it up would
// read members not yet set.
VLFilesError::VLFilesError(Kind kind, const QString &text)
    : m_kind(kind)
    , m_text(text)
    , m_what(errorDescription().toUtf8())
{ }

QString VLFilesError::errorDescription() const
{
    switch (m_kind) {
    case Kind::denied:
        return QStringLiteral("агент отказал: ") + m_text;
    case Kind::agent:
    case Kind::io:
        return m_text;
    case Kind::needsAgent:
        return VLFiles::hint();
    case Kind::noFullDisk:
        return VLFiles::hintFullDisk();
    }
    return m_text;
}

// The message comes in the locale's encoding, hence fromLocal8Bit. m_what copies m_description, so
// it must stay declared after it.
VLSystemFileError::VLSystemFileError(int code, const QString &path)
    : m_code(code)
    , m_description(path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(code)))
    , m_what(m_description.toUtf8())
{ }

namespace VLFiles {

const QSet<QString> &bundleExts()
{
    // Lower case is required: isBundle() looks up ext(), which is lower-cased, so "Foo.APP"
    // matches "app".
    static const QSet<QString> exts {
        QStringLiteral("app"),
        QStringLiteral("xcarchive"),
        QStringLiteral("framework"),
        QStringLiteral("bundle"),
        QStringLiteral("photoslibrary"),
        QStringLiteral("xcodeproj"),
        QStringLiteral("xcworkspace"),
    };
    return exts;
}

const QSet<QString> &defaultSkip()
{
    static const QSet<QString> names {
        QStringLiteral("node_modules"),
        QStringLiteral(".git"),
        QStringLiteral("build"),
        QStringLiteral(".dart_tool"),
        QStringLiteral("DerivedData"),
        QStringLiteral("Pods"),
        QStringLiteral(".build"),
        QStringLiteral("symbols"),
    };
    return names;
}

QString hint()
{
    return QStringLiteral("нужен агент среды: Rodor Орлина → Настройки → «Доступы среды» → «Поставить агента»");
}

QString hintFullDisk()
{
    return QStringLiteral(
        "агенту среды нужен «Полный доступ к диску» (один раз): Rodor Орлина → Настройки → «Доступы среды»");
}

} // namespace VLFiles
