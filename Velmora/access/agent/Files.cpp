/*
 * Carries out file operations by path, either in this process or through the agent, depending on
 * where the path lies. A path is first normalized, then viaAgent() picks the way: protected
 * folders and roots go to the agent unless the caller asks for direct access, and the JSON replies
 * are turned back into entries, bytes or flags. On top of this, materialize() gives a plain local
 * path for a protected item by copying it into a versioned cache under a lock per key.
 * pruneCache() clears that cache by age. The cache folder's path is shared by all threads and
 * guarded by one mutex.
 */
#include "Velmora/access/agent/Files.h"

#include "Velmora/access/agent/Agent.h"
#include "Velmora/access/agent/LocalFiles.h"
#include "Velmora/core/FileTime.h"
#include "platform/PrivateFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QRandomGenerator>

#include <cerrno>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long each agent request may wait for each send and each receive.
constexpr double quickTimeout = 30; // list, stat, mkdir, trash
constexpr double newestTimeout = 60;
constexpr double transferTimeout = 120; // walk, read, write
constexpr double copyTimeout = 600; // copy, move

QString pathKey()
{
    return QStringLiteral("path");
}

QMutex &settingsLock()
{
    static QMutex mutex;
    return mutex;
}

// Empty until the folder is first set or asked for. This returns a reference to shared state, so
// settingsLock() must be held for as long as the reference is used.
std::optional<QString> &storedCacheDir()
{
    static std::optional<QString> value;
    return value;
}

// The added slash keeps the match on whole components: "/Volumes/Disk" is under "/Volumes",
// "/Volumes2" is not. A base that ends in a slash would match nothing below it.
bool under(const QString &path, const QString &base)
{
    return path == base || path.startsWith(base + QLatin1Char('/'));
}

// Compares text only, so p must already be normalized: "~/Desktop" or "/tmp/../Volumes/x" would
// not be recognised here.
bool protectedNormalized(const QString &p, const QString &home)
{
    for (const QString &dir : VLFiles::protectedHomeDirs()) {
        if (under(p, home + QLatin1Char('/') + dir))
            return true;
    }
    for (const QString &root : VLFiles::protectedRoots()) {
        if (under(p, root))
            return true;
    }
    return false;
}

