// The request handling and the path policy of the agent's server: no sockets, no state.
#include "Velmora/access/agent/AgentServer.h"

#include "Velmora/access/agent/Agent.h"
#include "Velmora/access/agent/FileEntry.h"
#include "Velmora/access/agent/LocalFiles.h"
#include "Velmora/access/agent/UnixSocket.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <cerrno>
#include <climits>
#include <cstdlib>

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

QString systemRealPath(const QString &path)
{
    char *resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!resolved)
        return {};
    const QString result = QFile::decodeName(resolved);
    ::free(resolved);
    return result;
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

// A real place, as read back from an opened descriptor, that the policy accepts.
bool realAllowed(const QString &real, const QString &home)
{
    const QString realHome = VLAgentServer::realPath(home);
    return inside(real, home, realHome) && !forbiddenFor(real, home, realHome);
}

// true when a forbidden place lies strictly below the path: copying, moving or trashing such a
// folder would carry the secrets along.
bool holdsForbidden(const QString &path, const QString &home)
{
    const QString realHome = VLAgentServer::realPath(home);
    const QString real = VLAgentServer::realPath(path);
    for (const QString &entry : VLAgentServer::forbidden()) {
        for (const QString &base : { home, realHome }) {
            const QString place = base + QLatin1Char('/') + entry;
            if (place.startsWith(path + QLatin1Char('/')) || place.startsWith(real + QLatin1Char('/')))
                return true;
        }
    }
    return false;
}

std::optional<qint64> integer(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number != double(qint64(number)) || qAbs(number) > 9.0e15)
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

QJsonObject entryOrEmpty(const QString &path)
{
    const std::optional<VLFileEntry> entry = VLLocalFiles::entry(path);
    return entry ? entry->json() : QJsonObject();
}

// Reads the file through one descriptor: what was opened is checked where it really is, so no
// link swapped in after the policy's look leads elsewhere.
QJsonObject readFile(const QString &path, qint64 max, const QString &home)
{
    const std::optional<VLFileEntry> entry = VLLocalFiles::entry(path);
    if (!entry)
        return VLAgentServer::fail(QStringLiteral("нет файла ") + path, QStringLiteral("error"));
    if (entry->isDir)
        return VLAgentServer::fail(QStringLiteral("это папка: ") + path, QStringLiteral("error"));
    if (entry->size > max)
        return VLAgentServer::fail(
            QStringLiteral("файл больше ") + QString::number(max) + QStringLiteral(" байт"), QStringLiteral("error"));

    auto unreadable = [&] {
        if (VLAgentServer::fullDiskAccess(home))
            return VLAgentServer::fail(QStringLiteral("не читается ") + path, QStringLiteral("error"));
        return VLAgentServer::fail(noFullDisk, QStringLiteral("nofda"));
    };
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return unreadable();
    QFile file;
    const bool opened = file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    if (!opened) {
        ::close(fd);
        return unreadable();
    }
    const QString real = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + QString::number(fd));
    if (real.isEmpty() || !realAllowed(real, home))
        return VLAgentServer::fail(deniedPath, QStringLiteral("denied"));
    struct stat info {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return unreadable();
    if (qint64(info.st_size) > max)
        return VLAgentServer::fail(
            QStringLiteral("файл больше ") + QString::number(max) + QStringLiteral(" байт"), QStringLiteral("error"));
    QByteArray data = file.read(max + 1);
    if (file.error() != QFileDevice::NoError)
        return unreadable();
    if (data.size() > max)
        return VLAgentServer::fail(
            QStringLiteral("файл больше ") + QString::number(max) + QStringLiteral(" байт"), QStringLiteral("error"));
    return success({
        { QStringLiteral("data"), QString::fromLatin1(data.toBase64()) },
        { QStringLiteral("entry"), entry->json() },
    });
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
    QString c = path;
    QStringList trailing;
    while (!c.isEmpty() && c != QLatin1String("/")) {
        const QString real = systemRealPath(c);
        if (!real.isEmpty()) {
            if (trailing.isEmpty())
                return real;
            QStringList rest;
            for (auto it = trailing.crbegin(); it != trailing.crend(); ++it)
                rest << *it;
            return (real == QLatin1String("/") ? QString() : real) + QLatin1Char('/') + rest.join(QLatin1Char('/'));
        }
        const qsizetype slash = c.lastIndexOf(QLatin1Char('/'));
        trailing << c.mid(slash + 1);
        c = slash <= 0 ? (slash == 0 ? QStringLiteral("/") : QString()) : c.left(slash);
    }
    return path;
}

