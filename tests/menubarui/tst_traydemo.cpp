#include "Velmora/menubar/StatusItem.h"

#include "Velmora/core/VelmoraHub.h"
#include "Velmora/core/hub/MenuBarHub.h"
#include "Velmora/menubar/IconController.h"
#include "Velmora/menubar/MenuPanel.h"
#include "platform/Bundle.h"
#include "platform/GlobalHotKeys.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>

// The real tray on a real X display: run by tray-demo.sh under Xvfb with trayer as the tray host
// and a private session bus. On a desktop without a tray (the offscreen test runs) it skips.
class TestTrayDemo : public QObject
{
    Q_OBJECT
private slots:
    void showsThenHidesOnTheSettingsNotice();
    void globalKeyIsGrabbedOnTheDisplay();
    void clicksOnTheIconOpenAndCloseThePanel();

private:
    void shoot(const QString &name);
    void click(const QPoint &at);
};

void TestTrayDemo::shoot(const QString &name)
{
    const QString dir = qEnvironmentVariable("VL_BUILD_DIR") + QStringLiteral("/shots");
    QDir().mkpath(dir);
    QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen->grabWindow(0).save(dir + QLatin1Char('/') + name));
}

void TestTrayDemo::showsThenHidesOnTheSettingsNotice()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        QSKIP("this desktop has no system tray");
    const QString bundle = QStringLiteral("app.orlin.parcelo");
    Bundle main;
    main.identifier = bundle;
    main.info.insert(QStringLiteral("CFBundleDisplayName"), QStringLiteral("Тосслайн"));
    Bundle::setMain(main);
    UserDefaults::setStandardDomain(bundle);

    VLMenuBarSettings settings;
    settings.hotkeys.insert(bundle, QStringLiteral("⌃⌥⇧J"));
    VLMenuBar::save(settings, VLHub::root(), false);

    VLStatusItem item(QStringLiteral("dot.radiowaves.left.and.right"), VLStatusItem::Dot::green);
    QVERIFY(item.item()->isVisible());
    // The hot key of the hub settings is grabbed on the display.
    QVERIFY(item.bar()->hotKeyRegistered());
    QTRY_VERIFY_WITH_TIMEOUT(item.item()->tray()->geometry().isValid(), 5000);
    QTest::qWait(1000);
    QVERIFY(!item.isHidden());
    shoot(QStringLiteral("tray-demo-visible.png"));
    QVERIFY(QFile::exists(VLHub::root() + QStringLiteral("/icons/app.orlin.parcelo.json")));

    VLMenuBar::saveHidden({ bundle }, VLHub::root());
    Notifications::shared().post(VLMenuBar::settingsNotice());
    QTRY_VERIFY_WITH_TIMEOUT(!item.item()->isVisible(), 5000);
    QVERIFY(item.bar()->hiddenBySettings());
    QTest::qWait(1000);
    shoot(QStringLiteral("tray-demo-hidden.png"));
}

// A key registered here is really taken on the display: another client cannot grab it until
// it is given back.
void TestTrayDemo::globalKeyIsGrabbedOnTheDisplay()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("not an X11 display");
    GlobalHotKeys &keys = GlobalHotKeys::shared();
    const int id = keys.registerKey(40, 0x1800, [] {}); // ⌃⌥K
    QVERIFY(id > 0);

    xcb_connection_t *other = xcb_connect(nullptr, nullptr);
    QVERIFY(!xcb_connection_has_error(other));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    // The key code of K on this keyboard, as the other client sees it: the grab it is refused.
    const auto tryGrab = [&](xcb_keycode_t code, quint16 mods) {
        const auto cookie = xcb_grab_key_checked(other, 1, root, mods, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t *error = xcb_request_check(other, cookie);
        const bool refused = error != nullptr;
        std::free(error);
        if (!refused)
            xcb_ungrab_key(other, code, root, mods);
        return !refused;
    };
    // Find K's key code by trying every code with control+alt: exactly one is refused.
    int refused = 0;
    for (int code = 8; code < 256; ++code) {
        if (!tryGrab(xcb_keycode_t(code), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1))
            ++refused;
    }
    QCOMPARE(refused, 1);
    keys.unregisterKey(id);
    int refusedAfter = 0;
    for (int code = 8; code < 256; ++code) {
        if (!tryGrab(xcb_keycode_t(code), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1))
            ++refusedAfter;
    }
    QCOMPARE(refusedAfter, 0);
    xcb_disconnect(other);
}

// A real click of the X server's pointer, as a person's would be.
void TestTrayDemo::click(const QPoint &at)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
            QStringLiteral("1") });
    QVERIFY(xdotool.waitForFinished(5000));
    QCOMPARE(xdotool.exitCode(), 0);
}

// In panel mode a click on the real tray icon opens the drop-down panel under the icon, and a
// second click closes it again (the press that closes the pop-up does not reopen it).
void TestTrayDemo::clicksOnTheIconOpenAndCloseThePanel()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable() || QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("this desktop has no system tray");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is not installed");
    const QString bundle = QStringLiteral("app.orlin.parcelo");
    Bundle main;
    main.identifier = bundle;
    Bundle::setMain(main);
    UserDefaults::setStandardDomain(bundle);
    VLMenuBar::saveHidden({}, VLHub::root());

    VLStatusItem item(QStringLiteral("dot.radiowaves.left.and.right"), VLStatusItem::Dot::green);
    item.setMenuModel([] {
        return VLMenuModel({ VLMenuEntry::header(QStringLiteral("AirDrop")),
                               VLMenuEntry::info(QStringLiteral("Everyone can see this Mac"), VLMenuTone::green),
                               VLMenuEntry::action(
                                   QStringLiteral("Send files…"), QStringLiteral("send"), QStringLiteral("paperplane")),
                               VLMenuEntry::separator(), VLMenuEntry::action(QStringLiteral("Quit")) },
            true, false);
    });
    QTRY_VERIFY_WITH_TIMEOUT(item.item()->tray()->geometry().isValid(), 5000);
    QTest::qWait(500);
    const QRect icon = item.item()->tray()->geometry();

    click(icon.center());
    QTRY_VERIFY_WITH_TIMEOUT(item.panel()->isOpen(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(item.panel()->window()->isVisible(), 5000);
    QTest::qWait(500);
    const QRect panel = item.panel()->window()->frameGeometry();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(panel.top(), icon.bottom() + 1 + 4);
    QCOMPARE(panel.width(), VLMenuPanel::width);
    // Centred under the icon unless that would leave less than 6 points to the screen's edge.
    const int centred = icon.left() + icon.width() / 2 - VLMenuPanel::width / 2;
    QCOMPARE(panel.left(), std::min(std::max(centred, screen.left() + 6), screen.right() + 1 - VLMenuPanel::width - 6));
    shoot(QStringLiteral("tray-demo-panel.png"));

    click(icon.center());
    QTRY_VERIFY_WITH_TIMEOUT(!item.panel()->isOpen(), 5000);
    QTest::qWait(800);
    QVERIFY(!item.panel()->isOpen());
    QVERIFY(!item.panel()->window()->isVisible());
}

QTEST_MAIN(TestTrayDemo)
#include "tst_traydemo.moc"
