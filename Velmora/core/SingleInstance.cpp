#include "Velmora/core/SingleInstance.h"

#include "Velmora/core/AccessLanguage.h"
#include "platform/Bundle.h"
#include "platform/ClassRegistry.h"
#include "platform/Home.h"
#include "platform/PrivateFolder.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "platform/WriteAll.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The descriptor of the held lock; kept open for the life of the process.
int lockFD = -1;

// The command line as the process was started, also before an application object exists.
QStringList ownCommandLine()
{
    if (QCoreApplication::instance())
        return QCoreApplication::arguments();
    return VLSingleInstance::commandLine(::getpid());
}

bool writeAll(int fd, const QByteArray &bytes)
{
    return Posix::writeAll(fd, bytes.constData(), size_t(bytes.size())) == 0;
}

} // namespace

namespace VLSingleInstance {

QStringList commandLine(qint64 pid)
{
    if (pid <= 0)
        return {};
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The kernel gives at most a few megabytes of arguments; nothing longer is read.
    const QByteArray all = file.read(maxCommandLine);
    QStringList args;
    for (const QByteArray &arg : all.split('\0'))
        args << QString::fromLocal8Bit(arg);
    if (!args.isEmpty() && args.last().isEmpty() && all.endsWith('\0'))
        args.removeLast();
    return args;
}

const QStringList &copyPrefixes()
{
    static const QStringList prefixes {
        QStringLiteral("--snapshot"),
        QStringLiteral("--shot"),
        QStringLiteral("--shots"),
        QStringLiteral("--screenshot"),
        QStringLiteral("--snap"),
        QStringLiteral("--frame-file"),
        QStringLiteral("--screen"),
        QStringLiteral("--demo"),
        QStringLiteral("--headless"),
        QStringLiteral("--stub"),
        QStringLiteral("--allow-copies"),
    };
    return prefixes;
}

const QStringList &copyEnv()
{
    static const QStringList names { QStringLiteral("VL_SANDBOX"), QStringLiteral("VL_ALLOW_COPIES") };
    return names;
}

void exitProcess(int status)
{
    // No static destructors run here, so preference writes still waiting go out first.
    UserDefaults::synchronizeAll();
    std::fflush(nullptr);
    std::_Exit(status);
}

bool enforce(const std::optional<QString> &name, bool activateOther, const ExitFunction &exit)
{
    if (allowsCopies(ownCommandLine(), QProcessEnvironment::systemEnvironment()))
        return true;

    if (const auto running = other(Bundle::main().identifier, QCoreApplication::applicationPid())) {
        if (activateOther)
            RunningApps::shared().activate(*running);
        SystemLog::write(QStringLiteral("VLSingleInstance: уже запущено (pid ") + QString::number(running->pid)
            + QStringLiteral(") — вторая копия выходит"));
        exit(0);
        return false;
    }

    if (name && !tryLock(*name)) {
        SystemLog::write(QStringLiteral("VLSingleInstance: замок ") + lockURL(*name)
            + QStringLiteral(" занят — вторая копия выходит"));
        exit(0);
        return false;
    }

    if (const auto start = ClassRegistry::find(QString::fromLatin1(VLAccess::firstRunStarterClass)); start && *start)
        (*start)();
    return true;
}

bool allowsCopies(const QStringList &args, const QProcessEnvironment &env)
{
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        for (const QString &prefix : copyPrefixes()) {
            if (arg == prefix || arg.startsWith(prefix + QLatin1Char('=')) || arg.startsWith(prefix + QLatin1Char('-')))
                return true;
        }
    }
    for (const QString &name : copyEnv()) {
        const QString value = env.value(name);
        if (!value.isEmpty() && value != QLatin1String("0") && value != QLatin1String("false"))
            return true;
    }
    return false;
}

std::optional<RunningApp> other(const std::optional<QString> &bundleID, qint64 pid)
{
    if (!bundleID || bundleID->isEmpty())
        return std::nullopt;
    for (const RunningApp &app : RunningApps::shared().withBundle(*bundleID)) {
        if (app.pid != pid)
            return app;
    }
    return std::nullopt;
}

QString lockURL(const QString &name, const std::optional<QString> &dir)
{
    const QString folder = dir ? *dir : Home::applicationSupport() + QLatin1Char('/') + name;
    return QDir(folder).filePath(QStringLiteral("app.lock"));
}

bool tryLock(const QString &name, const std::optional<QString> &dir)
{
    const QString path = lockURL(name, dir);
    // Folders we create hold the user's own files: 0700. A failure shows when opening the file.
    PrivateFolder::make(QFileInfo(path).path());

    // Close-on-exec, so that a child the app launches never inherits the lock.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return true;

    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        // A file system without locks is treated like a lock file that cannot be opened: the
        // app runs without the lock rather than refusing to start with no other copy around.
        return !held;
    }

    if (lockFD != -1)
        ::close(lockFD);
    lockFD = fd;

    if (::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0)
        writeAll(fd, QByteArray::number(QCoreApplication::applicationPid()) + '\n');
    return true;
}

void unlock()
{
    if (lockFD == -1)
        return;
    ::flock(lockFD, LOCK_UN);
    ::close(lockFD);
    lockFD = -1;
}

} // namespace VLSingleInstance
