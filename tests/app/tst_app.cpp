#include "Parcelo/main/App.h"
#include "Parcelo/main/engine/AirDropState.h"
#include "Parcelo/main/engine/DesktopService.h"
#include "Parcelo/main/engine/Lang.h"
#include "Parcelo/main/engine/Sender.h"
#include "Velmora/menubar/StatusItem.h"
#include "Velmora/menubar/Window.h"
#include "platform/Bundle.h"
#include "platform/TrayHost.h"
#include "platform/linux/PortalAppearance.h"
#include "support/FakeSharingService.h"
#include "support/ServiceDoubles.h"
#include "support/TestHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <optional>

namespace {

// A tray host that comes and goes when the test says so.
class FakeTrayHost final : public TrayHost
{
public:
    std::optional<bool> present() const override { return m_present; }
    void set(bool present)
    {
        m_present = present;
        emit changed();
    }

private:
    std::optional<bool> m_present = true;
};

} // namespace

// The app's launch sequence and its status menu.
class TestApp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void hiddenStart_data();
    void hiddenStart();
    void withoutTrayTheWindowShows();
    void hiddenStartWaitsForATray_data();
    void hiddenStartWaitsForATray();
    void closingTheWindowQuitsOnlyWithoutATray_data();
    void closingTheWindowQuitsOnlyWithoutATray();
    void hostReportsDuringTheTrayWaitShowNothing_data();
    void hostReportsDuringTheTrayWaitShowNothing();
    void trayHostGoingAwayBringsTheWindowUp();
    void menuCheckBoxRimStandsOut_data();
    void menuCheckBoxRimStandsOut();
    void trayHostComingBackHidesNothing();
    void dotFollowsTheChecks();
    void firstIconBeforeFirstScanResult();
    void menu_data();
    void menu();
    void menuFollowsTheHistory();
    void sendAgainUsesTheNewestEntry();
    void filesOnTheCommandLine();
    void serviceEntry();

private:
    static QStringList titles(QMenu *menu);
    static std::unique_ptr<QMenu> built(App &app);

    // Every case gets its own home and service doubles; scans that a launch started keep using
    // them, so they go only once the background work has ended.
    std::optional<TestHome> m_home;
    std::optional<ServiceDoubles> m_doubles;
};

void TestApp::init()
{
    m_home.emplace();
    m_doubles.emplace();
}

void TestApp::cleanup()
{
    AirDropState::waitForWorkForTesting();
    QCoreApplication::processEvents();
    m_doubles.reset();
    m_home.reset();
    L::setForTesting(std::nullopt);
}

void TestApp::initTestCase()
{
    Bundle bundle;
    bundle.identifier = QStringLiteral("app.orlin.parcelo");
    Bundle::setMain(bundle);
    qputenv("VL_ALLOW_COPIES", "1"); // the launch needs no lock in a test process
}

QStringList TestApp::titles(QMenu *menu)
{
    QStringList out;
    for (QAction *action : menu->actions())
        out << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return out;
}

// The built menu's items have no parent: the status item takes them over. A menu built here owns
// them instead, so that they go with it.
std::unique_ptr<QMenu> TestApp::built(App &app)
{
    std::unique_ptr<QMenu> menu(app.buildMenu());
    for (QAction *action : menu->actions()) {
        if (!action->parent())
            action->setParent(menu.get());
    }
    return menu;
}

void TestApp::hiddenStart_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("shown");
    QTest::newRow("plain") << QStringList { QStringLiteral("tossline") } << true;
    QTest::newRow("--hidden") << QStringList { QStringLiteral("tossline"), QStringLiteral("--hidden") } << false;
    QTest::newRow("contains --hidden") << QStringList { QStringLiteral("tossline"), QStringLiteral("--hiddenx") }
                                       << true;
    QTest::newRow("program path only") << QStringList { QStringLiteral("--hidden") } << true;
}

void TestApp::hiddenStart()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, shown);
    App app([] { return new QWidget; });
    app.setArgumentsForTesting(arguments);
    app.setTrayAvailableForTesting([] { return true; });
    app.applicationDidFinishLaunching();
    QVERIFY(app.bar());
    QVERIFY(app.window());
    QCOMPARE(app.window()->window()->isVisible(), shown);
    QCOMPARE(app.window()->window()->windowTitle(), QStringLiteral("Tossline"));
    QCOMPARE(app.timer()->interval(), 15000);
    QVERIFY(app.timer()->isActive());
    QCOMPARE(app.bar()->symbol(), QStringLiteral("dot.radiowaves.left.and.right"));

    // Opening the app again shows the same window.
    QWidget *window = app.window()->window();
    window->hide();
    QVERIFY(app.applicationShouldHandleReopen(false));
    QVERIFY(window->isVisible());
    QCOMPARE(app.window()->window(), window);
    QVERIFY(!app.applicationShouldTerminateAfterLastWindowClosed());
}

