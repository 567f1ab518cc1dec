// The request handling and the path policy of the agent's server: no sockets, no state.
#include "Velmora/access/agent/AgentServer.h"

#include "Velmora/access/agent/Agent.h"
#include "Velmora/access/agent/FileEntry.h"
#include "Velmora/access/agent/LocalFiles.h"
#include "Velmora/access/agent/UnixSocket.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString deniedPath = QStringLiteral("путь вне дома или секрет");
const QString noFullDisk = QStringLiteral("нет «Полного доступа к диску»");
constexpr qint64 defaultReadMax = 268435456;
// The largest file whose Base64 still fits one line, with room for the keys and the entry.
constexpr qint64 largestReadable = (VLUnixSocket::lineLimit - 65536) / 4 * 3;

bool under(const QString &path, const QString &base)
{
    return path == base || path.startsWith(base + QLatin1Char('/'));
}

bool inside(const QString &p, const QString &home, const QString &realHome)
{
    if (p == QLatin1String("/"))
        return false;
    if (under(p, home) || under(p, realHome))
        return true;
    return p.startsWith(QLatin1String("/Volumes/")) && !p.startsWith(QLatin1String("/Volumes/Macintosh HD"));
}

bool forbiddenFor(const QString &p, const QString &home, const QString &realHome)
{
    for (const QString &entry : VLAgentServer::forbidden()) {
        for (const QString &base : { home, realHome }) {
            if (under(p, base + QLatin1Char('/') + entry))
                return true;
        }
    }
    return false;
}

// true when a forbidden place lies strictly below the path: copying, moving or trashing such a
// folder would carry the secrets along.
bool holdsForbidden(const QString &path, const QString &home, const QString &realHome)
{
    const QString below = path == QLatin1String("/") ? path : path + QLatin1Char('/');
    for (const QString &entry : VLAgentServer::forbidden()) {
        for (const QString &base : { home, realHome }) {
            if (QString(base + QLatin1Char('/') + entry).startsWith(below))
                return true;
        }
    }
    return false;
}

// A real place, as read back from an opened descriptor, that the policy accepts.
bool realAllowed(const QString &real, const QString &home)
{
    const QString realHome = VLAgentServer::realPath(home);
    return inside(real, home, realHome) && !forbiddenFor(real, home, realHome);
}

// The same for what is copied, moved or trashed with everything below it: not even a folder that
// holds a forbidden place.
bool realAllowedWhole(const QString &real, const QString &home)
{
    const QString realHome = VLAgentServer::realPath(home);
    return inside(real, home, realHome) && !forbiddenFor(real, home, realHome) && !holdsForbidden(real, home, realHome);
}

// A whole number within the range a double holds exactly; the range is checked before anything
// is converted.
std::optional<qint64> integer(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::fabs(number) > 9.0e15 || std::trunc(number) != number)
        return std::nullopt;
    return qint64(number);
}

QJsonArray entriesJson(const QList<VLFileEntry> &entries)
{
    QJsonArray array;
    for (const VLFileEntry &entry : entries)
        array.append(entry.json());
    return array;
}

QJsonObject success(QJsonObject reply = {})
{
    reply.insert(QStringLiteral("ok"), true);
    return reply;
}

QJsonObject entryOrEmpty(const QString &path, const VLPathFilter &guard)
{
    try {
        const std::optional<VLFileEntry> entry = VLLocalFiles::entry(path, guard);
        return entry ? entry->json() : QJsonObject();
    } catch (const VLFilesError &) {
        return {};
    }
}

QJsonObject tooLarge(qint64 max)
{
    return VLAgentServer::fail(
        QStringLiteral("файл больше ") + QString::number(max) + QStringLiteral(" байт"), QStringLiteral("error"));
}

// Standard Base64 of `size` bytes at `in`, written at `out`; `size` is a multiple of 3 except at
// the very end.
char *base64(const unsigned char *in, qsizetype size, char *out)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    qsizetype i = 0;
    for (; i + 3 <= size; i += 3) {
        const quint32 triple = quint32(in[i]) << 16 | quint32(in[i + 1]) << 8 | quint32(in[i + 2]);
        *out++ = alphabet[triple >> 18];
        *out++ = alphabet[(triple >> 12) & 63];
        *out++ = alphabet[(triple >> 6) & 63];
        *out++ = alphabet[triple & 63];
    }
    if (i < size) {
        const quint32 triple = quint32(in[i]) << 16 | (i + 1 < size ? quint32(in[i + 1]) << 8 : 0);
        *out++ = alphabet[triple >> 18];
        *out++ = alphabet[(triple >> 12) & 63];
        *out++ = i + 1 < size ? alphabet[(triple >> 6) & 63] : '=';
        *out++ = '=';
    }
    return out;
}

