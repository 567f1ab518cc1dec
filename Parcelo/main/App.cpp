#include "Parcelo/main/App.h"

#include "OrlinGlass/GlassL10n.h"
#include "OrlinGlass/GlassLook.h"
#include "Parcelo/main/engine/AirDropState.h"
#include "Parcelo/main/engine/DesktopService.h"
#include "Parcelo/main/engine/Lang.h"
#include "Parcelo/main/engine/Sender.h"
#include "Velmora/core/Quit.h"
#include "Velmora/core/SingleInstance.h"
#include "Velmora/look/Look.h"
#include "Velmora/menubar/StatusItem.h"
#include "Velmora/menubar/Window.h"
#include "platform/Bundle.h"
#include "platform/Memory.h"
#include "platform/RunningApps.h"
#include "platform/TrayHost.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QProcessEnvironment>
#include <QSystemTrayIcon>
#include <QThreadPool>
#include <QUrl>

#include <utility>

App::App(std::function<QWidget *()> content, QObject *parent)
    : QObject(parent)
    , m_content(std::move(content))
    , m_arguments(QCoreApplication::arguments())
    , m_exit(VLSingleInstance::exitProcess)
    , m_trayAvailable([] { return TrayHost::shared().present().value_or(QSystemTrayIcon::isSystemTrayAvailable()); })
    , m_quit([] { VLQuit::quit(); })
{
    // A later copy of the app (opened again, or handing over files) reaches this one here.
    connect(
        &RunningApps::shared(), &RunningApps::activateRequested, this, [this] { applicationShouldHandleReopen(true); });
    connect(&RunningApps::shared(), &RunningApps::filesReceived, this, &App::sendFiles);
}

App::~App() = default;

QStringList App::filesIn(const QStringList &arguments)
{
    QStringList files;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg.startsWith(QLatin1String("--")))
            continue;
        const QUrl url = arg.startsWith(QLatin1String("file:"))
            ? QUrl(arg)
            : QUrl::fromLocalFile(QFileInfo(arg).absoluteFilePath());
        if (url.isLocalFile())
            files << url.toLocalFile();
    }
    return files;
}

void App::sendFiles(const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    QMimeData pasteboard;
    pasteboard.setUrls(urls);
    QString error;
    m_services.sendFiles(&pasteboard, {}, &error);
}

void App::sendAndEnd(const QStringList &paths)
{
    // Not the running copy: no status item and no window, only the send, and the end once the
    // system has reported on it.
    auto endWhenDone = [this] {
        if (m_ended || Sender::shared().sending())
            return;
        m_ended = true;
        m_exit(0);
    };
    connect(&Sender::shared(), &Sender::changed, this, endWhenDone);
    sendFiles(paths);
    endWhenDone();
}