void TestApp::withoutTrayTheWindowShows()
{
    App app([] { return new QWidget; });
    app.setArgumentsForTesting({ QStringLiteral("tossline") });
    app.setTrayAvailableForTesting([] { return false; });
    app.applicationDidFinishLaunching();
    QVERIFY(app.window()->window()->isVisible());
    QVERIFY(app.applicationShouldTerminateAfterLastWindowClosed());
}

void TestApp::hiddenStartWaitsForATray_data()
{
    QTest::addColumn<int>("trayAfterMs"); // -1: no tray at all
    QTest::addColumn<bool>("shown");
    QTest::newRow("no tray comes: the window shows") << -1 << true;
    QTest::newRow("the panel comes late: stays hidden") << 150 << false;
}

void TestApp::hiddenStartWaitsForATray()
{
    QFETCH(int, trayAfterMs);
    QFETCH(bool, shown);
    App app([] { return new QWidget; });
    app.setArgumentsForTesting({ QStringLiteral("tossline"), QStringLiteral("--hidden") });
    QElapsedTimer clock;
    clock.start();
    app.setTrayAvailableForTesting([&] { return trayAfterMs >= 0 && clock.elapsed() >= trayAfterMs; });
    app.setTrayWaitForTesting(600, 20);
    app.applicationDidFinishLaunching();
    // A login start gives the panel its time: nothing shows at once.
    QVERIFY(!app.window()->window()->isVisible());
    QTest::qWait(400);
    QVERIFY(!app.window()->window()->isVisible());
    QTest::qWait(500);
    QCOMPARE(app.window()->window()->isVisible(), shown);
}

void TestApp::hostReportsDuringTheTrayWaitShowNothing_data()
{
    QTest::addColumn<bool>("panelComes");
    QTest::addColumn<bool>("shown");
    QTest::newRow("the panel comes within the wait: tray only") << true << false;
    QTest::newRow("no panel comes: the wait's end shows the window") << false << true;
}

// A login start: the tray host reports (still without a tray) before the panel is up. Only the
// end of the wait may bring the window up.
void TestApp::hostReportsDuringTheTrayWaitShowNothing()
{
    QFETCH(bool, panelComes);
    QFETCH(bool, shown);
    FakeTrayHost host;
    host.set(false);
    TrayHost::setForTesting(&host);
    const auto restore = qScopeGuard([] { TrayHost::setForTesting(nullptr); });
    App app([] { return new QWidget; });
    app.setArgumentsForTesting({ QStringLiteral("tossline"), QStringLiteral("--hidden") });
    app.setTrayWaitForTesting(600, 20);
    app.applicationDidFinishLaunching();
    QWidget *window = app.window()->window();
    QTest::qWait(50);
    host.set(false);
    QTest::qWait(50);
    QVERIFY(!window->isVisible());
    if (panelComes)
        host.set(true);
    QTest::qWait(150);
    QVERIFY(!window->isVisible());
    QTest::qWait(700);
    QCOMPARE(window->isVisible(), shown);
}

void TestApp::closingTheWindowQuitsOnlyWithoutATray_data()
{
    QTest::addColumn<bool>("tray");
    QTest::newRow("tray") << true;
    QTest::newRow("no tray") << false;
}

void TestApp::closingTheWindowQuitsOnlyWithoutATray()
{
    QFETCH(bool, tray);
    App app([] { return new QWidget; });
    app.setArgumentsForTesting({ QStringLiteral("tossline") });
    app.setTrayAvailableForTesting([&] { return tray; });
    int quits = 0;
    app.setQuitForTesting([&] { ++quits; });
    app.applicationDidFinishLaunching();
    QWidget *window = app.window()->window();
    QVERIFY(window->isVisible());
    QVERIFY(window->close());
    QVERIFY(!window->isVisible());
    QTest::qWait(50);
    QCOMPARE(quits, tray ? 0 : 1);
    // Hiding it another way is not closing it.
    app.applicationShouldHandleReopen(false);
    window->hide();
    QTest::qWait(50);
    QCOMPARE(quits, tray ? 0 : 1);
}