// Reads the file through the one descriptor the guard checked, and encodes its contents straight
// into the reply's line: apart from that line, only one chunk of the file is in memory at a time.
// On success `line` holds the whole reply with its line feed and the result is {"ok": true}.
QJsonObject readFile(const QString &path, qint64 max, const QString &home, const VLPathFilter &guard, QByteArray &line)
{
    const std::optional<VLLocalFiles::Item> item = VLLocalFiles::open(path, guard);
    if (!item)
        return VLAgentServer::fail(QStringLiteral("нет файла ") + path, QStringLiteral("error"));
    const VLFileEntry &entry = item->entry();
    if (entry.isDir)
        return VLAgentServer::fail(QStringLiteral("это папка: ") + path, QStringLiteral("error"));
    if (entry.size > max)
        return tooLarge(max);
    const VLDescriptor file = item->openForReading();
    if (!file.isOpen()) {
        if (VLAgentServer::fullDiskAccess(home))
            return VLAgentServer::fail(QStringLiteral("не читается ") + path, QStringLiteral("error"));
        return VLAgentServer::fail(noFullDisk, QStringLiteral("nofda"));
    }
    struct stat info {
    };
    if (::fstat(file.get(), &info) != 0)
        return VLAgentServer::fail(QStringLiteral("не читается ") + path, QStringLiteral("error"));
    if (qint64(info.st_size) > max)
        return tooLarge(max);

    const QByteArray head = "{\"data\":\"";
    const QByteArray tail
        = "\",\"entry\":" + QJsonDocument(entry.json()).toJson(QJsonDocument::Compact) + ",\"ok\":true}\n";
    constexpr qsizetype chunkSize = 3 << 20; // a multiple of 3: no padding between chunks
    auto encodedSize = [](qint64 bytes) { return (bytes + 2) / 3 * 4; };
    line.clear();
    line.reserve(head.size() + encodedSize(qint64(info.st_size)) + tail.size());
    line.append(head);
    // Every chunk but the last is filled whole, so every chunk's size is a multiple of 3.
    QByteArray chunk(qMin<qint64>(chunkSize, (qint64(info.st_size) + 3) / 3 * 3), Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        qsizetype filled = 0;
        while (filled < chunk.size()) {
            const ssize_t n = ::read(file.get(), chunk.data() + filled, size_t(chunk.size() - filled));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                line.clear();
                return VLAgentServer::fail(QStringLiteral("не читается ") + path, QStringLiteral("error"));
            }
            if (n == 0)
                break;
            filled += n;
        }
        total += filled;
        if (total > max) {
            line.clear();
            return tooLarge(max);
        }
        const qsizetype at = line.size();
        line.resize(at + encodedSize(filled));
        base64(reinterpret_cast<const unsigned char *>(chunk.constData()), filled, line.data() + at);
        if (filled < chunk.size())
            break;
        if (chunk.size() < chunkSize)
            chunk.resize(chunkSize); // the file grew past its size
    }
    line.append(tail);
    return success();
}

} // namespace

const QStringList &VLAgentServer::forbidden()
{
    static const QStringList list {
        QStringLiteral(".ssh"),
        QStringLiteral(".gnupg"),
        QStringLiteral(".config/restic"),
        QStringLiteral("Library/Keychains"),
        QStringLiteral("Library/Application Support/com.apple.TCC"),
        QStringLiteral("Library/Application Support/Velmora/agent"),
        QStringLiteral("Library/Cookies"),
        QStringLiteral(".aws"),
        QStringLiteral(".config/gh"),
    };
    return list;
}

bool VLAgentServer::fullDiskAccess(const QString &home)
{
    return VLAgent::fullDiskAccess(home);
}

QJsonObject VLAgentServer::fail(const QString &message, const QString &code)
{
    return QJsonObject {
        { QStringLiteral("ok"), false },
        { QStringLiteral("error"), message },
        { QStringLiteral("code"), code },
    };
}