std::optional<QString> VLAgentServer::allowed(const std::optional<QString> &path, const QString &home)
{
    if (!path || !path->startsWith(QLatin1Char('/')))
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
    const VLPathFilter admit = [home](const QString &p) { return allowed(p, home).has_value(); };
    const VLPathFilter guard = [home](const QString &real) { return realAllowed(real, home); };
    static const QStringList known { "list", "walk", "stat", "newest", "read", "write", "mkdir", "copy", "move",
        "trash" };
    if (!known.contains(op))
        return fail(QStringLiteral("неизвестная операция «") + op + QStringLiteral("»"), QStringLiteral("badop"));

    try {
        if (op == QLatin1String("copy") || op == QLatin1String("move")) {
            const std::optional<QString> from = pathOf("from");
            if (!from)
                return refused;
            const std::optional<QString> to = pathOf("to");
            if (!to || holdsForbidden(*from, home))
                return refused;
            if (!VLLocalFiles::entry(*from))
                return fail(QStringLiteral("нет ") + *from, QStringLiteral("error"));
            if (op == QLatin1String("copy"))
                VLLocalFiles::copy(*from, *to, guard);
            else
                VLLocalFiles::move(*from, *to, guard);
            return success({ { QStringLiteral("entry"), entryOrEmpty(*to) } });
        }

        const std::optional<QString> path = pathOf("path");
        if (!path)
            return refused;
        if (op == QLatin1String("list"))
            return success({ { QStringLiteral("entries"), entriesJson(VLLocalFiles::list(*path)) } });
        if (op == QLatin1String("walk")) {
            const int depth = int(qBound<qint64>(
                0, integer(request.value(QStringLiteral("depth"))).value_or(0), qint64(VLFiles::maxWalkDepth)));
            QSet<QString> skip = VLFiles::defaultSkip();
            const QJsonValue skipValue = request.value(QStringLiteral("skip"));
            if (skipValue.isArray()) {
                skip.clear();
                for (const QJsonValue &name : skipValue.toArray()) {
                    if (name.isString())
                        skip.insert(name.toString());
                }
            }
            return success(
                { { QStringLiteral("entries"), entriesJson(VLLocalFiles::walk(*path, depth, skip, admit)) } });
        }
        if (op == QLatin1String("stat")) {
            const std::optional<VLFileEntry> entry = VLLocalFiles::entry(*path);
            if (!entry)
                return success({ { QStringLiteral("exists"), false } });
            return success({ { QStringLiteral("exists"), true }, { QStringLiteral("entry"), entry->json() } });
        }
        if (op == QLatin1String("newest")) {
            const int depth = int(qBound<qint64>(
                0, integer(request.value(QStringLiteral("depth"))).value_or(1), qint64(VLFiles::maxNewestDepth)));
            const std::optional<double> time = VLLocalFiles::newest(*path, depth, admit);
            if (!time)
                return fail(QStringLiteral("нет папки ") + *path, QStringLiteral("error"));
            return success({ { QStringLiteral("mtime"), *time } });
        }
        if (op == QLatin1String("read")) {
            const qint64 max = qBound<qint64>(
                0, integer(request.value(QStringLiteral("max"))).value_or(defaultReadMax), largestReadable);
            return readFile(*path, max, home);
        }
        if (op == QLatin1String("write")) {
            const QJsonValue text = request.value(QStringLiteral("data"));
            const QByteArray::FromBase64Result data
                = QByteArray::fromBase64Encoding(text.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!text.isString() || !data)
                return fail(QStringLiteral("нет данных"), QStringLiteral("error"));
            VLLocalFiles::write(*data, *path, guard);
            return success({ { QStringLiteral("entry"), entryOrEmpty(*path) } });
        }
        if (op == QLatin1String("mkdir")) {
            VLLocalFiles::makeFolder(*path, guard);
            return success();
        }
        // trash
        if (holdsForbidden(*path, home))
            return refused;
        if (!VLLocalFiles::entry(*path))
            return fail(QStringLiteral("нет ") + *path, QStringLiteral("error"));
        VLLocalFiles::trash(*path, guard);
        return success();
    } catch (const VLFilesError &error) {
        if (error.kind() == VLFilesError::Kind::denied)
            return fail(error.text(), QStringLiteral("denied"));
        if (error.kind() == VLFilesError::Kind::io && error.text().startsWith(QStringLiteral("нет доступа"))
            && !fullDiskAccess(home))
            return fail(noFullDisk, QStringLiteral("nofda"));
        return fail(error.errorDescription(), QStringLiteral("error"));
    } catch (const VLSystemFileError &error) {
        if ((error.code() == EACCES || error.code() == EPERM) && !fullDiskAccess(home))
            return fail(noFullDisk, QStringLiteral("nofda"));
        return fail(error.description(), QStringLiteral("error"));
    }
}
