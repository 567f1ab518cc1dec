#include "Velmora/access/Agent.h"

#include "platform/Home.h"

#include <QDir>
#include <QFile>
#include <QMutex>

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
