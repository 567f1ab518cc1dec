/*
 * Turns values into the hub's JSON text and puts bytes in place at a path. The JSON side walks the
 * value recursively and gives up at the first part it cannot express. The file side runs in a
 * fixed order: the AtomicFile constructor makes the temporary file, write fills it, and commit
 * syncs, closes and renames it. The first error is kept in the object and blocks the steps after
 * it, so a caller may check commit alone. AtomicFile creates no folders; a missing one has to be
 * made with makeFolders beforehand.
 */
#include "Velmora/core/hub/HubWriter.h"

#include "platform/Leftovers.h"

#include <QCborArray>
#include <QCborMap>
#include <QFile>
#include <QList>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VLHubWriter {

namespace {

// Works on UTF-8 bytes. Each byte of a multi-byte character is 0x80 or above, so none can be
// mistaken for a quote, a backslash or a control character, and such text passes unescaped.
void appendString(QByteArray &out, const QString &text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned char>(c));
                out += buffer;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

bool appendReal(QByteArray &out, double number)
{
    if (!std::isfinite(number))
        return false;
    std::array<char, 64> buffer {};
    // Without a format or precision, to_chars gives the shortest text that reads back as the same
    // double, whatever the locale. 0.1 gives "0.1", and 1e30 gives "1e+30", whose exponent already
    // marks it as a real.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
    QByteArray text(buffer.data(), int(result.ptr - buffer.data()));
    // A real stays a real when read back: 3.0 is written "3.0", never "3".
    if (!text.contains('.') && !text.contains('e') && !text.contains('E'))
        text += ".0";
    out += text;
    return true;
}

// Writes the value where the output stands; the caller has already indented its first line. On
// false, out is left with a partial text that must be thrown away, as prettyJSON does.
bool append(QByteArray &out, const QCborValue &value, int depth)
{
    // Elements sit one level deeper than their brackets: at depth 1 they get four spaces and the
    // closing bracket gets two.
    const QByteArray indent(2 * (depth + 1), ' ');
    const QByteArray closing(2 * depth, ' ');
    switch (value.type()) {
    case QCborValue::Null:
    case QCborValue::Undefined:
        out += "null";
        return true;
    case QCborValue::True:
        out += "true";
        return true;
    case QCborValue::False:
        out += "false";
        return true;
    case QCborValue::Integer:
        out += QByteArray::number(value.toInteger());
        return true;
    case QCborValue::Double:
        return appendReal(out, value.toDouble());
    case QCborValue::String:
        appendString(out, value.toString());
        return true;
    case QCborValue::Array: {
        const QCborArray array = value.toArray();
        if (array.isEmpty()) {
            out += "[]";
            return true;
        }
        out += "[\n";
        for (qsizetype i = 0; i < array.size(); ++i) {
            out += indent;
            if (!append(out, array.at(i), depth + 1))
                return false;
            out += i + 1 < array.size() ? ",\n" : "\n";
        }
        out += closing + ']';
        return true;
    }
    case QCborValue::Map: {
        const QCborMap map = value.toMap();
        if (map.isEmpty()) {
            out += "{}";
            return true;
        }
        // The entries are gathered first so that they can be sorted before output. The comparison
        // goes through toUcs4 because QString's own order compares UTF-16 units, which would put
        // U+1F600 (first unit D83D) before U+FF01.
        QList<std::pair<QString, QCborValue>> entries;
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (!it.key().isString())
                return false; // JSON keys are texts
            entries.append({ it.key().toString(), it.value() });
        }
        // Code-point order, the same in every process that writes the hub.
        std::sort(entries.begin(), entries.end(),
            [](const auto &a, const auto &b) { return QStringView(a.first).toUcs4() < QStringView(b.first).toUcs4(); });
        out += "{\n";
        for (qsizetype i = 0; i < entries.size(); ++i) {
            out += indent;
            appendString(out, entries.at(i).first);
            out += " : ";
            if (!append(out, entries.at(i).second, depth + 1))
                return false;
            out += i + 1 < entries.size() ? ",\n" : "\n";
        }
        out += closing + '}';
        return true;
    }
    default:
        return false; // bytes, tags, dates and the like have no JSON form
    }
}

QString systemError(const QString &what, const QString &path)
{
    return what + QStringLiteral(" ") + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

std::optional<QByteArray> prettyJSON(const QCborValue &value)
{
    QByteArray out;
    if (!append(out, value, 0))
        return std::nullopt;
    return out;
}

std::optional<QByteArray> prettyJSON(const QJsonValue &value)
{
    return prettyJSON(QCborValue::fromJsonValue(value));
}

// "/a/b" gives "/a", "/a" gives "/" and "a" gives ".". Both "/" and "." give themselves, which is
// where the climb in makeFolders ends.
QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}

