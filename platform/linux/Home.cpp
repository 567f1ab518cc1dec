#include "platform/Home.h"

#include <QDir>

#include <pwd.h>
#include <unistd.h>

namespace {

QString &accountOverride()
{
    static QString path;
    return path;
}

} // namespace

namespace Home {

QString account()
{
    if (!accountOverride().isEmpty())
        return accountOverride();
    const QByteArray test = qgetenv("VL_TEST_PASSWD_HOME");
    if (!test.isEmpty())
        return QString::fromLocal8Bit(test);
    if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_dir)
        return QString::fromLocal8Bit(entry->pw_dir);
    return QStringLiteral("/");
}

QString environment()
{
    const QByteArray home = qgetenv("HOME");
    return home.isEmpty() ? account() : QString::fromLocal8Bit(home);
}

QString applicationSupport()
{
    return environment() + QStringLiteral("/Library/Application Support");
}

void setAccountHomeForTesting(const QString &path)
{
    accountOverride() = path;
}

} // namespace Home
