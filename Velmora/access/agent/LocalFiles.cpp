#include "Velmora/access/agent/LocalFiles.h"

#include "platform/WriteAll.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// Closes a descriptor when it goes out of scope.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    { }
    Descriptor(Descriptor &&other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    { }
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() { reset(); }

    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

[[noreturn]] void fail(const QString &path)
{
    throw VLSystemFileError(errno, path);
}

// The path without trailing slashes (except for "/" itself).
QString trimmed(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString lastComponent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString join(const QString &folder, const QString &name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

// Where an open descriptor really is, as the kernel resolved it.
QString realPathOf(int fd)
{
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    QByteArray buffer(4096, Qt::Uninitialized);
    const ssize_t n = ::readlink(link.constData(), buffer.data(), size_t(buffer.size()));
    if (n <= 0 || n >= buffer.size())
        return {};
    buffer.truncate(n);
    return QFile::decodeName(buffer);
}

void check(const VLPathFilter &guard, const QString &realPath)
{
    if (guard && (realPath.isEmpty() || !guard(realPath)))
        throw VLFilesError::denied(VLLocalFiles::refusal());
}

// The folder that holds `path`, opened, its real place checked together with the item's name.
// With `create`, missing folders are made one by one below the nearest existing one, each made
// and entered through its parent's descriptor, so no link swapped in meanwhile is followed.
Descriptor openParent(const QString &path, bool create, const VLPathFilter &guard)
{
    const QString item = trimmed(path);
    const QString parent = parentOf(item);
    const QString name = lastComponent(item);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        throw VLSystemFileError(EINVAL, path);

    QString existing = parent;
    QStringList missing;
    Descriptor folder(::open(encoded(existing).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    while (folder.get() < 0 && create && errno == ENOENT && existing != QLatin1String("/")
        && existing != QLatin1String(".")) {
        missing.prepend(lastComponent(existing));
        existing = parentOf(existing);
        folder.reset(::open(encoded(existing).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (folder.get() < 0)
        fail(parent);

    QString real = realPathOf(folder.get());
    QString planned = real;
    for (const QString &part : missing)
        planned = join(planned, part);
    check(guard, join(planned, name));

    for (const QString &part : missing) {
        const QByteArray bytes = encoded(part);
        if (::mkdirat(folder.get(), bytes.constData(), 0777) != 0 && errno != EEXIST)
            fail(join(real, part));
        Descriptor next(::openat(folder.get(), bytes.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0)
            fail(join(real, part));
        folder = std::move(next);
        real = realPathOf(folder.get());
    }
    check(guard, join(real, name));
    return folder;
}

// The names in an open folder, "." and ".." left out; the folder's own descriptor stays open.
QList<QByteArray> childNames(int folder, const QString &shown)
{
    const int own = ::dup(folder);
    DIR *stream = own < 0 ? nullptr : ::fdopendir(own);
    if (!stream) {
        const int error = errno;
        if (own >= 0)
            ::close(own);
        errno = error;
        fail(shown);
    }
    QList<QByteArray> names;
    while (dirent *child = ::readdir(stream)) {
        const QByteArray name(child->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(stream);
    return names;
}

// The whole of one item, copied below `to` (a folder descriptor) under `name`: folders with their
// contents, links as links, files with their rights.
void copyItem(int fromFolder, const QByteArray &fromName, int toFolder, const QByteArray &toName, const QString &shown)
{
    struct stat info {
    };
    if (::fstatat(fromFolder, fromName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        fail(shown);
    const mode_t rights = info.st_mode & 07777;

    if (S_ISLNK(info.st_mode)) {
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlinkat(fromFolder, fromName.constData(), target.data(), size_t(target.size() - 1));
        if (n < 0)
            fail(shown);
        target.truncate(n);
        if (::symlinkat(target.constData(), toFolder, toName.constData()) != 0)
            fail(shown);
        return;
    }
    if (S_ISDIR(info.st_mode)) {
        Descriptor source(::openat(fromFolder, fromName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (source.get() < 0)
            fail(shown);
        if (::mkdirat(toFolder, toName.constData(), 0700) != 0)
            fail(shown);
        Descriptor target(::openat(toFolder, toName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (target.get() < 0)
            fail(shown);
        for (const QByteArray &childName : childNames(source.get(), shown))
            copyItem(source.get(), childName, target.get(), childName, join(shown, QFile::decodeName(childName)));
        ::fchmod(target.get(), rights);
        return;
    }
    if (!S_ISREG(info.st_mode))
        throw VLSystemFileError(ENOTSUP, shown);

    Descriptor source(::openat(fromFolder, fromName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (source.get() < 0)
        fail(shown);
    Descriptor target(
        ::openat(toFolder, toName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, rights | 0600));
    if (target.get() < 0)
        fail(shown);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(source.get(), chunk.data(), size_t(chunk.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(shown);
        if (n == 0)
            break;
        const int error = Posix::writeAll(target.get(), chunk.constData(), size_t(n));
        if (error != 0)
            throw VLSystemFileError(error > 0 ? error : EIO, shown);
    }
    ::fchmod(target.get(), rights);
}

void removeItem(int folder, const QByteArray &name, const QString &shown)
{
    struct stat info {
    };
    if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        fail(shown);
    if (S_ISDIR(info.st_mode)) {
        Descriptor inner(::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (inner.get() < 0)
            fail(shown);
        for (const QByteArray &childName : childNames(inner.get(), shown))
            removeItem(inner.get(), childName, join(shown, QFile::decodeName(childName)));
        if (::unlinkat(folder, name.constData(), AT_REMOVEDIR) != 0)
            fail(shown);
        return;
    }
    if (::unlinkat(folder, name.constData(), 0) != 0)
        fail(shown);
}

// A folder may not go into itself or anything below it: that copy never ends.
void refuseOwnSubtree(const QString &from, int toFolder, const QString &toName, const QString &text)
{
    struct stat info {
    };
    if (::stat(encoded(from).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    char *resolved = ::realpath(encoded(from).constData(), nullptr);
    if (!resolved)
        return;
    const QString realFrom = QFile::decodeName(resolved);
    ::free(resolved);
    const QString realTo = join(realPathOf(toFolder), toName);
    if (realTo == realFrom || realTo.startsWith(join(realFrom, QString())))
        throw VLFilesError::io(text);
}

} // namespace

namespace VLLocalFiles {

QString refusal()
{
    return QStringLiteral("путь вне дома или секрет");
}

std::optional<VLFileEntry> entry(const QString &path)
{
    const QByteArray name = encoded(path);
    struct stat followed {
    };
    if (::stat(name.constData(), &followed) != 0)
        return std::nullopt;
    VLFileEntry result;
    result.path = path;
    result.name = lastComponent(trimmed(path));
    result.isDir = S_ISDIR(followed.st_mode);
    struct stat own {
    };
    if (::lstat(name.constData(), &own) == 0) {
        result.size = qint64(own.st_size);
        result.mtime = double(own.st_mtim.tv_sec) + double(own.st_mtim.tv_nsec) / 1e9;
    }
    return result;
}

QList<VLFileEntry> list(const QString &path)
{
    DIR *stream = ::opendir(encoded(path).constData());
    if (!stream) {
        const std::optional<VLFileEntry> self = entry(path);
        if (!self)
            throw VLFilesError::io(QStringLiteral("нет папки ") + path);
        if (self->isDir)
            throw VLFilesError::io(QStringLiteral("нет доступа к ") + path);
        throw VLFilesError::io(QStringLiteral("не папка: ") + path);
    }
    struct Named {
        QList<uint> key;
        QString name;
    };
    QList<Named> names;
    while (dirent *child = ::readdir(stream)) {
        const QByteArray bytes(child->d_name);
        if (bytes == "." || bytes == "..")
            continue;
        const QString name = QFile::decodeName(bytes);
        names.append({ name.normalized(QString::NormalizationForm_C).toUcs4(), name });
    }
    ::closedir(stream);
    std::sort(names.begin(), names.end(), [](const Named &a, const Named &b) { return a.key < b.key; });

    QList<VLFileEntry> entries;
    entries.reserve(names.size());
    for (const Named &named : names) {
        if (std::optional<VLFileEntry> child = entry(path + QLatin1Char('/') + named.name))
            entries.append(*child);
    }
    return entries;
}

namespace {

void visit(
    const QString &folder, int depth, const QSet<QString> &skip, const VLPathFilter &admit, QList<VLFileEntry> &result)
{
    QList<VLFileEntry> children;
    try {
        children = list(folder);
    } catch (const VLFilesError &) {
        return;
    }
    for (const VLFileEntry &child : std::as_const(children)) {
        if (child.name.startsWith(QLatin1Char('.')))
            continue;
        if (admit && !admit(child.path))
            continue;
        result.append(child);
        if (child.isDir && !VLFiles::bundleExts().contains(child.ext()) && depth > 0 && !skip.contains(child.name))
            visit(child.path, depth - 1, skip, admit, result);
    }
}

} // namespace

QList<VLFileEntry> walk(const QString &path, int depth, const QSet<QString> &skip, const VLPathFilter &admit)
{
    QList<VLFileEntry> result;
    visit(path, depth, skip, admit, result);
    return result;
}

std::optional<double> newest(const QString &path, int depth, const VLPathFilter &admit)
{
    const std::optional<VLFileEntry> self = entry(path);
    if (!self)
        return std::nullopt;
    double best = self->mtime;
    for (const VLFileEntry &child : walk(path, depth, {}, admit))
        best = std::max(best, child.mtime);
    return best;
}

void write(const QByteArray &data, const QString &to, const VLPathFilter &guard)
{
    const Descriptor folder = openParent(to, true, guard);
    const QByteArray name = encoded(lastComponent(trimmed(to)));
    const QByteArray temporary
        = "." + name.left(100) + ".tmp-" + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    // 0666 lets the process's umask decide, as for any new file.
    Descriptor file(
        ::openat(folder.get(), temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file.get() < 0)
        fail(to);
    int error = Posix::writeAll(file.get(), data.constData(), size_t(data.size()));
    if (error == 0 && ::fsync(file.get()) != 0)
        error = errno;
    file.reset();
    if (error == 0 && ::renameat(folder.get(), temporary.constData(), folder.get(), name.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlinkat(folder.get(), temporary.constData(), 0);
        throw VLSystemFileError(error > 0 ? error : EIO, to);
    }
}

void copy(const QString &from, const QString &to, const VLPathFilter &guard)
{
    if (entry(to))
        throw VLFilesError::io(QStringLiteral("занято: ") + to + QStringLiteral(" — копирую только на новое место"));
    const Descriptor source = openParent(from, false, guard);
    const Descriptor target = openParent(to, true, guard);
    const QString toName = lastComponent(trimmed(to));
    refuseOwnSubtree(from, target.get(), toName, QStringLiteral("папку не копирую внутрь неё самой: ") + to);
    copyItem(source.get(), encoded(lastComponent(trimmed(from))), target.get(), encoded(toName), from);
}

void move(const QString &from, const QString &to, const VLPathFilter &guard)
{
    const Descriptor source = openParent(from, false, guard);
    const Descriptor target = openParent(to, true, guard);
    const QString toName = lastComponent(trimmed(to));
    refuseOwnSubtree(from, target.get(), toName, QStringLiteral("папку не переношу внутрь неё самой: ") + to);
    const QByteArray fromBytes = encoded(lastComponent(trimmed(from)));
    const QByteArray toBytes = encoded(toName);
    if (::renameat2(source.get(), fromBytes.constData(), target.get(), toBytes.constData(), RENAME_NOREPLACE) == 0)
        return;
    if (errno == EINVAL) {
        // A file system without the no-replace rename: look first, then rename.
        struct stat info {
        };
        if (::fstatat(target.get(), toBytes.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0)
            throw VLSystemFileError(EEXIST, to);
        if (::renameat(source.get(), fromBytes.constData(), target.get(), toBytes.constData()) == 0)
            return;
    }
    if (errno != EXDEV)
        fail(from);
    // Another volume: copy, then remove the original.
    struct stat info {
    };
    if (::fstatat(target.get(), toBytes.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        throw VLSystemFileError(EEXIST, to);
    copyItem(source.get(), fromBytes, target.get(), toBytes, from);
    removeItem(source.get(), fromBytes, from);
}

void trash(const QString &path, const VLPathFilter &guard)
{
    const Descriptor folder = openParent(path, false, guard);
    struct stat info {
    };
    if (::fstatat(folder.get(), encoded(lastComponent(trimmed(path))).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        fail(path);
    // The user's trash folder may not exist yet; without it the item would land in a trash at the
    // top of its volume, where the user does not look.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty() && QDir().mkpath(data))
        ::mkdir(encoded(data + QStringLiteral("/Trash")).constData(), 0700);
    errno = 0;
    if (!QFile::moveToTrash(path))
        throw VLSystemFileError(errno ? errno : EIO, path);
}

void makeFolder(const QString &path, const VLPathFilter &guard)
{
    if (trimmed(path) == QLatin1String("/")) {
        check(guard, QStringLiteral("/"));
        return;
    }
    const Descriptor folder = openParent(path, true, guard);
    const QByteArray name = encoded(lastComponent(trimmed(path)));
    if (::mkdirat(folder.get(), name.constData(), 0777) == 0)
        return;
    const int error = errno;
    struct stat info {
    };
    if (error == EEXIST && ::fstatat(folder.get(), name.constData(), &info, 0) == 0 && S_ISDIR(info.st_mode))
        return;
    throw VLSystemFileError(error, path);
}

QString sha1(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

} // namespace VLLocalFiles