// Climbs until it meets an existing folder, then creates the missing ones on the way back down. If
// only "/a" exists, "/a/b/c" first makes "/a/b" and then itself. Folders already made stay when a
// later one fails.
std::optional<QString> makeFolders(const QString &folder)
{
    if (folder.isEmpty())
        return QStringLiteral("no folder given");
    const QByteArray native = QFile::encodeName(folder);
    struct stat info {
    };
    if (::stat(native.constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return std::nullopt;
        // stat succeeded, so errno holds no error of its own; it is set for systemError to
        // describe.
        errno = ENOTDIR;
        return systemError(QStringLiteral("cannot create folder"), folder);
    }
    // Only a folder that does not exist is to be created. Other errors, such as a denied search of
    // a parent, are reported at once.
    if (errno != ENOENT)
        return systemError(QStringLiteral("cannot reach folder"), folder);
    const QString parent = folderOf(folder);
    if (parent != folder) {
        if (auto error = makeFolders(parent))
            return error;
    }
    if (::mkdir(native.constData(), 0700) != 0) {
        if (errno == EEXIST && ::stat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode))
            return std::nullopt; // another process made it just now
        return systemError(QStringLiteral("cannot create folder"), folder);
    }
    // The umask may have narrowed the mode further; a folder of ours is exactly 0700.
    ::chmod(native.constData(), 0700);
    return std::nullopt;
}

// A failure here is stored instead of thrown: the object stays usable, write then does nothing and
// commit returns the error.
AtomicFile::AtomicFile(QString path)
    : m_path(std::move(path))
{
    const qsizetype slash = m_path.lastIndexOf(QLatin1Char('/'));
    const QString name = slash < 0 ? m_path : m_path.mid(slash + 1);
    if (name.isEmpty()) {
        m_error = QStringLiteral("no file name in ") + m_path;
        return;
    }
    // Temporaries of this target that a killed writer left behind (".name.XXXXXX").
    Leftovers::sweep(folderOf(m_path), QStringLiteral(".") + name + QStringLiteral("."));
    // The temporary lies in the target's own folder because a rename replaces a file atomically
    // only within one file system. mkstemp fills in the X's inside m_temporary, so from then on it
    // holds the real name.
    m_temporary = QFile::encodeName(folderOf(m_path) + QStringLiteral("/.") + name + QStringLiteral(".XXXXXX"));
    // mkstemp creates the file with mode 0600 before anything is written to it.
    m_fd = ::mkstemp(m_temporary.data());
    if (m_fd < 0) {
        m_error = systemError(QStringLiteral("cannot create a temporary file for"), m_path);
        return;
    }
    // Tells the destructor that a file of this name really exists; a failed mkstemp leaves nothing
    // to remove.
    m_created = true;
    ::fchmod(m_fd, 0600);
}

// Covers each way of ending early: before commit it closes and removes, after a failed commit it
// only removes, after a successful one it does nothing.
AtomicFile::~AtomicFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_created && !m_committed)
        ::unlink(m_temporary.constData());
}

bool AtomicFile::write(const char *bytes, qsizetype size)
{
    // The system may take fewer bytes than offered: if 4 of 10 are written, the next round offers
    // the other 6. An interrupted call is repeated and is no error.
    while (!m_error && size > 0) {
        const ssize_t written = ::write(m_fd, bytes, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            m_error = systemError(QStringLiteral("cannot write"), m_path);
            break;
        }
        bytes += written;
        size -= written;
    }
    return !m_error;
}

// To be called once, after the last write, since the descriptor is closed here. The data is synced
// before the rename so that a crash cannot leave the target's name on contents that never reached
// the disk.
std::optional<QString> AtomicFile::commit()
{
    if (m_error)
        return m_error;
    const bool synced = ::fsync(m_fd) == 0;
    const bool closed = ::close(m_fd) == 0;
    // Cleared whatever close returned: closing the same number again in the destructor could hit a
    // descriptor opened elsewhere in the meantime.
    m_fd = -1;
    if (!synced || !closed) {
        m_error = systemError(QStringLiteral("cannot write"), m_path);
        return m_error;
    }
    if (::rename(m_temporary.constData(), QFile::encodeName(m_path).constData()) != 0) {
        m_error = systemError(QStringLiteral("cannot replace"), m_path);
        return m_error;
    }
    // The rename has used up the temporary name, so the destructor must no longer unlink it.
    m_committed = true;
    return std::nullopt;
}

std::optional<QString> writeAtomically(const QString &path, const QByteArray &data)
{
    AtomicFile file(path);
    // The result can be ignored because commit returns an error stored by write.
    file.write(data.constData(), data.size());
    return file.commit();
}

bool makeOwnerOnly(const QString &path)
{
    return ::chmod(QFile::encodeName(path).constData(), 0600) == 0;
}

} // namespace VLHubWriter
