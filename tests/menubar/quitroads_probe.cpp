// A stand-in suite app for the quit test: it is findable by its bundle, keeps a pool thread stuck
// opening a FIFO (as a reader of a replaced settings file once was), so that the application's
// teardown waits for good, and then runs. With the argument "strip" it quits at once through the
// strip's "Выйти из Вельморы"; otherwise it waits for another program to ask it to quit.
#include "Velmora/core/Quit.h"
#include "Velmora/menubar/MenuStrip.h"
#include "platform/Bundle.h"
#include "platform/RunningApps.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Bundle bundle;
    bundle.identifier = qEnvironmentVariable("PROBE_BUNDLE");
    Bundle::setMain(bundle);
    VLQuit::installShortcut();

    const QByteArray fifo = QFile::encodeName(qEnvironmentVariable("PROBE_FIFO"));
    QThreadPool::globalInstance()->start([fifo] {
        const int fd = ::open(fifo.constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    });
    const bool announced = RunningApps::shared().announce(bundle.identifier);

    VLMenuStrip strip;
    QMenu menu;
    if (argc > 1 && QByteArray(argv[1]) == "strip") {
        strip.addCommon(&menu);
        for (QAction *action : menu.actions()) {
            if (action->text() == QStringLiteral("Выйти из Вельморы"))
                QTimer::singleShot(0, action, &QAction::trigger);
        }
    }
    std::printf("%s\n", announced ? "running" : "not announced");
    std::fflush(stdout);
    return app.exec();
}
