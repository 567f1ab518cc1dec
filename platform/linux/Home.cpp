/*
 * Finds the home folder in two senses: account() looks it up in the password database and ignores
 * HOME, while environment() follows HOME and falls back to account() when that is unset or empty.
 * In account() a path set for testing wins, then the test variable, then the database, with "/" as
 * the last resort.
 */
#include "platform/Home.h"

#include <QDir>

#include <cerrno>
#include <vector>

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
    // Scans on several threads ask at once: the reentrant call, with a buffer of our own.
    const long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(hint > 0 && hint < (1 << 20) ? hint : 16384));
    for (;;) {
        passwd entry {};
        passwd *found = nullptr;
        const int error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit: the buffer doubles, as from 16384 to 32768, until it
        // reaches 1 MiB, so the loop ends.
        if (error == ERANGE && buffer.size() < (size_t(1) << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error == 0 && found && found->pw_dir)
            return QString::fromLocal8Bit(found->pw_dir);
        return QStringLiteral("/");
    }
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