void TestApp::menuCheckBoxRimStandsOut_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// "Open at Login", unchecked: the strongest contrast inside its box against the menu's background
// is the rim's.
void TestApp::menuCheckBoxRimStandsOut()
{
    QFETCH(bool, dark);
    const QPalette before = QGuiApplication::palette();
    const auto restore = qScopeGuard([&] { QGuiApplication::setPalette(before); });
    App app([] { return new QWidget; });
    app.setArgumentsForTesting({ QStringLiteral("tossline"), QStringLiteral("--hidden") });
    app.applicationDidFinishLaunching();
    // The desktop's scheme, as the appearance service hands it to the application.
    QGuiApplication::setPalette(dark ? PortalAppearance::darkPalette() : PortalAppearance::lightPalette());
    QMenu *menu = app.bar()->attachedMenu();
    menu->popup(QPoint(0, 0));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QAction *login = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->isCheckable())
            login = action;
    }
    QVERIFY(login);
    QVERIFY(!login->isChecked());
    const QImage image = menu->grab().toImage();
    menu->hide();
    const QString shots = qEnvironmentVariable("VL_BUILD_DIR", QDir::tempPath()) + QStringLiteral("/shots");
    QDir().mkpath(shots);
    image.save(shots + QStringLiteral("/app-menu-%1.png").arg(dark ? "dark" : "light"));
    const QRect row = menu->actionGeometry(login);
    const qreal ratio = image.devicePixelRatio();
    const auto at = [&](int x, int y) { return image.pixelColor(QPoint(x, y) * ratio); };
    const QColor background = at(row.right() - 4, row.center().y());
    const auto luminance = [](const QColor &c) {
        const auto channel = [](qreal v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const auto contrast = [&](const QColor &a, const QColor &b) {
        const qreal la = luminance(a), lb = luminance(b);
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    qreal best = 1;
    // The box sits in a square at the row's start, before the title.
    for (int x = row.left(); x < row.left() + row.height(); ++x) {
        for (int y = row.top(); y <= row.bottom(); ++y)
            best = std::max(best, contrast(at(x, y), background));
    }
    QVERIFY2(best >= 3.0, qPrintable(QStringLiteral("rim contrast %1:1").arg(best, 0, 'f', 2)));
}

// The app started hidden, its icon in a tray host that a test takes away and brings back.
struct HiddenInTray {
    FakeTrayHost host;
    std::optional<App> app;
    int quits = 0;
    HiddenInTray()
    {
        TrayHost::setForTesting(&host);
        app.emplace([] { return new QWidget; });
        app->setArgumentsForTesting({ QStringLiteral("tossline"), QStringLiteral("--hidden") });
        app->setQuitForTesting([this] { ++quits; });
        app->applicationDidFinishLaunching();
    }
    ~HiddenInTray()
    {
        app.reset();
        TrayHost::setForTesting(nullptr);
    }
};

// The panel ends while the app sits in the tray with its window closed: the window comes up as
// the only way in, and closing it quits, as on a desktop without a tray.
void TestApp::trayHostGoingAwayBringsTheWindowUp()
{
    HiddenInTray tray;
    FakeTrayHost &host = tray.host;
    App &app = *tray.app;
    const int &quits = tray.quits;
    QWidget *window = app.window()->window();
    QVERIFY(!window->isVisible());
    QVERIFY(!app.applicationShouldTerminateAfterLastWindowClosed());

    host.set(false);
    QVERIFY(window->isVisible());
    QVERIFY(app.applicationShouldTerminateAfterLastWindowClosed());
    QVERIFY(window->close());
    QTRY_COMPARE(quits, 1);
}

// A panel that comes back hides nothing the person has open; from then on closing the window
// leaves the app in the tray again.
void TestApp::trayHostComingBackHidesNothing()
{
    HiddenInTray tray;
    FakeTrayHost &host = tray.host;
    App &app = *tray.app;
    const int &quits = tray.quits;
    QWidget *window = app.window()->window();

    host.set(false);
    QVERIFY(window->isVisible());
    host.set(true);
    QVERIFY(window->isVisible());
    QVERIFY(!app.applicationShouldTerminateAfterLastWindowClosed());
    QVERIFY(window->close());
    // The close has gone through and was not taken as a quit.
    QTRY_VERIFY(!window->isVisible());
    QCoreApplication::processEvents();
    QCOMPARE(quits, 0);

    // An open window stays as it is when the panel goes.
    app.applicationShouldHandleReopen(false);
    host.set(false);
    host.set(true);
    QVERIFY(window->isVisible());
    QCOMPARE(quits, 0);
}

void TestApp::dotFollowsTheChecks()
{
    App app([] { return new QWidget; });
    app.setArgumentsForTesting({ QStringLiteral("tossline"), QStringLiteral("--hidden") });
    app.setTrayAvailableForTesting([] { return true; });
    QSignalSpy published(&AirDropState::shared(), &AirDropState::changed);
    app.applicationDidFinishLaunching();
    QCOMPARE(app.bar()->dot(), VLStatusItem::Dot::gray);
    // The launch's refresh publishes visibility, its certainty and the checks.
    QTRY_VERIFY_WITH_TIMEOUT(published.count() >= 3, 20000);
    QVERIFY(!AirDropState::shared().checks().isEmpty());
    QCOMPARE(app.bar()->dot(), static_cast<VLStatusItem::Dot>(AirDropState::shared().dot()));
}

void TestApp::firstIconBeforeFirstScanResult()
{
    // A hidden start: the icon with its gray dot is in place when the launch ends; the first
    // scan's result comes after it and turns the dot; the window's content is still not built.
    int built = 0;
    App app([&built] {
        ++built;
        return new QWidget;
    });
    app.setArgumentsForTesting({ QStringLiteral("tossline"), QStringLiteral("--hidden") });
    app.setTrayAvailableForTesting([] { return true; });
    QStringList order;
    QSignalSpy published(&AirDropState::shared(), &AirDropState::changed);
    connect(&AirDropState::shared(), &AirDropState::changed, &app, [&order] {
        if (!order.contains(QStringLiteral("scan")))
            order << QStringLiteral("scan");
    });
    app.applicationDidFinishLaunching();
    QVERIFY(app.bar());
    QCOMPARE(app.bar()->dot(), VLStatusItem::Dot::gray);
    QVERIFY(!app.bar()->item()->image().isNull());
    QVERIFY(app.bar()->item()->isVisible());
    order << QStringLiteral("icon");

    // The launch's refresh publishes visibility, its certainty and the checks, then the dot.
    QTRY_VERIFY_WITH_TIMEOUT(published.count() >= 3, 20000);
    QCOMPARE(order, (QStringList { QStringLiteral("icon"), QStringLiteral("scan") }));
    QVERIFY(!AirDropState::shared().checks().isEmpty());
    QCOMPARE(app.bar()->dot(), static_cast<VLStatusItem::Dot>(AirDropState::shared().dot()));
    QVERIFY(app.timer()->isActive());
    QCOMPARE(built, 0);
    QVERIFY(!app.window()->window()->isVisible());
}

void TestApp::menu_data()
{
    QTest::addColumn<bool>("ru");
    QTest::addColumn<bool>("history");
    QTest::addColumn<QStringList>("expected");
    const QString summary = QStringLiteral("<summary>");
    QTest::newRow("en, no history") << false << false
                                    << QStringList { summary, "—", "Off", "Contacts Only", "Everyone", "—",
                                           "Send Files…", "Open Tossline", "Check Now", "AirDrop in Finder",
                                           "Open Downloads", "Bluetooth Settings", "—", "Open at Login", "Quit" };
    QTest::newRow("en, history") << false << true
                                 << QStringList { summary, "—", "Off", "Contacts Only", "Everyone", "—", "Send Files…",
                                        "Send again: a and 2 more", "Open Tossline", "Check Now", "AirDrop in Finder",
                                        "Open Downloads", "Bluetooth Settings", "—", "Open at Login", "Quit" };
    QTest::newRow("ru, history") << true << true
                                 << QStringList { summary, "—", "Выкл", "Только контакты", "Для всех", "—",
                                        "Отправить файлы…", "Ещё раз: a и ещё 2", "Открыть «Тосслайн»",
                                        "Проверить сейчас", "AirDrop в Finder", "Открыть «Загрузки»",
                                        "Настройки Bluetooth", "—", "Запускать при входе", "Выйти" };
}

void TestApp::menu()
{
    QFETCH(bool, ru);
    QFETCH(bool, history);
    QFETCH(QStringList, expected);
    L::setForTesting(ru);
    HistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.date = QDateTime::currentDateTimeUtc();
    entry.names = { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") };
    entry.paths = { QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c") };
    Sender::shared().setHistory(history ? QList<HistoryEntry> { entry } : QList<HistoryEntry> {});

    App app([] { return new QWidget; });
    const std::unique_ptr<QMenu> menu = built(app);
    expected[0] = AirDropState::shared().summary();
    QCOMPARE(titles(menu.get()), expected);
    QVERIFY(!menu->actions().first()->isEnabled());

    // The check mark stands on the current visibility only; keys as listed.
    const QList<QAction *> items = menu->actions();
    // The others are plain items: no empty check box, no symbol.
    for (int i = 2; i <= 4; ++i) {
        const bool current = int(AirDropState::shared().visibility()) == i - 2;
        QCOMPARE(items.at(i)->isChecked(), current);
        QCOMPARE(items.at(i)->isCheckable(), current);
        QCOMPARE(items.at(i)->icon().isNull(), !current);
    }
    QCOMPARE(items.at(6)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    QCOMPARE(items.last()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    QVERIFY(!items.at(items.size() - 2)->isChecked()); // not registered at login
}

void TestApp::menuFollowsTheHistory()
{
    FakeSharing sharing;
    L::setForTesting(false);
    Sender::shared().setHistory({});
    App app([] { return new QWidget; });
    app.setArgumentsForTesting({ QStringLiteral("tossline"), QStringLiteral("--hidden") });
    app.setTrayAvailableForTesting([] { return true; });
    app.applicationDidFinishLaunching();
    app.bar()->menuNeedsUpdate();
    QVERIFY(!titles(app.bar()->attachedMenu()).join(QLatin1Char('|')).contains(QStringLiteral("Send again")));
    const QString path = m_home->file(QStringLiteral("x.txt"));
    QFile(path).open(QIODevice::WriteOnly);
    Sender::shared().send({ QUrl::fromLocalFile(path) });
    // No opening of the menu in between: the attached menu already shows the new entry.
    QVERIFY(titles(app.bar()->attachedMenu()).contains(QStringLiteral("Send again: x.txt")));
}

void TestApp::sendAgainUsesTheNewestEntry()
{
    const TestHome &home = *m_home;
    FakeSharing sharing;
    L::setForTesting(false);
    const QString path = home.file(QStringLiteral("photo.jpg"));
    QFile(path).open(QIODevice::WriteOnly);
    Sender::shared().setHistory({});
    Sender::shared().send({ QUrl::fromLocalFile(path) });

    App app([] { return new QWidget; });
    const std::unique_ptr<QMenu> menu = built(app);
    QAction *again = menu->actions().at(7);
    QCOMPARE(again->text(), QStringLiteral("Send again: photo.jpg"));
    Sender::shared().setHistory({}); // the item keeps the entry it was built with
    again->trigger();
    QCOMPARE(Sender::shared().history().size(), 1);
    QCOMPARE(Sender::shared().history().first().paths, QStringList { path });
}

void TestApp::filesOnTheCommandLine()
{
    const QStringList files = App::filesIn({ QStringLiteral("/usr/bin/tossline"), QStringLiteral("--hidden"),
        QStringLiteral("/tmp/a b.txt"), QStringLiteral("file:///tmp/c.txt") });
    QCOMPARE(files, (QStringList { QStringLiteral("/tmp/a b.txt"), QStringLiteral("/tmp/c.txt") }));
    QVERIFY(App::filesIn({ QStringLiteral("/usr/bin/tossline") }).isEmpty());
}

void TestApp::serviceEntry()
{
    const TestHome &home = *m_home;
    qputenv("XDG_DATA_HOME", home.file(QStringLiteral("share")).toUtf8());
    QVERIFY(DesktopService::install());
    QFile file(DesktopService::entryPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY(text.contains(QStringLiteral("Name=Send via Tossline\n")));
    QVERIFY(text.contains(QStringLiteral("Name[ru]=Отправить через Тосслайн\n")));
    QVERIFY(text.contains(QStringLiteral(" %F\n")));
    QCOMPARE(DesktopService::entry(QStringLiteral("/opt/my $app")).section(QLatin1Char('\n'), 5, 5),
        QStringLiteral("Exec=\"/opt/my \\$app\" %F"));
}

QTEST_MAIN(TestApp)
#include "tst_app.moc"
