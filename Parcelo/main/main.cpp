#include "Parcelo/main/App.h"
#include "Parcelo/main/RootView.h"
#include "Parcelo/main/engine/AppInfo.h"
#include "Velmora/access/AccessFirstRun.h"
#include "platform/Bundle.h"
#include "platform/PlatformWindows.h"
#include "platform/RunningApps.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QTimer>

#include <csignal>

int main(int argc, char **argv)
{
    // A tool that exits before reading all its input must never take the app down with it.
    std::signal(SIGPIPE, SIG_IGN);

    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Tossline"));
    application.setQuitOnLastWindowClosed(false);
    application.setWindowIcon(AppInfo::windowIcon());
    // The AirDrop window and the simulated permission prompt.
    PlatformWindows::install();

    Bundle bundle;
    bundle.identifier = QStringLiteral("app.orlin.parcelo");
    bundle.path = QCoreApplication::applicationDirPath();
    bundle.app = true;
    bundle.info = {
        {QStringLiteral("CFBundleIdentifier"), bundle.identifier},
        {QStringLiteral("CFBundleName"), QStringLiteral("Tossline")},
        {QStringLiteral("CFBundleDisplayName"), QStringLiteral("Tossline")},
        {QStringLiteral("CFBundleShortVersionString"), QStringLiteral(TOSSLINE_VERSION)},
    };
    Bundle::setMain(bundle);
    UserDefaults::setStandardDomain(bundle.identifier);
    // Other copies find this one by its identifier.
    RunningApps::shared().announce(bundle.identifier);

    // The single-instance guard starts the first-run permissions wizard by this name.
    VLAccessFirstRunStarter::registerClass();

    App app([] { return new RootView; });
    QTimer::singleShot(0, &app, &App::applicationDidFinishLaunching);
    return application.exec();
}
