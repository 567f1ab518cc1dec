#include "platform/ToolTable.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStringList>

namespace {

struct Overrides {
    QMutex lock;
    QHash<QString, QString> programs;
};

Overrides &overrides()
{
    static Overrides o;
    return o;
}

} // namespace

namespace ToolTable {

QString standInFolder()
{
    // The environment variable wins, then an existing libexec folder next to the program's own,
    // then the folder compiled in.
    const QString fromEnv = qEnvironmentVariable("VL_TOOLS_DIR");
    if (!fromEnv.isEmpty())
        return fromEnv;
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/../libexec");
        if (QFileInfo(beside).isDir())
            return QFileInfo(beside).canonicalFilePath();
    }
    return QStringLiteral(VL_TOOLS_DIR);
}

QString path(const QString &systemPath)
{
    {
        // The inner block releases the lock before the folder lookup touches the disk.
        QMutexLocker locker(&overrides().lock);
        const auto it = overrides().programs.constFind(systemPath);
        if (it != overrides().programs.constEnd())
            return *it;
    }
    // Tools Debian has at the same path run as themselves.
    static const QStringList themselves { QStringLiteral("/usr/bin/pkill"), QStringLiteral("/usr/bin/git") };
    if (themselves.contains(systemPath))
        return systemPath;
    // Every stand-in carries the real tool's file name.
    return standInFolder() + QLatin1Char('/') + QFileInfo(systemPath).fileName();
}

void setForTesting(const QString &systemPath, const QString &program)
{
    QMutexLocker locker(&overrides().lock);
    // An empty program takes the override away, so path() falls back to its usual choice.
    if (program.isEmpty())
        overrides().programs.remove(systemPath);
    else
        overrides().programs.insert(systemPath, program);
}

void resetForTesting()
{
    QMutexLocker locker(&overrides().lock);
    overrides().programs.clear();
}

} // namespace ToolTable
