#include "Velmora/menubar/StatusItem.h"

#include "Velmora/core/VelmoraHub.h"
#include "Velmora/core/hub/MenuBarHub.h"
#include "Velmora/menubar/IconController.h"
#include "platform/Bundle.h"
#include "platform/GlobalHotKeys.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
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

private:
    void shoot(const QString &name);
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

QTEST_MAIN(TestTrayDemo)
#include "tst_traydemo.moc"
