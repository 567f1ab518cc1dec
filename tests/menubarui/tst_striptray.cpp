/*
 * Starts the real strip in a desktop tray and saves three screenshots: the tray alone, then with
 * each of the two menus open. The icon records and the hidden list are written to the hub before
 * the strip starts, so they are on disk when it reads them. The checks cover that items, readings
 * and pictures come about, not what the pictures show.
 */
#include "Velmora/menubar/MenuStrip.h"

#include "Velmora/core/VelmoraHub.h"
#include "Velmora/core/hub/MenuBarHub.h"
#include "Velmora/menubar/StatusItem.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>

// The strip in a real tray: run by strip-demo.sh under Xvfb with trayer as the tray host. On a
// desktop without a tray (the offscreen test runs) it skips.
class TestStripTray : public QObject
{
    Q_OBJECT
private slots:
    void showsBothItemsAndTheirMenus()
    {
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            QSKIP("this desktop has no system tray");
        UserDefaults::setStandardDomain(QStringLiteral("app.orlin.os"));
        const QString root = VLHub::root();
        QStringList hidden;
        const QList<std::pair<QString, QString>> apps { { "app.orlin.a", "checkmark" }, { "app.orlin.b", "paperplane" },
            { "app.orlin.c", "clock" } };
        for (const auto &[bundle, symbol] : apps) {
            VLMenuBarIconRecord record;
            record.bundle = bundle;
            // Cuts off the ten characters of "app.orlin.", so app.orlin.a is named "A".
            record.name = bundle.mid(10).toUpper();
            record.symbol = symbol;
            record.dot = bundle.endsWith(QLatin1Char('b')) ? QStringLiteral("red") : QStringLiteral("green");
            // The test's own process surely runs, so no other apps need starting.
            record.pid = qint32(QCoreApplication::applicationPid());
            VLMenuBar::writeJSON(
                record, VLMenuBar::iconsDir(root) + QLatin1Char('/') + bundle + QStringLiteral(".json"));
            hidden << bundle;
        }
        VLMenuBar::writeJSON(hidden, VLMenuBar::hiddenFile(root));

        VLMenuStrip::startIfHost(QStringLiteral("app.orlin.os"));
        VLMenuStrip *strip = VLMenuStrip::shared();
        QVERIFY(strip);
        QTRY_VERIFY(strip->modulesItem() && strip->sensorsItem());
        QTRY_COMPARE_WITH_TIMEOUT(strip->readings().size() >= 3, true, 3000);
        // The tray host draws in its own process, so the picture waits a fixed time.
        QTest::qWait(1500);
        const QString dir = qEnvironmentVariable("VL_BUILD_DIR") + QStringLiteral("/shots");
        QDir().mkpath(dir);
        // Window 0 means the whole screen, including the tray.
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QStringLiteral("/strip-tray.png")));
        strip->sensorsItem()->performClick();
        QTest::qWait(800);
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QStringLiteral("/strip-tray-sensors.png")));
        // Closed first so that the next picture shows the modules menu alone.
        strip->sensorsItem()->menu()->hide();
        strip->modulesItem()->performClick();
        QTest::qWait(800);
        QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QStringLiteral("/strip-tray-modules.png")));
        strip->modulesItem()->menu()->hide();
    }
};

QTEST_MAIN(TestStripTray)
#include "tst_striptray.moc"
