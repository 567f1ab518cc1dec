/*
 * Carries out file operations in this process by opening folders and acting on names relative to
 * those descriptors, so that what was checked is also what is read, written or removed. An
 * operation that changes something first goes through openParent, which opens the holding folder
 * and shows its real place to the guard; copy, move and trash then pin the item with openChild and
 * check that too. Reading calls use open or a folder descriptor, and the two recursive readers
 * share one traversal, visit, with its state in a Walk. System failures travel as exceptions built
 * from errno, while several reading calls turn them into an empty answer.
 */
#include "Velmora/access/agent/LocalFiles.h"

#include "Velmora/core/FileTime.h"
#include "platform/PrivateFolder.h"
#include "platform/WriteAll.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// Reads errno at the moment it is called, which is why childNames puts its saved value back before
// coming here.
[[noreturn]] void fail(const QString &path)
{
    throw VLSystemFileError(errno, path);
}

// The path without trailing slashes (except for "/" itself).
QString trimmed(const QString &path)
{
    // "/a/b//" becomes "/a/b", "///" becomes "/", and an empty path stays empty.
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

// Works on the text alone: "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".", the
// current folder. Callers trim first, since "/a/b/" would give "/a/b".
QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// Empty for "/" and for any path ending in a slash; openParent and open both test for that case.
QString lastComponent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

// Avoids a double slash below the root: "/" and "x" give "/x". An empty name yields the folder
// with one closing slash, the form refuseOwnSubtree uses as a prefix.
QString join(const QString &folder, const QString &name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

// An empty guard admits everything. With a guard set, an empty real path, meaning the place could
// not be told, is refused just like one the guard turns down.
void check(const VLPathFilter &guard, const QString &realPath)
{
    if (guard && (realPath.isEmpty() || !guard(realPath)))
        throw VLFilesError::denied(VLLocalFiles::refusal());
}

// The device belongs to the comparison because inode numbers are unique only within one file
// system.
bool sameItem(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The folder that holds `path`, opened, its real place checked together with the item's name.
// With `create`, missing folders are made one by one below the nearest existing one, each made
// and entered through its parent's descriptor, so no link swapped in meanwhile is followed.
VLDescriptor openParent(const QString &path, bool create, const VLPathFilter &guard)
{
    const QString item = trimmed(path);
    const QString parent = parentOf(item);
    const QString name = lastComponent(item);
    // Such a path names no entry inside its parent, so there would be nothing to create, rename or
    // unlink by name. "/" ends up here too, as its last component is empty.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        throw VLSystemFileError(EINVAL, path);

    QString existing = parent;
    QStringList missing;
    VLDescriptor folder(::open(encoded(existing).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Only a missing folder sends the search upwards; a refused permission or a file in the way
    // ends it at once. For "/a/b/c/f" with only "/a" present, it stops at "/a" with missing
    // holding b, then c, because prepending keeps the order from the top down.
    while (!folder.isOpen() && create && errno == ENOENT && existing != QLatin1String("/")
        && existing != QLatin1String(".")) {
        missing.prepend(lastComponent(existing));
        existing = parentOf(existing);
        folder.reset(::open(encoded(existing).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (!folder.isOpen())
        fail(parent);

    // The guard sees the whole future path before the first folder is made, so a refused call
    // leaves no new folders behind.
    QString real = folder.realPath();
    QString planned = real;
    for (const QString &part : missing)
        planned = join(planned, part);
    check(guard, join(planned, name));

    for (const QString &part : missing) {
        const QByteArray bytes = encoded(part);
        // A folder that someone else made in the meantime is accepted. Should the name be a link
        // instead, the open that follows fails because of O_NOFOLLOW.
        if (::mkdirat(folder.get(), bytes.constData(), 0777) != 0 && errno != EEXIST)
            fail(join(real, part));
        VLDescriptor next(::openat(folder.get(), bytes.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.isOpen())
            fail(join(real, part));
        // Each new descriptor replaces its parent's, so at most two are open here at a time
        // whatever the depth.
        folder = std::move(next);
        real = folder.realPath();
    }
    // Checked again from the folder actually reached, since the planned path was only text put
    // together before the folders existed.
    check(guard, join(real, name));
    return folder;
}

// The item itself (a link stays a link) inside an opened folder, and what it is.
struct Child {
    VLDescriptor fd; // O_PATH, not following a final link
    // Taken from the descriptor and not from the name, so it describes the very item that fd
    // holds.
    struct stat info {
    };
};

Child openChild(int folder, const QByteArray &name, const QString &shown)
{
    Child child;
    // O_PATH only pins the item: it needs no right to read it and does not wait on a FIFO. It also
    // cannot be read from, so copyItem opens the contents anew through it.
    child.fd.reset(::openat(folder, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!child.fd.isOpen() || ::fstat(child.fd.get(), &child.info) != 0)
        fail(shown);
    return child;
}

// The names in an open folder, "." and ".." left out; the folder's own descriptor stays open.
QList<QByteArray> childNames(int folder, const QString &shown)
{
    // fdopendir takes over its descriptor and closedir closes it, hence a separate one. Opening
    // "." also gives it a reading position of its own, which a duplicate would share with the
    // caller's descriptor, so every call lists from the start.
    const int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *stream = own < 0 ? nullptr : ::fdopendir(own);
    if (!stream) {
        // The close below may overwrite errno, and fail must report the first error.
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

// The names sorted by Unicode scalar values after canonical composition.
QList<QByteArray> sortedNames(int folder, const QString &shown)
{
    // The key serves the sorting only. The raw bytes are kept beside it because a composed form of
    // a name need not match the bytes on disk, and opening by it could find nothing.
    struct Named {
        QList<uint> key;
        QByteArray name;
    };
    QList<Named> named;
    for (const QByteArray &name : childNames(folder, shown))
        named.append({ QFile::decodeName(name).normalized(QString::NormalizationForm_C).toUcs4(), name });
    // Comparing whole code points differs from comparing QString units: U+FF5E comes before
    // U+1F600 here, while in UTF-16 the latter begins with 0xD83D and would come first.
    std::sort(named.begin(), named.end(), [](const Named &a, const Named &b) { return a.key < b.key; });
    QList<QByteArray> names;
    names.reserve(named.size());
    for (const Named &item : std::as_const(named))
        names << item.name;
    return names;
}

// Mixes two views of one name: the folder flag comes from the link's target, the size and time
// from the name itself. A link to a folder is therefore a folder with the link's own size. Without
// `own`, size and time keep the defaults of VLFileEntry.
VLFileEntry entryOf(const QString &path, const struct stat &followed, const struct stat *own)
{
    VLFileEntry result;
    result.path = path;
    result.name = lastComponent(trimmed(path));
    result.isDir = S_ISDIR(followed.st_mode);
    if (own) {
        result.size = qint64(own->st_size);
        result.mtime = VLFileTime::modified(*own);
    }
    return result;
}

// What a copy must not run into: the folder it is making, reached again from the source.
struct CopyJob {
    // The message thrown when the copy meets its own result; copy and move word it differently.
    QString selfText;
    // False until the first folder has been made. A copy of a single file or link never sets it.
    bool rootKnown = false;
    struct stat root {
    };
};

// The whole of one opened item, copied below `toFolder` under `toName`: folders with their
// contents, each child opened through its folder's descriptor without following links; links as
// links, files with their rights.
void copyItem(const Child &item, int toFolder, const QByteArray &toName, const QString &shown, CopyJob &job)
{
    // Keeps the permission bits along with set-user-ID, set-group-ID and sticky, and drops the
    // file type.
    const mode_t rights = item.info.st_mode & 07777;
    if (S_ISLNK(item.info.st_mode)) {
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        // The empty name makes readlinkat read the link held by the descriptor itself. One byte of
        // the buffer is held back, and the result is cut to n because readlink writes no closing
        // zero.
        const ssize_t n = ::readlinkat(item.fd.get(), "", target.data(), size_t(target.size() - 1));
        if (n < 0)
            fail(shown);
        target.truncate(n);
        if (::symlinkat(target.constData(), toFolder, toName.constData()) != 0)
            fail(shown);
        return;
    }
    if (S_ISDIR(item.info.st_mode)) {
        // refuseOwnSubtree compares paths before the start; this compares identities during the
        // copy, and so also catches the new folder when it turns up under the source by another
        // path.
        if (job.rootKnown && sameItem(item.info, job.root))
            throw VLFilesError::io(job.selfText);
        VLDescriptor source(::openat(item.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!source.isOpen())
            fail(shown);
        // Made with owner rights so that it can be filled even when the source folder is
        // read-only, and so that nobody else can look in meanwhile; the source's rights are set
        // after the contents. An existing name makes this fail, so nothing is merged into an old
        // folder.
        if (::mkdirat(toFolder, toName.constData(), 0700) != 0)
            fail(shown);
        VLDescriptor target(::openat(toFolder, toName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!target.isOpen())
            fail(shown);
        // The first folder made is the top of the whole copy. Deeper calls share the same job and
        // leave the value alone.
        if (!job.rootKnown) {
            if (::fstat(target.get(), &job.root) != 0)
                fail(shown);
            job.rootKnown = true;
        }
        for (const QByteArray &childName : childNames(source.get(), shown)) {
            const QString childShown = join(shown, QFile::decodeName(childName));
            copyItem(openChild(source.get(), childName, childShown), target.get(), childName, childShown, job);
        }
        ::fchmod(target.get(), rights);
        return;
    }
    // FIFOs, sockets and devices are refused, which also ends the copy of a folder that contains
    // one.
    if (!S_ISREG(item.info.st_mode))
        throw VLSystemFileError(ENOTSUP, shown);

    const QByteArray reopen = "/proc/self/fd/" + QByteArray::number(item.fd.get());
    VLDescriptor source(::open(reopen.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!source.isOpen())
        fail(shown);
    // O_EXCL means an existing file is never overwritten. The owner's read and write bits are
    // added for the time of the copy: a 0444 source is created as at most 0644 and brought to 0444
    // by the last fchmod, which also undoes what the umask took away.
    VLDescriptor target(
        ::openat(toFolder, toName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, rights | 0600));
    if (!target.isOpen())
        fail(shown);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(source.get(), chunk.data(), size_t(chunk.size()));
        // A read interrupted by a signal has delivered nothing, so it is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(shown);
        if (n == 0)
            break;
        const int error = Posix::writeAll(target.get(), chunk.constData(), size_t(n));
        // A positive result is passed on as an errno value; a negative one carries no such number
        // and is reported as EIO.
        if (error != 0)
            throw VLSystemFileError(error > 0 ? error : EIO, shown);
    }
    ::fchmod(target.get(), rights);
}

// Deletes a link itself and not its target, and empties a folder before removing it, as
// AT_REMOVEDIR demands. It is not all or nothing: a failure throws with the items handled so far
// already gone.
void removeItem(int folder, const QByteArray &name, const QString &shown)
{
    struct stat info {
    };
    if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        fail(shown);
    if (S_ISDIR(info.st_mode)) {
        // If the folder was exchanged for a link after the fstatat above, this open fails instead
        // of leading the deletion elsewhere.
        VLDescriptor inner(::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!inner.isOpen())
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

// After a copy to another volume, the original goes, if it is still the item that was copied.
void removeIfSame(int folder, const QByteArray &name, const struct stat &copied, const QString &shown)
{
    struct stat now {
    };
    // A name that has vanished or now belongs to another item is left alone without an error, and
    // the move still counts as done.
    if (::fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && sameItem(now, copied))
        removeItem(folder, name, shown);
}

// A folder may not go into itself or anything below it: that copy never ends.
void refuseOwnSubtree(
    const Child &item, const QString &realFrom, int toFolder, const QString &toName, const QString &text)
{
    // Only a folder can contain its own destination.
    if (!S_ISDIR(item.info.st_mode))
        return;
    const QString realTo = join(VLDescriptor::realPathOf(toFolder), toName);
    // The closing slash keeps neighbours apart: from "/a/b", the target "/a/b/c" is refused and
    // "/a/bc" is allowed.
    if (realTo == realFrom || realTo.startsWith(join(realFrom, QString())))
        throw VLFilesError::io(text);
}

// A writer killed between making its temporary and the rename leaves the temporary behind. Those
// of one file (".name.tmp-" and up to 13 base-36 digits) are removed when the file is written
// again, once a minute old: a younger one may belong to a writer still at work. Only regular
// files of this user are touched.
void sweepLeftovers(int folder, const QByteArray &prefix)
{
    const time_t now = ::time(nullptr);
    const uid_t me = ::geteuid();
    QList<QByteArray> names;
    // Sweeping is a side job, so a folder that may be entered but not listed does not stop the
    // write that called it.
    try {
        names = childNames(folder, QString());
    } catch (const VLSystemFileError &) {
        return;
    }
    for (const QByteArray &name : std::as_const(names)) {
        // For "a.txt" the prefix is ".a.txt.tmp-". The name must go on after it, by 13 characters
        // at most, because a 64-bit number needs no more in base 36.
        if (!name.startsWith(prefix) || name.size() == prefix.size() || name.size() > prefix.size() + 13)
            continue;
        const QByteArray digits = name.mid(prefix.size());
        if (!std::all_of(digits.cbegin(), digits.cend(),
                [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }))
            continue;
        struct stat info {
        };
        if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)
            || info.st_uid != me || now - info.st_mtime < 60)
            continue;
        ::unlinkat(folder, name.constData(), 0);
    }
}

// A folder of the trash, made for the owner alone when missing and never reached through a link.
VLDescriptor trashFolder(int parent, const char *name, const QString &shown)
{
    // Both outcomes, made now or there before, go on to the open below, which settles whether the
    // name is a real folder.
    if (::mkdirat(parent, name, 0700) != 0 && errno != EEXIST)
        fail(shown);
    VLDescriptor folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isOpen())
        fail(shown);
    return folder;
}

// One walk: what it skips and admits, the folders on the path from its start down to the folder
// being read (a folder met again there is a loop: a link back up), and what it gathered so far.
struct Walk {
    // This and the next two members refer to the caller's objects, which must outlive the walk;
    // newest keeps an empty set in a local variable for that reason.
    const QSet<QString> &skip;
    const VLPathFilter &guard;
    QList<VLFileEntry> &result;
    // Used as a stack: visit pushes a folder on entry and pops it on the way out. A folder reached
    // by two separate branches is thus read twice, and only a true loop is cut.
    std::vector<std::pair<dev_t, ino_t>> path;

    bool full() const { return result.size() >= VLFiles::maxWalkEntries; }
    bool onPath(const struct stat &folder) const
    {
        return std::find(path.cbegin(), path.cend(), std::pair(folder.st_dev, folder.st_ino)) != path.cend();
    }
};

// The walk enters a folder only when it is not already on the path being walked (a link back to
// an ancestor or to itself is listed, not entered), and stops once it holds maxWalkEntries
// entries: links can make even a loopless tree grow with the power of the depth.
void visit(int folder, const QString &real, const QString &shown, int depth, Walk &walk)
{
    QList<QByteArray> names;
    try {
        // A folder that cannot be listed adds nothing further; its own entry, appended by the
        // level above, remains.
        names = sortedNames(folder, shown);
    } catch (const VLSystemFileError &) {
        return;
    }
    struct stat self {
    };
    if (::fstat(folder, &self) != 0)
        return;
    // Pushed only after both early returns, so that each push has its pop below; the break out of
    // the loop still reaches it.
    walk.path.emplace_back(self.st_dev, self.st_ino);
    for (const QByteArray &bytes : std::as_const(names)) {
        if (walk.full())
            break;
        // Names beginning with a dot are neither listed nor entered here, whereas list returns
        // them.
        if (bytes.startsWith('.'))
            continue;
        struct stat own {
        };
        if (::fstatat(folder, bytes.constData(), &own, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const QString name = QFile::decodeName(bytes);
        // Stays the name's own information unless the name is a link, in which case the target's
        // replaces it.
        struct stat followed = own;
        QString childReal = join(real, name);
        if (S_ISLNK(own.st_mode)) {
            const VLDescriptor target(::openat(folder, bytes.constData(), O_PATH | O_CLOEXEC));
            if (!target.isOpen() || ::fstat(target.get(), &followed) != 0)
                continue; // its target is gone
            childReal = target.realPath();
        }
        // A refused item is passed over silently so that the rest of the tree is still delivered;
        // check would end the whole walk.
        if (walk.guard && (childReal.isEmpty() || !walk.guard(childReal)))
            continue;
        const VLFileEntry child = entryOf(shown + QLatin1Char('/') + name, followed, &own);
        walk.result.append(child);
        // The entry is already in the result here; these conditions only decide on entering it.
        // Depth 0 lists the start's direct children, and with depth 1 a start holding b/c/d yields
        // b and c but not d.
        if (!child.isDir || VLFiles::bundleExts().contains(child.ext()) || depth <= 0 || walk.skip.contains(name))
            continue;
        // The name may lead elsewhere by now, so loop and guard are tested again on the descriptor
        // that will actually be read.
        const VLDescriptor inner(::openat(folder, bytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!inner.isOpen())
            continue;
        struct stat innerInfo {
        };
        if (::fstat(inner.get(), &innerInfo) != 0 || walk.onPath(innerInfo))
            continue;
        const QString innerReal = inner.realPath();
        if (walk.guard && (innerReal.isEmpty() || !walk.guard(innerReal)))
            continue;
        visit(inner.get(), innerReal, child.path, depth - 1, walk);
    }
    walk.path.pop_back();
}

} // namespace

namespace VLLocalFiles {

QString refusal()
{
    return QStringLiteral("путь вне дома или секрет");
}

VLDescriptor Item::openForReading() const
{
    // Anything but a regular file gives a closed descriptor, to be tested with isOpen.
    if (!m_regular)
        return VLDescriptor();
    // Opening the descriptor's own entry reaches the very file that was checked, whatever
    // happened to its path since.
    const QByteArray reopen = "/proc/self/fd/" + QByteArray::number(m_fd.get());
    return VLDescriptor(::open(reopen.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
}

VLDescriptor Item::openFolder() const
{
    // The flag is that of the link's target, and m_fd was opened through the link, so a link to a
    // folder works too.
    if (!m_entry.isDir)
        return VLDescriptor();
    return VLDescriptor(::openat(m_fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Tells two failures apart: an item that cannot be opened or examined gives nothing, while a
// refusal by the guard throws.
std::optional<Item> open(const QString &path, const VLPathFilter &guard)
{
    const QString item = trimmed(path);
    const QString name = lastComponent(item);
    Item result;
    struct stat own {
    };
    struct stat followed {
    };
    // These have no name of their own to look up in a parent folder, so the path is opened
    // directly and one set of information serves as both own and followed.
    if (item == QLatin1String("/") || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        result.m_fd.reset(::open(encoded(path).constData(), O_PATH | O_CLOEXEC));
        if (!result.m_fd.isOpen() || ::fstat(result.m_fd.get(), &followed) != 0)
            return std::nullopt;
        own = followed;
        result.m_real = result.m_fd.realPath();
        check(guard, result.m_real);
    } else {
        const VLDescriptor folder(::open(encoded(parentOf(item)).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        const QByteArray bytes = encoded(name);
        if (!folder.isOpen() || ::fstatat(folder.get(), bytes.constData(), &own, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt;
        // Follows a final link, unlike the fstatat before it, so the item ends up holding the
        // target.
        result.m_fd.reset(::openat(folder.get(), bytes.constData(), O_PATH | O_CLOEXEC));
        if (!result.m_fd.isOpen() || ::fstat(result.m_fd.get(), &followed) != 0)
            return std::nullopt;
        // The size and time are the name's own (a link's, for a link), the folder flag its
        // target's: both places are checked.
        const QString named = join(folder.realPath(), name);
        check(guard, named);
        result.m_real = result.m_fd.realPath();
        // Differs when the name is a link: for "/h/a" pointing to "/x/b", the guard is asked about
        // both. An unresolved, empty place differs as well, and check then refuses it if there is
        // a guard.
        if (result.m_real != named)
            check(guard, result.m_real);
    }
    result.m_entry = entryOf(path, followed, &own);
    result.m_regular = S_ISREG(followed.st_mode);
    return result;
}

std::optional<VLFileEntry> entry(const QString &path, const VLPathFilter &guard)
{
    const std::optional<Item> item = open(path, guard);
    if (!item)
        return std::nullopt;
    return item->entry();
}

QList<VLFileEntry> list(const QString &path, const VLPathFilter &guard)
{
    const VLDescriptor folder(::open(encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The open alone does not say which message fits. A second look separates nothing there, a
    // folder that cannot be opened, and something that is not a folder; a guard's refusal comes
    // out of entry before any of them.
    if (!folder.isOpen()) {
        const std::optional<VLFileEntry> self = entry(path, guard);
        if (!self)
            throw VLFilesError::io(QStringLiteral("нет папки ") + path);
        if (self->isDir)
            throw VLFilesError::io(QStringLiteral("нет доступа к ") + path);
        throw VLFilesError::io(QStringLiteral("не папка: ") + path);
    }
    check(guard, folder.realPath());
    QList<QByteArray> names;
    try {
        names = sortedNames(folder.get(), path);
    } catch (const VLSystemFileError &) {
        throw VLFilesError::io(QStringLiteral("нет доступа к ") + path);
    }
    QList<VLFileEntry> entries;
    entries.reserve(names.size());
    for (const QByteArray &name : std::as_const(names)) {
        struct stat followed {
        };
        struct stat own {
        };
        // A name that vanished meanwhile, or a link whose target is gone, is left out.
        if (::fstatat(folder.get(), name.constData(), &followed, 0) != 0)
            continue;
        // The name can vanish between the two calls. The entry is then kept without size and time,
        // as the folder flag is already known.
        const bool ownRead = ::fstatat(folder.get(), name.constData(), &own, AT_SYMLINK_NOFOLLOW) == 0;
        entries.append(entryOf(path + QLatin1Char('/') + QFile::decodeName(name), followed, ownRead ? &own : nullptr));
    }
    return entries;
}

QList<VLFileEntry> walk(const QString &path, int depth, const QSet<QString> &skip, const VLPathFilter &guard)
{
    QList<VLFileEntry> result;
    const VLDescriptor folder(::open(encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A start that cannot be opened or is refused gives an empty list, where list would throw.
    if (!folder.isOpen())
        return result;
    const QString real = folder.realPath();
    if (guard && (real.isEmpty() || !guard(real)))
        return result;
    Walk walk { skip, guard, result, {} };
    visit(folder.get(), real, path, depth, walk);
    return result;
}

std::optional<double> newest(const QString &path, int depth, const VLPathFilter &guard)
{
    const std::optional<Item> item = open(path, guard);
    if (!item)
        return std::nullopt;
    // The item's own time is the starting value and, for a file, the whole answer. A folder
    // changed at 100 with children at 90 and 250 gives 250. Whatever visit leaves out, such as dot
    // names, does not count.
    double best = item->entry().mtime;
    const VLDescriptor folder = item->openFolder();
    if (folder.isOpen()) {
        QList<VLFileEntry> found;
        const QSet<QString> none;
        Walk walk { none, guard, found, {} };
        visit(folder.get(), item->realPath(), path, depth, walk);
        for (const VLFileEntry &child : std::as_const(found))
            best = std::max(best, child.mtime);
    }
    return best;
}

// Writes a temporary beside the target and renames it into place, so a reader finds either the old
// contents or all of the new. The same folder is needed because a rename cannot cross volumes. A
// link under the target name is replaced, not followed.
void write(const QByteArray &data, const QString &to, const VLPathFilter &guard)
{
    const VLDescriptor folder = openParent(to, true, guard);
    const QByteArray name = encoded(lastComponent(trimmed(to)));
    // The cut keeps the temporary's name short even for a long target name: 1 + 100 + 5 + 13 bytes
    // make 119 at most, below the usual limit of 255.
    const QByteArray prefix = "." + name.left(100) + ".tmp-";
    sweepLeftovers(folder.get(), prefix);
    const QByteArray temporary = prefix + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    // 0666 lets the process's umask decide, as for any new file.
    VLDescriptor file(
        ::openat(folder.get(), temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file.isOpen())
        fail(to);
    int error = Posix::writeAll(file.get(), data.constData(), size_t(data.size()));
    // The data must reach the disk before the rename does; otherwise a crash could leave the new
    // name with incomplete contents.
    if (error == 0 && ::fsync(file.get()) != 0)
        error = errno;
    file.reset();
    if (error == 0 && ::renameat(folder.get(), temporary.constData(), folder.get(), name.constData()) != 0)
        error = errno;
    // One exit for a failed write, sync or rename, with the target as it was and the temporary
    // taken away.
    if (error != 0) {
        ::unlinkat(folder.get(), temporary.constData(), 0);
        throw VLSystemFileError(error > 0 ? error : EIO, to);
    }
}

void copy(const QString &from, const QString &to, const VLPathFilter &guard)
{
    // This look gives a clear message early. A name that appears later is still not overwritten,
    // since copyItem creates files, folders and links only where nothing exists.
    if (entry(to))
        throw VLFilesError::io(QStringLiteral("занято: ") + to + QStringLiteral(" — копирую только на новое место"));
    // The source's folder is never created: a missing one is an error.
    const VLDescriptor source = openParent(from, false, guard);
    const QByteArray fromName = encoded(lastComponent(trimmed(from)));
    const Child item = openChild(source.get(), fromName, from);
    const QString realFrom = item.fd.realPath();
    check(guard, realFrom);
    const VLDescriptor target = openParent(to, true, guard);
    const QString toName = lastComponent(trimmed(to));
    CopyJob job { QStringLiteral("папку не копирую внутрь неё самой: ") + to };
    // Must come before copyItem makes anything. It needs the target folder open, because it
    // compares real paths and not the ones given.
    refuseOwnSubtree(item, realFrom, target.get(), toName, job.selfText);
    copyItem(item, target.get(), encoded(toName), from, job);
}

void move(const QString &from, const QString &to, const VLPathFilter &guard)
{
    const VLDescriptor source = openParent(from, false, guard);
    const QByteArray fromBytes = encoded(lastComponent(trimmed(from)));
    const Child item = openChild(source.get(), fromBytes, from);
    const QString realFrom = item.fd.realPath();
    check(guard, realFrom);
    const VLDescriptor target = openParent(to, true, guard);
    const QString toName = lastComponent(trimmed(to));
    CopyJob job { QStringLiteral("папку не переношу внутрь неё самой: ") + to };
    refuseOwnSubtree(item, realFrom, target.get(), toName, job.selfText);
    const QByteArray toBytes = encoded(toName);
    // The kernel tests for an existing target and renames in one step, so no item can slip in
    // between.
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
    // Holds the error of whichever rename ran last. Only a crossing of volumes leads on to the
    // copy.
    if (errno != EXDEV)
        fail(from);
    // Another volume: copy what was checked, then remove the original.
    struct stat info {
    };
    // Reports the taken name as belonging to the target; copyItem would report its own failure
    // under the source's path.
    if (::fstatat(target.get(), toBytes.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        throw VLSystemFileError(EEXIST, to);
    copyItem(item, target.get(), toBytes, from, job);
    // Comes strictly after the whole copy: if that throws, this line is not reached and the
    // original stays complete.
    removeIfSame(source.get(), fromBytes, item.info, from);
}

void trash(const QString &path, const VLPathFilter &guard)
{
    const VLDescriptor folder = openParent(path, false, guard);
    const QString name = lastComponent(trimmed(path));
    const QByteArray bytes = encoded(name);
    const Child item = openChild(folder.get(), bytes, path);
    const QString real = item.fd.realPath();
    // The item is checked at its real place, and that same path is what the trash record will
    // name.
    check(guard, real);

    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty() || !PrivateFolder::make(data))
        throw VLSystemFileError(ENOENT, data + QStringLiteral("/Trash"));
    const VLDescriptor dataFolder(::open(encoded(data).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dataFolder.isOpen())
        fail(data);
    const QString shown = data + QStringLiteral("/Trash");
    const VLDescriptor trashRoot = trashFolder(dataFolder.get(), "Trash", shown);
    const VLDescriptor files = trashFolder(trashRoot.get(), "files", shown + QStringLiteral("/files"));
    const VLDescriptor info = trashFolder(trashRoot.get(), "info", shown + QStringLiteral("/info"));

    // Percent-encoding keeps the path on one line of plain ASCII, with the slashes left as they
    // are: "/d/a b" is stored as "/d/a%20b". The time is local, without a zone.
    const QByteArray record = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(real, "/") + "\nDeletionDate="
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1() + "\n";
    // Tries "a.txt", then "a.txt.2", "a.txt.3" and so on up to 9999.
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const QByteArray trashed = attempt == 1 ? bytes : bytes + "." + QByteArray::number(attempt);
        const QByteArray infoName = trashed + ".trashinfo";
        // The information file is made first, exclusively: it reserves the name in the trash.
        VLDescriptor infoFile(
            ::openat(info.get(), infoName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!infoFile.isOpen() && errno == EEXIST)
            continue;
        if (!infoFile.isOpen())
            fail(shown);
        // The record is complete before the item moves, so whatever arrives in the trash can be
        // traced to its old place.
        const int written = Posix::writeAll(infoFile.get(), record.constData(), size_t(record.size()));
        infoFile.reset();
        if (written != 0) {
            ::unlinkat(info.get(), infoName.constData(), 0);
            throw VLSystemFileError(written > 0 ? written : EIO, shown);
        }
        if (::renameat2(folder.get(), bytes.constData(), files.get(), trashed.constData(), RENAME_NOREPLACE) == 0)
            return;
        const int error = errno;
        // The files folder holds this name without a matching record. The reservation is given
        // back and the next number tried.
        if (error == EEXIST) {
            ::unlinkat(info.get(), infoName.constData(), 0);
            continue;
        }
        try {
            if (error == EXDEV) {
                // The trash lies on another volume: copy what was checked, then remove it.
                CopyJob job { QStringLiteral("папку не переношу внутрь неё самой: ") + path };
                copyItem(item, files.get(), trashed, path, job);
                removeIfSame(folder.get(), bytes, item.info, path);
                return;
            }
            // Thrown inside the try on purpose: the handler then removes the record for this error
            // as well as for a failed copy.
            throw VLSystemFileError(error, path);
        } catch (...) {
            ::unlinkat(info.get(), infoName.constData(), 0);
            throw;
        }
    }
    throw VLSystemFileError(EEXIST, shown);
}

void makeFolder(const QString &path, const VLPathFilter &guard)
{
    // The root always exists, and openParent would refuse it for having no name, so only the guard
    // is asked.
    if (trimmed(path) == QLatin1String("/")) {
        check(guard, QStringLiteral("/"));
        return;
    }
    const VLDescriptor folder = openParent(path, true, guard);
    const QByteArray name = encoded(lastComponent(trimmed(path)));
    if (::mkdirat(folder.get(), name.constData(), 0777) == 0)
        return;
    // Saved because the fstatat below may change errno.
    const int error = errno;
    struct stat info {
    };
    // An existing folder counts as success, and so does a link to one, since this call follows
    // links. A file under that name still ends in EEXIST.
    if (error == EEXIST && ::fstatat(folder.get(), name.constData(), &info, 0) == 0 && S_ISDIR(info.st_mode))
        return;
    throw VLSystemFileError(error, path);
}

// Hashes the UTF-8 form and returns 40 lower-case hex digits.
QString sha1(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// Opens removeItem to callers that already hold the folder. Errors show just the name, as the
// folder's path is not known here.
void removeAt(int folder, const QByteArray &name)
{
    removeItem(folder, name, QFile::decodeName(name));
}

} // namespace VLLocalFiles
