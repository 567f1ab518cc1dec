// Stand-in for the system's `killall`: `killall [-SIGNAL] sharingd` restarts the sharing daemon,
// which here means applying the reverts that StandInFaults.h lists (the daemon going back to an
// old value after its restart) and counting the restart under HOME. No other daemon runs here.
#include "platform/Home.h"
#include "platform/UserDefaults.h"
#include "platform/linux/tools/StandInFaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

#include <cstdio>

namespace {

void countRestart()
{
    const QString folder = Home::environment() + QStringLiteral("/.standin");
    QDir().mkpath(folder);
    QFile in(folder + QStringLiteral("/sharingd-restarts"));
    int count = 0;
    if (in.open(QIODevice::ReadOnly))
        count = in.readAll().trimmed().toInt();
    in.close();
    QSaveFile out(in.fileName());
    if (out.open(QIODevice::WriteOnly)) {
        out.write(QByteArray::number(count + 1) + '\n');
        out.commit();
    }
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
        countRestart();
        for (const StandInFaults::Revert &revert : StandInFaults::reverts()) {
            UserDefaults store(revert.domain);
            if (revert.value.isUndefined() || revert.value.isNull())
                store.remove(revert.key);
            else
                store.set(revert.key, revert.value.toVariant());
        }
    }
    if (!matched) {
        std::fputs("No matching processes belonging to you were found\n", stderr);
        return 1;
    }
    return 0;
}