void App::applicationDidFinishLaunching()
{
    if (m_launched)
        return;
    m_launched = true;

    // Files handed over while another copy runs: that copy comes forward first and then takes
    // them, so the window that sends them opens above its own.
    const QStringList handedOver = filesIn(m_arguments);
    bool delivered = false;
    if (!handedOver.isEmpty()
        && !VLSingleInstance::allowsCopies(m_arguments, QProcessEnvironment::systemEnvironment())) {
        if (const auto other = VLSingleInstance::other(Bundle::main().identifier, QCoreApplication::applicationPid())) {
            // A copy that does not even come forward would not take the files either: no second
            // wait for it.
            delivered = RunningApps::shared().activate(*other) && RunningApps::shared().open(*other, handedOver);
        }
    }

    // 1. One running copy: a second one brings the first forward and ends here. A second copy
    // whose files the first did not take (it did not answer) sends them itself, then ends.
    std::optional<int> refused;
    if (!VLSingleInstance::enforce(
            QStringLiteral("airdrop"), handedOver.isEmpty(), [&refused](int status) { refused = status; })) {
        if (handedOver.isEmpty() || delivered)
            m_exit(refused.value_or(0));
        else
            sendAndEnd(handedOver);
        return;
    }

    // 2–4. The suite's look for this app, then the glass styling's keys and language.
    Look::shared().configure(QStringLiteral("airdrop"));
    GlassLook::setKeyPrefix(QStringLiteral("airdrop."));
    GlassL10n::setRu(L::ru());

    // 5. An accessory app: closing its window leaves it running in the tray.
    if (auto *gui = qobject_cast<QApplication *>(QCoreApplication::instance()))
        gui->setQuitOnLastWindowClosed(false);

    // 6–8. The window, styled by the glass look.
    m_window = std::make_unique<VLWindow>(L::ru() ? QStringLiteral("Тосслайн") : QStringLiteral("Tossline"),
        QSize(540, 640), QSize(460, 480), QStringLiteral("main"), m_content);
    QPointer<App> self(this);
    GlassLook::shared().setWindow(
        [self]() -> QWidget * { return self && self->m_window ? self->m_window->window() : nullptr; });
    GlassLook::shared().apply();

    // 9. The file manager's "Send via Tossline": its entry and icon are written off the main
    // thread once the launch is over (see the end), as nothing here waits for them.

    // 10–11. The status item, its menu rebuilt at every opening.
    m_bar = std::make_unique<VLStatusItem>(QStringLiteral("dot.radiowaves.left.and.right"), VLStatusItem::Dot::gray);
    m_bar->setMenu([self]() { return self ? self->buildMenu() : new QMenu; });
    // A tray may show its exported menu without announcing the opening: keep it current.
    connect(&Sender::shared(), &Sender::changed, m_bar.get(), &VLStatusItem::setMenuNeedsUpdate);

    // 12. A tray icon has no button to lay a drop target over: nothing to add here.

    // 13. The dot follows the checks.
    AirDropState::shared().setOnChange([self] {
        if (!self || !self->m_bar)
            return;
        VLStatusItem::Update change;
        change.dot = static_cast<VLStatusItem::Dot>(AirDropState::shared().dot());
        self->m_bar->update(change);
        // When the first scan has published, the launch's passing work (the icon theme's index,
        // the scan's tool output, the files read once) is over and its memory freed: it goes back
        // to the system, which the allocator does not do by itself.
        if (!std::exchange(self->m_launchMemoryReturned, true))
            QThreadPool::globalInstance()->start(&Memory::returnFree);
    });

    // 14–15. Refresh now and every 15 seconds.
    AirDropState::shared().refresh();
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(15000);
    connect(m_timer.get(), &QTimer::timeout, this, [] { AirDropState::shared().tick(); });
    m_timer->start();

    if (!handedOver.isEmpty() && !delivered)
        sendFiles(handedOver);

    // Closing the window without a tray quits.
    m_window->window()->installEventFilter(this);
    // A tray host that goes away takes the only other way in with it.
    connect(&TrayHost::shared(), &TrayHost::changed, this, &App::trayHostChanged);

    // 16. Shown unless started hidden; without a tray the window is the only way in.
    const bool hidden = m_arguments.mid(1).contains(QStringLiteral("--hidden"));
    if (!hidden)
        m_window->show();
    else if (!m_trayAvailable())
        waitForTray();

    // The service's entry and icon, once the status item has looked its symbol up in the icon
    // theme (on the event loop's first turn, which runs what was posted in order): the icon
    // written into the user's icon folder makes every later lookup of a name that the theme
    // lacks probe that folder too, file by file.
    QTimer::singleShot(0, this, [] { QThreadPool::globalInstance()->start([] { DesktopService::install(); }); });
}

void App::waitForTray()
{
    // A start at login may come before the panel: give a tray a while to appear, then show the
    // window, the only way in without one.
    m_trayWait = std::make_unique<QTimer>();
    m_trayWait->setInterval(m_trayPollMs);
    const QDeadlineTimer deadline(m_trayWaitMs);
    connect(m_trayWait.get(), &QTimer::timeout, this, [this, deadline] {
        if (m_trayAvailable()) {
            m_trayWait->stop();
            return;
        }
        if (deadline.hasExpired()) {
            m_trayWait->stop();
            if (m_window)
                m_window->show();
        }
    });
    m_trayWait->start();
}

void App::trayHostChanged()
{
    // Without a tray the window is the way in, and its close quits (see
    // applicationShouldTerminateAfterLastWindowClosed). A tray that comes back hides nothing:
    // the window stays as the person has it. While a hidden start still gives the panel its
    // time, only the end of that wait may show the window: the host's first reports come
    // before the panel is up.
    if (m_trayWait && m_trayWait->isActive())
        return;
    if (m_window && !m_trayAvailable() && !m_window->window()->isVisible())
        m_window->show();
}

bool App::eventFilter(QObject *watched, QEvent *event)
{
    if (m_window && watched == m_window->window() && event->type() == QEvent::Close && event->isAccepted()) {
        // Once the window has gone: the close goes through first.
        if (applicationShouldTerminateAfterLastWindowClosed())
            QTimer::singleShot(0, this, [this] { m_quit(); });
    }
    return QObject::eventFilter(watched, event);
}

bool App::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    Q_UNUSED(hasVisibleWindows)
    if (m_window)
        m_window->show();
    return true;
}