// The home folder of the named account, for the "~name" form.
std::optional<QString> accountHome(const QString &user)
{
    // sysconf may return -1 for "no fixed limit"; that, zero and sizes of 1 MiB or more are
    // replaced by 16384 bytes.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 && size < (1 << 20) ? size : 16384));
    passwd entry {};
    passwd *found = nullptr;
    // An unknown account is not an error for getpwnam_r: it returns 0 and leaves found null, so
    // both are checked.
    if (::getpwnam_r(QFile::encodeName(user).constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found
        || !found->pw_dir)
        return std::nullopt;
    // pw_dir points into buffer, so it is copied into a QString before the buffer goes away.
    return QFile::decodeName(found->pw_dir);
}

// Unlike exists(), this counts a link whose target is gone as present, since lstat looks at the
// link itself.
bool existsWithoutFollowing(const QString &path)
{
    struct stat info {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Cleans a path by its text, so ".." removes the component before it even when that is a link.
// "/a/./b//../c/" becomes "/a/c", while a relative "a/../b" keeps its "..", because what it starts
// from is not known here.
QString standardized(QString path)
{
    if (path.isEmpty())
        return path;
    if (path.startsWith(QLatin1Char('~'))) {
        const qsizetype slash = path.indexOf(QLatin1Char('/'));
        // For "~user/x" the slash is at 5, so four characters from index 1 give "user". An unknown
        // account leaves the tilde in place, and the path then counts as relative. A bare "~" or
        // "~/" is also left alone here; normalize() expands those beforehand.
        const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
        if (const std::optional<QString> dir = user.isEmpty() ? std::nullopt : accountHome(user))
            path = *dir + (slash < 0 ? QString() : path.mid(slash));
    }
    const bool absolute = path.startsWith(QLatin1Char('/'));
    QStringList parts;
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..") && absolute) {
            // At the root ".." has nothing to remove and is dropped, so "/../a" becomes "/a".
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts << part;
    }
    if (!absolute)
        return parts.isEmpty() ? QStringLiteral(".") : parts.join(QLatin1Char('/'));
    QString result = QLatin1Char('/') + parts.join(QLatin1Char('/'));
    static const QString privatePrefix = QStringLiteral("/private/");
    // The prefix is 9 characters long, and cutting at 8 keeps its last slash: "/private/tmp/x"
    // becomes "/tmp/x". This is done only if the short path exists; otherwise the long one stays
    // as it is.
    if (result.startsWith(privatePrefix) && existsWithoutFollowing(result.mid(privatePrefix.size() - 1)))
        result = result.mid(privatePrefix.size() - 1);
    return result;
}

QString normalized(const QString &path)
{
    return VLFiles::normalize(path, VLAgent::home());
}

// Uses the same home as normalized(); with a different one, an expanded "~/Documents" would no
// longer match its protected folder.
bool viaAgent(const QString &normalizedPath, bool direct)
{
    return !direct && protectedNormalized(normalizedPath, VLAgent::home());
}

QList<VLFileEntry> entriesOf(const QJsonObject &reply)
{
    QList<VLFileEntry> result;
    const QJsonValue entries = reply.value(QStringLiteral("entries"));
    if (!entries.isArray())
        return result;
    const QJsonArray array = entries.toArray();
    // One element that is not an object discards the whole list, while an object without a string
    // path is merely skipped below. So [{"path": "/a"}, 5] gives no entries and [{"path": "/a"},
    // {}] gives one.
    for (const QJsonValue &value : array) {
        if (!value.isObject())
            return {};
    }
    for (const QJsonValue &value : array) {
        if (const std::optional<VLFileEntry> entry = VLFileEntry::fromJson(value.toObject()))
            result << *entry;
    }
    return result;
}

// Applied before the way is chosen, so both ways get the same depth: with a limit of 8, -1 becomes
// 0 and 20 becomes 8.
int clamped(int depth, int most)
{
    return qBound(0, depth, most);
}

// Standard Base64 with its padding and no line breaks; nothing for anything else.
std::optional<QByteArray> fromBase64(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    // A length that is not a multiple of four means the padding is missing: "QUI=" decodes to
    // "AB", "QUI" is refused.
    const QByteArray text = value.toString().toLatin1();
    if (text.size() % 4 != 0 || value.toString().size() != text.size())
        return std::nullopt;
    const QByteArray::FromBase64Result decoded
        = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

QByteArray readLocally(const QString &p, qint64 max)
{
    const QString missing = QStringLiteral("нет файла ") + p;
    const QString tooLarge = QStringLiteral("файл больше ") + QString::number(max) + QStringLiteral(" байт: ") + p;
    // Not blocking on open, so a pipe without a writer is a file that cannot be read, not a hang.
    const int fd = ::open(QFile::encodeName(p).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw VLFilesError::io(missing);
    // Closes the descriptor on every way out, including the throws below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer { fd };
    // Only a regular file has contents to give: a folder, a FIFO or a device has none.
    struct stat info {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        throw VLFilesError::io(missing);
    // The size is checked before anything is read, and the reading stops past max, so a file that
    // is too large, or grows meanwhile, is never held in memory whole.
    if (qint64(info.st_size) > max)
        throw VLFilesError::io(tooLarge);
    QByteArray data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw VLFilesError::io(missing);
        if (n == 0)
            break;
        // Tested before appending, so data never grows past max; a file of exactly max bytes is
        // still read. With max 100000, a first block of 65536 fits, and a second of 34465 would
        // make 100001 and throws.
        if (qint64(data.size()) + n > max)
            throw VLFilesError::io(tooLarge);
        data.append(buffer, n);
    }
    return data;
}

QString lastComponent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

// Removes an item of our cache, as far as it can: through descriptors opened from its folder,
// never by its path again, so a link put in its place is removed and not followed.
void removeItem(const QString &path)
{
    // O_NOFOLLOW makes the open fail when the folder itself has been replaced by a link, and then
    // nothing is removed.
    const VLDescriptor folder(
        ::open(QFile::encodeName(QFileInfo(path).path()).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isOpen())
        return;
    try {
        VLLocalFiles::removeAt(folder.get(), QFile::encodeName(lastComponent(path)));
    } catch (const std::exception &) {
        // What could not be removed stays; the next clean-up tries again.
    }
}

// The modification time as a whole number of seconds, cut toward zero.
qint64 wholeSeconds(double mtime)
{
    // NaN and the infinities become 0, and the limits below keep the cast within qint64. 1.9 gives
    // 1 and -1.9 gives -1.
    if (!std::isfinite(mtime))
        return 0;
    if (mtime >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (mtime <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(mtime));
}

// Serialises the making of one cached item: a mutex per key within this process, and a lock file
// per key, taken with flock, across the suite's processes. The lock files live beside the cache,
// not in it, so clearing the cache by age never removes a lock that is held.
class CacheLock
{
public:
    // m_mutex must stay declared before m_locker, which locks it during initialisation. The mutex
    // is taken before the lock file, and it still keeps this process's threads apart when that
    // file cannot be opened.
    explicit CacheLock(const QString &key)
        : m_mutex(mutexFor(key))
        , m_locker(m_mutex.get())
    {
        // cleanPath drops a trailing slash; without it "files/" would give "files/.locks", a
        // folder inside the cache.
        const QString folder = QDir::cleanPath(VLFiles::cacheDir()) + QStringLiteral(".locks");
        PrivateFolder::make(folder);
        const QString file = folder + QLatin1Char('/') + key + QStringLiteral(".lock");
        m_fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // Without a lock file the copy is still made whole under a temporary name; only the
        // work may be done twice.
        if (m_fd >= 0) {
            // Blocks until the other holder is done, and a signal only repeats the wait. Any other
            // error ends the loop, and the work goes on without the lock between processes.
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) { }
        }
    }
    ~CacheLock()
    {
        // Closing the descriptor gives up the flock. Members are destroyed after this body, so the
        // mutex is released last and the next thread here finds the file lock already free.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CacheLock(const CacheLock &) = delete;
    CacheLock &operator=(const CacheLock &) = delete;

private:
    // Entries are never removed from the table, so every caller with the same key gets the same
    // mutex. The guard covers just the lookup, so waiting for one item does not hold up the
    // others.
    static std::shared_ptr<QMutex> mutexFor(const QString &key)
    {
        static QMutex guard;
        static QHash<QString, std::shared_ptr<QMutex>> mutexes;
        QMutexLocker locker(&guard);
        std::shared_ptr<QMutex> &mutex = mutexes[key];
        if (!mutex)
            mutex = std::make_shared<QMutex>();
        return mutex;
    }

    std::shared_ptr<QMutex> m_mutex;
    QMutexLocker<QMutex> m_locker;
    int m_fd = -1;
};

} // namespace

namespace VLFiles {

const QStringList &protectedHomeDirs()
{
    // Relative to the home folder, without a slash at either end, since protectedNormalized()
    // joins them with "/".
    static const QStringList dirs {
        QStringLiteral("Desktop"),
        QStringLiteral("Documents"),
        QStringLiteral("Downloads"),
        QStringLiteral("Library/Mobile Documents"),
        QStringLiteral(".Trash"),
        QStringLiteral("Pictures"),
        QStringLiteral("Movies"),
        QStringLiteral("Music"),
    };
    return dirs;
}

const QStringList &protectedRoots()
{
    // Absolute and without a trailing slash, as under() needs.
    static const QStringList roots { QStringLiteral("/Volumes") };
    return roots;
}

QString cacheDir()
{
    {
        QMutexLocker locker(&settingsLock());
        if (storedCacheDir())
            return *storedCacheDir();
    }
    // The home folder is asked for with the lock released. The second check then keeps a value
    // that setCacheDir() may have stored meanwhile. Once stored, the default no longer follows a
    // change of the home folder.
    const QString initial = VLAgent::home() + QStringLiteral("/Library/Caches/Velmora/files");
    QMutexLocker locker(&settingsLock());
    if (!storedCacheDir())
        storedCacheDir() = initial;
    return *storedCacheDir();
}

void setCacheDir(const QString &path)
{
    QMutexLocker locker(&settingsLock());
    // Stored as given, neither cleaned nor created; calls already running keep the folder they
    // have read.
    storedCacheDir() = path;
}

QString normalize(const QString &path, const QString &home)
{
    if (path == QLatin1String("~"))
        return standardized(home);
    // mid(1) drops just the tilde: "~/a" with home "/Users/x" becomes "/Users/x/a".
    if (path.startsWith(QLatin1String("~/")))
        return standardized(home + path.mid(1));
    return standardized(path);
}

bool isProtected(const QString &path, const QString &home)
{
    return protectedNormalized(normalize(path, home), home);
}

QList<VLFileEntry> list(const QString &path, bool direct)
{
    const QString p = normalized(path);
    if (!viaAgent(p, direct))
        return VLLocalFiles::list(p);
    return entriesOf(VLAgent::call(QStringLiteral("list"), { { pathKey(), p } }, quickTimeout));
}

QList<VLFileEntry> walk(const QString &path, int depth, const QSet<QString> &skip, bool direct)
{
    const QString p = normalized(path);
    const int levels = clamped(depth, maxWalkDepth);
    if (!viaAgent(p, direct))
        return VLLocalFiles::walk(p, levels, skip);
    const QJsonObject parameters {
        { pathKey(), p },
        { QStringLiteral("depth"), levels },
        { QStringLiteral("skip"), QJsonArray::fromStringList(QStringList(skip.cbegin(), skip.cend())) },
    };
    return entriesOf(VLAgent::call(QStringLiteral("walk"), parameters, transferTimeout));
}

std::optional<VLFileEntry> statOrThrow(const QString &path, bool direct)
{
    const QString p = normalized(path);
    if (!viaAgent(p, direct))
        return VLLocalFiles::entry(p);
    const QJsonValue entry
        = VLAgent::call(QStringLiteral("stat"), { { pathKey(), p } }, quickTimeout).value(QStringLiteral("entry"));
    // A reply without an entry object means there is no such item, which is a result and not an
    // error; that is how callers tell absence from failure.
    if (!entry.isObject())
        return std::nullopt;
    return VLFileEntry::fromJson(entry.toObject());
}

std::optional<VLFileEntry> stat(const QString &path, bool direct)
{
    // Gives up that distinction: absence and both kinds of file error come back empty. Other
    // exceptions still pass through.
    try {
        return statOrThrow(path, direct);
    } catch (const VLFilesError &) {
    } catch (const VLSystemFileError &) { }
    return std::nullopt;
}

// Has three results: true, false, and empty when the agent gave no usable answer. Do not treat
// empty as "absent". The local way has no third result: any failure of the system call counts as
// false.
std::optional<bool> exists(const QString &path, bool direct)
{
    const QString p = normalized(path);
    if (!viaAgent(p, direct)) {
        // The word struct is needed, since plain stat names the function above; for the same
        // reason the call below is written ::stat.
        struct stat info {
        };
        return ::stat(QFile::encodeName(p).constData(), &info) == 0;
    }
    try {
        const QJsonValue answer
            = VLAgent::call(QStringLiteral("stat"), { { pathKey(), p } }, quickTimeout).value(QStringLiteral("exists"));
        if (answer.isBool())
            return answer.toBool();
    } catch (const VLFilesError &) { }
    return std::nullopt;
}

std::optional<double> newest(const QString &path, int depth, bool direct)
{
    const QString p = normalized(path);
    const int levels = clamped(depth, maxNewestDepth);
    // Stands outside the try, so errors of the local way reach the caller, while the agent's
    // VLFilesError becomes an empty result.
    if (!viaAgent(p, direct))
        return VLLocalFiles::newest(p, levels);
    try {
        const QJsonValue mtime = VLAgent::call(
            QStringLiteral("newest"), { { pathKey(), p }, { QStringLiteral("depth"), levels } }, newestTimeout)
                                     .value(QStringLiteral("mtime"));
        if (mtime.isDouble())
            return mtime.toDouble();
    } catch (const VLFilesError &) { }
    return std::nullopt;
}

QByteArray read(const QString &path, qint64 max, bool direct)
{
    const QString p = normalized(path);
    if (!viaAgent(p, direct))
        return readLocally(p, max);
    const QJsonObject reply
        = VLAgent::call(QStringLiteral("read"), { { pathKey(), p }, { QStringLiteral("max"), max } }, transferTimeout);
    const std::optional<QByteArray> data = fromBase64(reply.value(QStringLiteral("data")));
    // Absent or malformed data is an error and not an empty array, so a bad reply cannot pass for
    // an empty file.
    if (!data)
        throw VLFilesError::agent(QStringLiteral("агент не прислал данные"));
    return *data;
}

void write(const QByteArray &data, const QString &to, bool direct)
{
    const QString p = normalized(to);
    if (!viaAgent(p, direct))
        return VLLocalFiles::write(data, p);
    // Base64 makes 4 characters of every 3 bytes, so 3 MiB of data take 4 MiB of the request.
    VLAgent::call(QStringLiteral("write"),
        { { pathKey(), p }, { QStringLiteral("data"), QString::fromLatin1(data.toBase64()) } }, transferTimeout);
}

void mkdir(const QString &path, bool direct)
{
    const QString p = normalized(path);
    if (!viaAgent(p, direct))
        return VLLocalFiles::makeFolder(p);
    VLAgent::call(QStringLiteral("mkdir"), { { pathKey(), p } }, quickTimeout);
}

void copy(const QString &from, const QString &to, bool direct)
{
    const QString source = normalized(from);
    const QString target = normalized(to);
    // One protected end is enough to hand over the whole operation: a copy from "/tmp/a" to
    // "~/Desktop/a" goes to the agent.
    if (!viaAgent(source, direct) && !viaAgent(target, direct))
        return VLLocalFiles::copy(source, target);
    VLAgent::call(
        QStringLiteral("copy"), { { QStringLiteral("from"), source }, { QStringLiteral("to"), target } }, copyTimeout);
}

void move(const QString &from, const QString &to, bool direct)
{
    const QString source = normalized(from);
    const QString target = normalized(to);
    // Same rule as in copy(): the local way needs both ends to be unprotected.
    if (!viaAgent(source, direct) && !viaAgent(target, direct))
        return VLLocalFiles::move(source, target);
    VLAgent::call(
        QStringLiteral("move"), { { QStringLiteral("from"), source }, { QStringLiteral("to"), target } }, copyTimeout);
}

void trash(const QString &path, bool direct)
{
    const QString p = normalized(path);
    if (!viaAgent(p, direct))
        return VLLocalFiles::trash(p);
    VLAgent::call(QStringLiteral("trash"), { { pathKey(), p } }, quickTimeout);
}

QString materialize(const QString &path)
{
    const QString p = normalized(path);
    // An unprotected item is not copied: the caller gets its real path, and writing there changes
    // the original.
    if (!viaAgent(p, false))
        return p;
    // The throwing form is used so that an agent failure keeps its own error and is not reported
    // as a missing file.
    const std::optional<VLFileEntry> entry = statOrThrow(p, false);
    if (!entry)
        throw VLFilesError::agent(QStringLiteral("нет файла ") + p);

    // The key depends on the normalized path alone, and the folder adds time and size: a time of
    // 100.7 and 5120 bytes give "<key>-100-5120". A changed time or size leads to a new folder,
    // while all versions of one item share the key and therefore the lock.
    const QString key = VLLocalFiles::sha1(p).left(16);
    const QString cache = cacheDir();
    const QString version = cache + QLatin1Char('/') + key + QLatin1Char('-')
        + QString::number(wholeSeconds(entry->mtime)) + QLatin1Char('-') + QString::number(entry->size);
    const QString name = lastComponent(p);
    const QString target = version + QLatin1Char('/') + name;
    // A target only ever appears complete, by a rename, so one that exists can be served at once.
    if (existsWithoutFollowing(target))
        return target;

    // The test is repeated under the lock, because another thread or process may have finished the
    // same copy during the wait.
    CacheLock lock(key);
    if (existsWithoutFollowing(target))
        return target;
    const QString prefix = key + QLatin1Char('-');
    const QStringList names
        = QDir(cache).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Removes the other versions of this item and what an interrupted attempt left in the current
    // one, so it must come before the folder is made. A path returned earlier for an older version
    // may be gone after this.
    for (const QString &old : names) {
        if (old.startsWith(prefix))
            removeItem(cache + QLatin1Char('/') + old);
    }
    // Cleared so that a stale value is not reported; if the call fails without setting errno,
    // EACCES is used.
    errno = 0;
    if (!PrivateFolder::make(version))
        throw VLSystemFileError(errno ? errno : EACCES, version);

    // Made under a name of its own inside the version folder and renamed into place when whole.
    const QString partial = version + QStringLiteral("/.") + name + QStringLiteral(".partial-")
        + QString::number(QRandomGenerator::system()->generate64(), 16);
    // A folder is copied by the agent, since its source is protected. A file is read into memory
    // and written by this process, so one larger than defaultReadMax throws.
    try {
        if (entry->isDir)
            copy(p, partial, false);
        else
            VLLocalFiles::write(read(p, defaultReadMax, false), partial);
    } catch (...) {
        removeItem(partial);
        throw;
    }
    // Both names are in the same folder, so the rename is a single step: whoever looks without the
    // lock sees either no target or the whole one.
    if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0) {
        // Saved first, because the calls inside removeItem() may overwrite errno.
        const int error = errno;
        removeItem(partial);
        throw VLSystemFileError(error, target);
    }
    return target;
}

void pruneCache(double days)
{
    // In seconds since 1970, like the file times: 2 days put the limit 172800 seconds back.
    const double cutoff = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - days * 86400.0;
    const QString cache = cacheDir();
    const QStringList names
        = QDir(cache).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QString item = cache + QLatin1Char('/') + name;
        struct stat info {
        };
        // lstat judges a link by its own time, not its target's. An item that has vanished since
        // the listing is skipped.
        if (::lstat(QFile::encodeName(item).constData(), &info) != 0)
            continue;
        // Only the top-level item's own time counts, not the times of what it holds. An item
        // exactly at the limit stays.
        if (VLFileTime::modified(info) < cutoff)
            removeItem(item);
    }
}

} // namespace VLFiles
