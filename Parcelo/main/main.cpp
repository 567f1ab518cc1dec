#include "Parcelo/main/App.h"
#include "Parcelo/main/RootView.h"
#include "Parcelo/main/engine/AppInfo.h"
#include "Velmora/access/AccessFirstRun.h"
#include "platform/Bundle.h"
#include "platform/PlatformWindows.h"
#include "platform/RunningApps.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <csignal>

namespace {

// The app's picture for its windows is drawn at seven sizes. A start in the tray opens no window,
// so the picture is made when the first one shows (the tray icon's own window does not count).
class WindowIconOnFirstShow final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            const auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow() && !widget->windowFlags().testFlag(Qt::BypassWindowManagerHint)) {
                QCoreApplication::instance()->removeEventFilter(this);
                QApplication::setWindowIcon(AppInfo::windowIcon());
                deleteLater();
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char **argv)
{
    // A tool that exits before reading all its input must never take the app down with it.
    std::signal(SIGPIPE, SIG_IGN);

    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Tossline"));
    application.setQuitOnLastWindowClosed(false);
    application.installEventFilter(new WindowIconOnFirstShow(&application));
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
    // Launched before the event loop runs: its first turn connects accessibility to the session
    // bus, and where there is none, the bus library first starts one and waits for it. The icon
    // goes out to the tray before that.
    app.applicationDidFinishLaunching();
    return application.exec();
}
