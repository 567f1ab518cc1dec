#include "Velmora/access/agent/Agent.h"

#include "Velmora/access/agent/FileEntry.h"
#include "platform/Home.h"
#include "platform/PrivateFolder.h"
#include "platform/SettingsFile.h"
#include "platform/WriteAll.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace {

QMutex &lock()
{
    static QMutex mutex;
    return mutex;
}

std::optional<QString> &storedHome()
{
    static std::optional<QString> value;
    return value;
}

std::optional<QString> &storedDir()
{
    static std::optional<QString> value;
    return value;
}

QString &storedTCC()
{
    static QString value = QStringLiteral("/Library/Application Support/com.apple.TCC/TCC.db");
    return value;
}

bool opensForReading(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool opensAsFolder(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {
    };
    if (::stat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    DIR *stream = ::opendir(name.constData());
    if (!stream)
        return false;
    ::closedir(stream);
    return true;
}

} // namespace

namespace VLAgent {

QString home()
{
    QMutexLocker locker(&lock());
    if (!storedHome())
        storedHome() = QDir::cleanPath(Home::environment());
    return *storedHome();
}

void setHome(const QString &path)
{
    QMutexLocker locker(&lock());
    storedHome() = path;
}

QString dir()
{
    const QString base = home();
    QMutexLocker locker(&lock());
    if (!storedDir())
        storedDir() = base + QStringLiteral("/Library/Application Support/Velmora/agent");
    return *storedDir();
}

void setDir(const QString &path)
{
    QMutexLocker locker(&lock());
    storedDir() = path;
}

QString keyPath()
{
    return dir() + QStringLiteral("/agent.key");
}

QString socketPath()
{
    return dir() + QStringLiteral("/agent.sock");
}

std::optional<QString> key()
{
    // Only a regular file of key size is read, without blocking on a FIFO; what it holds is a key
    // only in the key's own form.
    const std::optional<QByteArray> bytes = SettingsFile::read(keyPath(), 4096);
    if (!bytes)
        return std::nullopt;
    const QString text = QString::fromUtf8(*bytes).trimmed();
    if (text.size() != 64 || !std::all_of(text.cbegin(), text.cend(), [](QChar c) {
            return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
        }))
        return std::nullopt;
    return text;
}

QString ensureKey()
{
    if (const std::optional<QString> existing = key())
        return *existing;
    const QString folder = dir();
    errno = 0;
    if (!PrivateFolder::make(folder))
        throw VLSystemFileError(errno ? errno : EACCES, folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);

    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 8);
    const QByteArray hex = bytes.toHex();

    // Written under a name of its own, complete and 0600 from the start, then linked into place:
    // a link never replaces a file, so a key that another starter made meanwhile stays, and both
    // go on with that one. Only a key file that gives no key is replaced.
    const QString path = keyPath();
    QByteArray temporary = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    bool written = fd >= 0 && ::fchmod(fd, 0600) == 0 && Posix::writeAll(fd, hex.constData(), size_t(hex.size())) == 0;
    if (fd >= 0)
        written = ::close(fd) == 0 && written;
    const QByteArray target = QFile::encodeName(path);
    std::optional<QString> result;
    bool renamed = false;
    if (written) {
        if (::link(temporary.constData(), target.constData()) == 0) {
            result = QString::fromLatin1(hex);
        } else if (errno == EEXIST && !(result = key())) {
            // The file there gave no key. Ours replaces it, unless a starter racing with us
            // replaces it too: whichever comes last is the key that both read back.
            renamed = ::rename(temporary.constData(), target.constData()) == 0;
            if (renamed)
                result = key();
        }
    }
    if (fd >= 0 && !renamed)
        ::unlink(temporary.constData());
    if (!result)
        throw VLFilesError::io(QStringLiteral("не записался ключ агента ") + path);
    return *result;
}

QString systemTCC()
{
    QMutexLocker locker(&lock());
    return storedTCC();
}

void setSystemTCC(const QString &path)
{
    QMutexLocker locker(&lock());
    storedTCC() = path;
}

bool fullDiskAccess(const QString &home)
{
    if (opensForReading(systemTCC()))
        return true;
    if (opensForReading(home + QStringLiteral("/Library/Application Support/com.apple.TCC/TCC.db")))
        return true;
    for (const char *place : { "Library/Safari", "Library/Mail", "Library/Messages", "Library/Cookies" }) {
        if (opensAsFolder(home + QLatin1Char('/') + QLatin1String(place)))
            return true;
    }
    return false;
}

} // namespace VLAgent
