// Stand-in for the system's `killall`: `killall [-SIGNAL] sharingd` restarts the sharing daemon,
// which here means applying the reverts that StandInFaults.h lists (the daemon going back to an
// old value after its restart) and counting the restart under HOME. No other daemon runs here.
#include "platform/Home.h"
#include "platform/PrivateFolder.h"
#include "platform/SettingsFile.h"
#include "platform/UserDefaults.h"
#include "platform/linux/tools/StandInFaults.h"

#include <QCoreApplication>
#include <QSaveFile>

#include <cstdio>

namespace {

bool countRestart()
{
    const QString folder = Home::environment() + QStringLiteral("/.standin");
    PrivateFolder::make(folder);
    const QString file = folder + QStringLiteral("/sharingd-restarts");
    const int count = qMax(0, SettingsFile::read(file).value_or(QByteArray()).trimmed().toInt());
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(QByteArray::number(qint64(count) + 1) + '\n');
    return out.commit();
}

// A restart whose state cannot be written fails as a whole, with one line saying why.
void failRestart(const QString &what)
{
    std::fputs(("killall: sharingd: could not write " + what + '\n').toUtf8().constData(), stderr);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList names = app.arguments().mid(1);
    while (!names.isEmpty() && names.constFirst().startsWith(QLatin1Char('-')))
        names.removeFirst();
    if (names.isEmpty()) {
        std::fputs("usage: killall [-delmsvz] [-help] [-I] [-u user] [-t tty] [-c cmd] [-SIGNAL] [cmd]...\n", stderr);
        return 1;
    }
    bool matched = false;
    for (const QString &name : std::as_const(names)) {
        if (name != QLatin1String("sharingd"))
            continue;
        matched = true;
        if (!countRestart()) {
            failRestart(Home::environment() + QStringLiteral("/.standin/sharingd-restarts"));
            return 1;
        }
        for (const StandInFaults::Revert &revert : StandInFaults::reverts()) {
            UserDefaults store(revert.domain);
            const bool removal = revert.value.isUndefined() || revert.value.isNull();
            const bool changed = removal ? store.remove(revert.key) : store.set(revert.key, revert.value.toVariant());
            if (!changed || !store.synchronize()) {
                failRestart(store.path());
                return 1;
            }
        }
    }
    if (!matched) {
        std::fputs("No matching processes belonging to you were found\n", stderr);
        return 1;
    }
    return 0;
}
