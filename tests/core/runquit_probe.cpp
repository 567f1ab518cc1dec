// A stand-in app for the quit test of the process runner: a pool thread runs a tool that would
// run for half a minute, and once the tool has written its process id the app quits through the
// suite's quit. Arguments: the tool's path, and "stuck" to keep the main thread busy for good
// after quitting, so that the application's loop never ends and only the quit's watchdog does.
#include "Velmora/core/Quit.h"
#include "Velmora/core/Run.h"

#include <QCoreApplication>
#include <QFile>
#include <QThreadPool>
#include <QTimer>

#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString tool = QFile::decodeName(argv[1]);
    const QString started = QFile::decodeName(argv[2]);
    const bool stuck = argc > 3 && QByteArray(argv[3]) == "stuck";

    QThreadPool::globalInstance()->start([tool] { VLRun::run(tool, {}, std::nullopt, 60); });

    auto *poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, &app, [poll, started, stuck] {
        if (!QFile::exists(started))
            return;
        poll->stop();
        VLQuit::quit();
        while (stuck)
            ::pause();
    });
    poll->start(10);
    return app.exec();
}