QString VLAgentServer::realPath(const QString &path)
{
    // Walks down from the start one component at a time, each opened through the folder before
    // it, so the work grows with the path's length only. The last component that opens is the
    // nearest existing ancestor, with every link on the way resolved by the kernel as realpath
    // does; when not even the first one opens, the path stays as it is.
    const bool absolute = path.startsWith(QLatin1Char('/'));
    const QList<QStringView> parts = QStringView(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    VLDescriptor folder(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    qsizetype opened = 0;
    while (folder.isOpen() && opened < parts.size()) {
        VLDescriptor next(
            ::openat(folder.get(), QFile::encodeName(parts.at(opened).toString()).constData(), O_PATH | O_CLOEXEC));
        if (!next.isOpen())
            break;
        folder = std::move(next);
        ++opened;
    }
    QString result = opened > 0 ? folder.realPath() : QString();
    if (result.isEmpty())
        return path;
    if (result == QLatin1String("/"))
        result.clear();
    for (qsizetype i = opened; i < parts.size(); ++i)
        result += QLatin1Char('/') + parts.at(i);
    return result.isEmpty() ? QStringLiteral("/") : result;
}

std::optional<QString> VLAgentServer::allowed(const std::optional<QString> &path, const QString &home)
{
    if (!path || !path->startsWith(QLatin1Char('/')))
        return std::nullopt;
    // No longer path names anything the system can open.
    if (path->size() >= PATH_MAX || QFile::encodeName(*path).size() >= PATH_MAX)
        return std::nullopt;
    const QString s = QDir::cleanPath(*path);
    const QString r = realPath(s);
    const QString h = realPath(home);
    if (!inside(s, home, h) || !inside(r, home, h))
        return std::nullopt;
    if (forbiddenFor(s, home, h) || forbiddenFor(r, home, h))
        return std::nullopt;
    return s;
}

QJsonObject VLAgentServer::handle(const QJsonObject &request, const QString &key, const QString &home)
{
    QByteArray line;
    const QJsonObject reply = answer(request, key, home, line);
    if (line.isEmpty())
        return reply;
    return QJsonDocument::fromJson(line).object();
}

QJsonObject VLAgentServer::answer(const QJsonObject &request, const QString &key, const QString &home, QByteArray &line)
{
    line.clear();
    const QJsonValue given = request.value(QStringLiteral("key"));
    if (!given.isString() || given.toString() != key)
        return fail(QStringLiteral("неверный ключ среды"), QStringLiteral("denied"));
    const QJsonValue opValue = request.value(QStringLiteral("op"));
    const QString op = opValue.isString() ? opValue.toString() : QString();
    if (op == QLatin1String("ping")) {
        return success({
            { QStringLiteral("version"), 1 },
            { QStringLiteral("pid"), qint64(::getpid()) },
            { QStringLiteral("fullDisk"), fullDiskAccess(home) },
            { QStringLiteral("home"), home },
        });
    }
    if (!fullDiskAccess(home))
        return fail(noFullDisk, QStringLiteral("nofda"));

    auto pathOf = [&](const char *name) -> std::optional<QString> {
        const QJsonValue value = request.value(QLatin1String(name));
        return allowed(value.isString() ? std::optional<QString>(value.toString()) : std::nullopt, home);
    };
    const QJsonObject refused = fail(deniedPath, QStringLiteral("denied"));
    // Guards see where an opened item really is; what is carried away whole may not even hold a
    // forbidden place.
    const VLPathFilter guard = [home](const QString &real) { return realAllowed(real, home); };
    const VLPathFilter wholeGuard = [home](const QString &real) { return realAllowedWhole(real, home); };
    static const QStringList known { "list", "walk", "stat", "newest", "read", "write", "mkdir", "copy", "move",
        "trash" };
    if (!known.contains(op))
        return fail(QStringLiteral("неизвестная операция «") + op + QStringLiteral("»"), QStringLiteral("badop"));

    try {
        const QString realHome = realPath(home);
        if (op == QLatin1String("copy") || op == QLatin1String("move")) {
            const std::optional<QString> from = pathOf("from");
            if (!from)
                return refused;
            const std::optional<QString> to = pathOf("to");
            if (!to || holdsForbidden(*from, home, realHome))
                return refused;
            if (!VLLocalFiles::entry(*from, guard))
                return fail(QStringLiteral("нет ") + *from, QStringLiteral("error"));
            if (op == QLatin1String("copy"))
                VLLocalFiles::copy(*from, *to, wholeGuard);
            else
                VLLocalFiles::move(*from, *to, wholeGuard);
            return success({ { QStringLiteral("entry"), entryOrEmpty(*to, guard) } });
        }

        const std::optional<QString> path = pathOf("path");
        if (!path)
            return refused;
        if (op == QLatin1String("list"))
            return success({ { QStringLiteral("entries"), entriesJson(VLLocalFiles::list(*path, guard)) } });
        if (op == QLatin1String("walk")) {
            const int depth = int(qBound<qint64>(
                0, integer(request.value(QStringLiteral("depth"))).value_or(0), qint64(VLFiles::maxWalkDepth)));
            // A list with anything but texts in it counts as no list.
            QSet<QString> skip;
            const QJsonValue skipValue = request.value(QStringLiteral("skip"));
            const QJsonArray names = skipValue.toArray();
            const bool given = skipValue.isArray()
                && std::all_of(names.begin(), names.end(), [](const QJsonValue &name) { return name.isString(); });
            if (given) {
                for (const QJsonValue &name : names)
                    skip.insert(name.toString());
            } else {
                skip = VLFiles::defaultSkip();
            }
            return success(
                { { QStringLiteral("entries"), entriesJson(VLLocalFiles::walk(*path, depth, skip, guard)) } });
        }
        if (op == QLatin1String("stat")) {
            const std::optional<VLFileEntry> entry = VLLocalFiles::entry(*path, guard);
            if (!entry)
                return success({ { QStringLiteral("exists"), false } });
            return success({ { QStringLiteral("exists"), true }, { QStringLiteral("entry"), entry->json() } });
        }
        if (op == QLatin1String("newest")) {
            const int depth = int(qBound<qint64>(
                0, integer(request.value(QStringLiteral("depth"))).value_or(1), qint64(VLFiles::maxNewestDepth)));
            const std::optional<double> time = VLLocalFiles::newest(*path, depth, guard);
            if (!time)
                return fail(QStringLiteral("нет папки ") + *path, QStringLiteral("error"));
            return success({ { QStringLiteral("mtime"), *time } });
        }
        if (op == QLatin1String("read")) {
            // A negative limit stays as given: every file is larger, and the reply says so.
            const qint64 max
                = qMin<qint64>(integer(request.value(QStringLiteral("max"))).value_or(defaultReadMax), largestReadable);
            return readFile(*path, max, home, guard, line);
        }
        if (op == QLatin1String("write")) {
            const QJsonValue text = request.value(QStringLiteral("data"));
            const QByteArray::FromBase64Result data
                = QByteArray::fromBase64Encoding(text.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!text.isString() || !data)
                return fail(QStringLiteral("нет данных"), QStringLiteral("error"));
            VLLocalFiles::write(*data, *path, guard);
            return success({ { QStringLiteral("entry"), entryOrEmpty(*path, guard) } });
        }
        if (op == QLatin1String("mkdir")) {
            VLLocalFiles::makeFolder(*path, guard);
            return success();
        }
        // trash
        if (holdsForbidden(*path, home, realHome))
            return refused;
        if (!VLLocalFiles::entry(*path, guard))
            return fail(QStringLiteral("нет ") + *path, QStringLiteral("error"));
        VLLocalFiles::trash(*path, wholeGuard);
        return success();
    } catch (const VLFilesError &error) {
        line.clear();
        if (error.kind() == VLFilesError::Kind::denied)
            return fail(error.text(), QStringLiteral("denied"));
        if (error.kind() == VLFilesError::Kind::io && error.text().startsWith(QStringLiteral("нет доступа"))
            && !fullDiskAccess(home))
            return fail(noFullDisk, QStringLiteral("nofda"));
        return fail(error.errorDescription(), QStringLiteral("error"));
    } catch (const VLSystemFileError &error) {
        line.clear();
        if ((error.code() == EACCES || error.code() == EPERM) && !fullDiskAccess(home))
            return fail(noFullDisk, QStringLiteral("nofda"));
        return fail(error.description(), QStringLiteral("error"));
    }
}
