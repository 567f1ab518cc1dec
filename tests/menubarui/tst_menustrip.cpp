/*
 * Runs the menu bar strip end to end inside a throwaway home and checks what it shows, what it
 * saves and what it asks other apps to do. A test writes icon records and the list of hidden
 * bundles as JSON, builds a strip over fake proc and sys trees, starts it, then reads its entries,
 * items and menus. Triggered actions are checked through the fake app list, the captured notices
 * and the settings read back from disk. Hub, defaults, language and fakes are process-wide, so
 * init must set them before a strip exists and cleanup must take them down afterwards.
 */
#include "Velmora/menubar/MenuStrip.h"

#include "Velmora/core/VelmoraHub.h"
#include "Velmora/core/hub/MenuBarHub.h"
#include "Velmora/menubar/StatusItem.h"
#include "Velmora/ui/SymbolIcons.h"
#include "platform/Bundle.h"
#include "platform/PreferredLanguages.h"
#include "platform/RunningApps.h"
#include "platform/UserDefaults.h"
#include "support/FakeBarColors.h"
#include "support/FakeNotifications.h"
#include "support/TestHome.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMutex>
#include <QPainter>
#include <QProcess>
#include <QStyleFactory>
#include <QTest>
#include <QThreadPool>

#include <memory>

namespace {

// Asks the hub again at each call instead of keeping the path, because init resets the hub before
// each test.
const QString root()
{
    return VLHub::root();
}

// Running apps as the test declares them, with what they were asked to do.
class FakeRunningApps final : public RunningApps
{
public:
    // An unlisted bundle gives an empty list. That is the normal state, since init clears the list
    // and a test adds an app only when an action has to find it running.
    QList<RunningApp> withBundle(const QString &bundle) override
    {
        QMutexLocker locker(&lock);
        QList<RunningApp> out;
        for (const RunningApp &app : std::as_const(apps)) {
            if (app.bundleID == bundle)
                out << app;
        }
        return out;
    }
    bool activate(const RunningApp &) override { return false; }
    bool open(const RunningApp &, const QStringList &) override { return false; }
    bool announce(const QString &) override { return true; }
    // Only writes the request down: the app stays in the list, so a later lookup still finds it
    // running.
    bool terminate(const RunningApp &app) override
    {
        QMutexLocker locker(&lock);
        asked << QStringLiteral("terminate ") + app.bundleID;
        return true;
    }
    // With no arguments the entry is just "launch " and the path, which is the form the tests
    // compare against.
    bool launch(const QString &path, const QStringList &arguments) override
    {
        QMutexLocker locker(&lock);
        asked << QStringLiteral("launch ") + path + arguments.join(QLatin1Char(' '));
        return true;
    }
    // Returns a copy taken under the lock, so a polling check can call it repeatedly while
    // requests are still being added.
    QStringList requests()
    {
        QMutexLocker locker(&lock);
        return asked;
    }

    QMutex lock;
    QList<RunningApp> apps;
    QStringList asked;
};

// Looks at the menu's own actions and not inside submenus, and the text must match exactly. Null
// means no such entry, which one test uses to prove that an entry is absent.
QAction *findAction(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Turns separators into a dash so that one list comparison covers wording, order and grouping
// together.
QStringList texts(QMenu *menu)
{
    QStringList out;
    for (QAction *action : menu->actions())
        out << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return out;
}

} // namespace

// Qt Test calls init and cleanup around each test function and around each data row, so the light
// and dark rows of the picture test also start from a fresh home.
class TestMenuStrip : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Comes first because the files written below take their paths from this home.
        m_home = std::make_unique<TestHome>();
        VLHub::resetForTesting();
        VLMenuBar::resetRootForTesting();
        UserDefaults::setStandardDomain(QStringLiteral("app.orlin.os"));
        // The menu texts compared in the tests are Russian, so the language is fixed rather than
        // taken from the machine.
        PreferredLanguages::setForTesting(QStringList { QStringLiteral("ru") });
        m_notices = std::make_unique<FakeNotifications>();
        RunningApps::setForTesting(&m_apps);
        BarColors::setForTesting(&m_bar);
        m_bar.setDarkBar(false);
        // The fake is a plain member that lives through the whole run; without clearing, requests
        // from one test would show up in the next.
        m_apps.apps.clear();
        m_apps.asked.clear();
        QDir().mkpath(m_home->file(QStringLiteral("proc/net")));
        // The device entry marks eth0 as real hardware, so that its traffic is counted.
        QDir().mkpath(m_home->file(QStringLiteral("sys/class/net/eth0/device")));
        // The baseline for processor load: 100 + 100 + 800 = 1000 ticks, of which 800 are idle. A
        // load needs a second reading to compare with this one.
        writeFile("proc/stat", "cpu  100 0 100 800 0 0 0 0\n");
        writeFile("proc/meminfo", "MemTotal: 16000000 kB\nMemAvailable: 3000000 kB\n");
        // Two filler lines take the place of the table's headings. eth0 starts at 1000 bytes
        // received and 2000 sent.
        writeFile("proc/net/dev", "h\nh\n  eth0: 1000 1 0 0 0 0 0 0 2000 1 0 0 0 0 0 0\n");
        writeFile("sys/class/power_supply/BAT0/type", "Battery\n");
        // 18 percent and discharging is low enough for the yellow dot that the picture test
        // expects.
        writeFile("sys/class/power_supply/BAT0/capacity", "18\n");
        writeFile("sys/class/power_supply/BAT0/status", "Discharging\n");
    }

    void cleanup()
    {
        // Drops the shared strip first, then lets pool work finish, and only then removes the
        // fakes and the home. In another order, late work could still reach an object or a folder
        // that is gone.
        VLMenuStrip::resetForTesting();
        QThreadPool::globalInstance()->waitForDone();
        RunningApps::setForTesting(nullptr);
        BarColors::setForTesting(nullptr);
        PreferredLanguages::setForTesting(std::nullopt);
        m_notices.reset();
        m_home.reset();
        UserDefaults::resetForTesting();
    }

    // Covers the conditions for starting: no identifier, another app's identifier and the
    // environment switch each leave the shared strip unset, and a second start keeps the first
    // instance.
    void startsOnlyInTheHost()
    {
        VLMenuStrip::startIfHost(std::nullopt);
        VLMenuStrip::startIfHost(QStringLiteral("app.orlin.parcelo"));
        QVERIFY(!VLMenuStrip::shared());
        // With this value even the host's identifier starts nothing. The variable belongs to the
        // whole process, so it is unset again before the later checks expect a strip.
        qputenv("VL_STRIP", "0");
        VLMenuStrip::startIfHost(QStringLiteral("app.orlin.os"));
        QVERIFY(!VLMenuStrip::shared());
        qunsetenv("VL_STRIP");

        // Every status item offers to start it; the host's is the one that does.
        Bundle bundle;
        bundle.identifier = QStringLiteral("app.orlin.parcelo");
        Bundle::setMain(bundle);
        {
            VLStatusItem item(QStringLiteral("checkmark"), VLStatusItem::Dot::green);
            // Absence cannot be polled for, so the event loop gets a fixed 50 ms in which a wrong
            // start would show itself.
            QTest::qWait(50);
            QVERIFY(!VLMenuStrip::shared());
        }
        bundle.identifier = QStringLiteral("app.orlin.os");
        Bundle::setMain(bundle);
        VLStatusItem item(QStringLiteral("checkmark"), VLStatusItem::Dot::green);
        QTRY_VERIFY(VLMenuStrip::shared());
        VLMenuStrip *first = VLMenuStrip::shared();
        VLMenuStrip::startIfHost(QStringLiteral("app.orlin.os"));
        QCOMPARE(VLMenuStrip::shared(), first);
        // cleanup does not touch the main bundle, so the test puts an empty one back itself.
        Bundle::setMain(Bundle {});
    }

    // Entries follow the hidden list, not the records: three apps have records, two are hidden,
    // and the third keeps its own icon and stays out of the strip.
    void modulesFollowTheHub()
    {
        addRecord("app.orlin.a", "Альфа", "checkmark", true, "yellow", "ждёт");
        addRecord("app.orlin.b", "Бета", "paperplane", false, "red");
        addRecord("app.orlin.seen", "Видно", "clock", true);
        VLMenuBar::writeJSON(QStringList { "app.orlin.a", "app.orlin.b" }, VLMenuBar::hiddenFile(root()));

        VLMenuStrip strip(sources());
        strip.start();
        QCOMPARE(strip.entries().size(), 2);
        QCOMPARE(strip.entries().at(0).dot, QStringLiteral("yellow"));
        // Бета was stored with a red dot, but its pid is 0: a stopped app shows gray whatever its
        // record says.
        QCOMPARE(strip.entries().at(1).dot, QStringLiteral("gray"));
        QVERIFY(strip.modulesItem());
        QCOMPARE(strip.modulesItem()->autosaveName(), QStringLiteral("app.orlin.os.strip.modules"));
        QCOMPARE(strip.modulesItem()->toolTip(), QStringLiteral("Альфа: ждёт вас\nБета: выключено"));
        // An icon slot is 20 wide, so two entries give 2 × 20 = 40.
        QCOMPARE(strip.modulesItem()->image().deviceIndependentSize(), QSizeF(40, 16));
        QVERIFY(strip.sensorsItem());
        // Starting the strip also stores a first position for the item, as positionsSeeded checks
        // in detail.
        QCOMPARE(UserDefaults::standard().number(VLStatusItem::positionKey("app.orlin.os.strip.modules")),
            std::optional<double>(306));
        // A click on the tray icon opens every module's menu in one.
        QMenu *shown = strip.modulesItem()->menu();
        QVERIFY(shown);
        // Sends the signal a real popup would send, since the test reads the actions without
        // opening the menu.
        emit shown->aboutToShow();
        QCOMPARE(texts(shown).mid(0, 3), (QStringList { "🟡 Альфа", "⚪ Бета", "—" }));
        QVERIFY(shown->actions().first()->menu());

        // One-icon mode off: nothing is hidden, so the modules item goes.
        VLVelmoraSettings suite;
        // The hidden file still lists both bundles, so this shows that the setting outweighs the
        // list.
        suite.oneIcon = false;
        VLMenuBar::writeJSON(QJsonValue(suite.toJson()), VLMenuBar::velmoraSettingsFile(root()));
        strip.reload();
        QVERIFY(strip.entries().isEmpty());
        QVERIFY(!strip.modulesItem());
    }

    void appsStartingAndStopping()
    {
        // A real process supplies a pid that can die during the test. Thirty seconds is longer
        // than the waits below, so it does not end by itself too early.
        QProcess child;
        child.start(QStringLiteral("/bin/sleep"), { QStringLiteral("30") });
        QVERIFY(child.waitForStarted());
        addRecord("app.orlin.a", "Альфа", "checkmark", true);
        // addRecord can only store the test's own pid or 0, so the record is read back and written
        // again with the child's pid.
        VLMenuBarIconRecord record = *VLMenuBar::readJSON<VLMenuBarIconRecord>(
            VLMenuBar::iconsDir(root()) + QStringLiteral("/app.orlin.a.json"));
        record.pid = qint32(child.processId());
        VLMenuBar::writeJSON(record, VLMenuBar::iconsDir(root()) + QStringLiteral("/app.orlin.a.json"));
        // Бета is listed as hidden before it has a record. Such a bundle gives no entry, hence a
        // size of 1 below.
        VLMenuBar::writeJSON(QStringList { "app.orlin.a", "app.orlin.b" }, VLMenuBar::hiddenFile(root()));
        VLMenuStrip strip(sources());
        strip.start();
        QCOMPARE(strip.entries().size(), 1);
        QVERIFY(strip.entries().first().alive);

        // An app that starts writes its record: the strip hears it without a notice.
        addRecord("app.orlin.b", "Бета", "paperplane", true);
        QTRY_COMPARE(strip.entries().size(), 2);
        // An app that stops writes nothing: the sensor tick notices it.
        child.kill();
        // Collects the child's exit status, so that its pid is really gone and does not linger as
        // a zombie.
        child.waitForFinished();
        // Allows 8 seconds instead of the default 5, because nothing announces the death and the
        // check has to wait for a tick. The entry stays in the list and only changes state.
        QTRY_VERIFY_WITH_TIMEOUT(!strip.entries().first().alive, 8000);
        QCOMPARE(strip.entries().first().dot, QStringLiteral("gray"));
    }

    // Two different notices sent back to back must lead to one reload, not two.
    void noticesCoalesce()
    {
        VLMenuStrip strip(sources());
        strip.start();
        // Counted after start, so that loading done by start itself does not disturb the
        // comparison.
        const int before = strip.reloads();
        m_notices->post(VLMenuBar::registeredNotice(), std::nullopt, {});
        m_notices->post(VLMenuBar::settingsNotice(), std::nullopt, {});
        QTRY_COMPARE(strip.reloads(), before + 1);
        // The count is already right at this point; the extra 900 ms would expose a second reload
        // that arrives late.
        QTest::qWait(900);
        QCOMPARE(strip.reloads(), before + 1);
    }

    // The saved choice keeps the fixed order net, disk, mem, cpu, battery. Switching cpu off and
    // on again puts it back in fourth place instead of adding it at the end.
    void sensorChoiceIsCanonical()
    {
        VLMenuStrip strip(sources());
        strip.start();
        QCOMPARE(strip.sensorIds(), VLStrip::allSensors());
        strip.toggleSensor(QStringLiteral("cpu"));
        QCOMPARE(VLMenuBar::settings(root()).sensors, std::optional<QStringList>({ "net", "disk", "mem", "battery" }));
        QVERIFY(m_notices->postedNames().contains(VLMenuBar::settingsNotice()));
        // Takes in the saved choice of four sensors before the same sensor is toggled again.
        strip.reload();
        strip.toggleSensor(QStringLiteral("cpu"));
        QCOMPARE(VLMenuBar::settings(root()).sensors, std::optional<QStringList>(VLStrip::allSensors()));

        // All off: the sensors item goes and the tail offers the default set back.
        VLMenuBarSettings settings = VLMenuBar::settings(root());
        // An empty list and no list are different settings: empty means that no sensors are shown,
        // while an absent value means the default set.
        settings.sensors = QStringList {};
        VLMenuBar::save(settings, root(), false);
        strip.reload();
        QVERIFY(!strip.sensorsItem());
        // The caller owns the returned menu. It can be built even though there are no entries and
        // no modules item here.
        std::unique_ptr<QMenu> menu(strip.modulesMenu());
        QAction *show = findAction(menu.get(), QStringLiteral("Показать датчики"));
        QVERIFY(show);
        show->trigger();
        // The default comes back by removing the stored choice, not by writing out all the names.
        QCOMPARE(VLMenuBar::settings(root()).sensors, std::nullopt);
    }

    // While the battery app shows its own icon, a battery sensor would repeat it and is left out.
    // Once that app is hidden, the strip shows the sensor again.
    void batterySensorHidesBehindTheBatteryApp()
    {
        addRecord("app.orlin.volten", "Вольтен", "battery.100percent", true);
        VLMenuStrip strip(sources());
        strip.start();
        QCOMPARE(strip.sensorIds(), (QStringList { "net", "disk", "mem", "cpu" }));
        VLMenuBar::writeJSON(QStringList { "app.orlin.volten" }, VLMenuBar::hiddenFile(root()));
        strip.reload();
        QCOMPARE(strip.sensorIds(), VLStrip::allSensors());
    }

    // Taking a module out is stored in the settings as stripOff, while the hidden list stays as it
    // was. The module can then be brought back from the sensors menu.
    void outOfTheStripAndBack()
    {
        addRecord("app.orlin.a", "Альфа", "checkmark", true);
        VLMenuBar::writeJSON(QStringList { "app.orlin.a" }, VLMenuBar::hiddenFile(root()));
        VLMenuStrip strip(sources());
        strip.start();
        std::unique_ptr<QMenu> menu(strip.modulesMenu());
        // With a single entry, the menu without a slot number is that module's own menu, so the
        // action sits at the top level.
        findAction(menu.get(), QStringLiteral("Убрать из ряда"))->trigger();
        QCOMPARE(VLMenuBar::settings(root()).stripOff, QStringList { "app.orlin.a" });
        strip.reload();
        // The only module has left, so the whole item goes, and with it the menu that was just
        // used.
        QVERIFY(!strip.modulesItem());

        menu.reset(strip.sensorsMenu());
        QAction *back = findAction(menu.get(), QStringLiteral("Вернуть в ряд"));
        QVERIFY(back && back->menu());
        QCOMPARE(texts(back->menu()), QStringList { "Альфа" });
        back->menu()->actions().first()->trigger();
        QVERIFY(VLMenuBar::settings(root()).stripOff.isEmpty());
        strip.reload();
        QVERIFY(strip.modulesItem());
    }

    // Covers how entries spread over slots, the menu behind a slot, and what the restart and open
    // actions do.
    void moduleMenus()
    {
        QStringList hidden;
        for (int i = 0; i < 15; ++i) {
            // Two-digit padding makes text order equal to number order, so 10 does not sort before
            // 02. Number 3 is the stopped one.
            const QString bundle = QStringLiteral("app.orlin.m%1").arg(i, 2, 10, QLatin1Char('0'));
            addRecord(bundle, QStringLiteral("Модуль %1").arg(i, 2, 10, QLatin1Char('0')), "clock", i != 3);
            hidden << bundle;
        }
        VLMenuBar::writeJSON(hidden, VLMenuBar::hiddenFile(root()));
        VLMenuStrip strip(sources());
        strip.start();
        QCOMPARE(strip.entries().size(), 14); // the stopped one shares the running ones' symbol
        // The width stops growing at ten slots: 10 × 20 = 200, although there are 14 entries.
        QCOMPARE(strip.modulesItem()->image().deviceIndependentSize(), QSizeF(200, 16));

        // 14 entries, at most 10: nine icons and the overflow slot at the left with five more.
        std::unique_ptr<QMenu> overflow(strip.modulesMenu(0));
        QCOMPARE(overflow->actions().first()->text(), QStringLiteral("Ещё модули Вельморы"));
        // Slots are numbered from the left while entries fill them from the right. The nine icons
        // take modules 00 to 09 without 03, which leaves 10 to 14 for slot 0.
        QCOMPARE(overflow->actions().at(1)->text(), QStringLiteral("🟢 Модуль 10"));
        QVERIFY(overflow->actions().at(1)->menu());
        QCOMPARE(texts(overflow.get()).mid(0, 7),
            (QStringList { "Ещё модули Вельморы", "🟢 Модуль 10", "🟢 Модуль 11",
                "🟢 Модуль 12", "🟢 Модуль 13", "🟢 Модуль 14", "—" }));
        // Slot 9 is the rightmost one and holds the first entry, module 00.
        std::unique_ptr<QMenu> rightmost(strip.modulesMenu(9));
        QCOMPARE(rightmost->actions().first()->text(), QStringLiteral("🟢 Модуль 00 — работает"));
        QCOMPARE(texts(rightmost.get()).mid(1),
            (QStringList { "—", "Открыть", "Перезапустить", "Выйти из программы", "—", "Убрать из ряда", "—",
                "Открыть Вельмору", "Выйти из Вельморы" }));

        // The tray's menu: every module with its own menu.
        std::unique_ptr<QMenu> combined(strip.modulesMenu());
        QCOMPARE(combined->actions().first()->text(), QStringLiteral("🟢 Модуль 00"));
        // Entries are counted by their submenus, because the tail of the menu has plain actions as
        // well. All 14 appear here, with no overflow split.
        int submenus = 0;
        for (QAction *action : combined->actions())
            submenus += action->menu() ? 1 : 0;
        QCOMPARE(submenus, 14);

        // Restart asks the app to quit and opens it again 2 seconds later.
        m_apps.apps = { RunningApp { 77, QStringLiteral("app.orlin.m00") } };
        findAction(rightmost.get(), QStringLiteral("Перезапустить"))->trigger();
        QTRY_COMPARE(m_apps.requests(), QStringList { "terminate app.orlin.m00" });
        // Four seconds leave room for the 2 second pause between quitting and launching.
        QTRY_COMPARE_WITH_TIMEOUT(m_apps.requests().size(), 2, 4000);
        QVERIFY(m_apps.requests().at(1).startsWith(QStringLiteral("launch ") + m_home->path()));

        findAction(rightmost.get(), QStringLiteral("Открыть"))->trigger();
        // Opening a running app posts a notice with its bundle as the object, so the app can show
        // itself; it is not launched a second time.
        QCOMPARE(m_notices->posted.last().name, VLMenuBar::openNotice());
        QCOMPARE(m_notices->posted.last().object, std::optional<QString>("app.orlin.m00"));
    }

    // A stopped app is offered a launch instead of open, restart and quit. The path to launch
    // comes from the app field of its record.
    void stoppedAppMenu()
    {
        addRecord("app.orlin.b", "Бета", "paperplane", false, "red");
        VLMenuBar::writeJSON(QStringList { "app.orlin.b" }, VLMenuBar::hiddenFile(root()));
        VLMenuStrip strip(sources());
        strip.start();
        std::unique_ptr<QMenu> menu(strip.modulesMenu());
        QCOMPARE(texts(menu.get()).mid(0, 3), (QStringList { "⚪ Бета — выключено", "—", "Запустить" }));
        findAction(menu.get(), QStringLiteral("Запустить"))->trigger();
        QCOMPARE(m_apps.requests(), QStringList { "launch " + m_home->file("Apps/Бета.app") });
    }

    // Seeding replaces a stored 330 with 306 but leaves a stored 123 alone. A text value is no
    // number, so it counts as missing and becomes 303.
    void positionsSeeded()
    {
        UserDefaults &defaults = UserDefaults::standard();
        const QString modules = VLStatusItem::positionKey(QStringLiteral("app.orlin.os.strip.modules"));
        const QString sensors = VLStatusItem::positionKey(QStringLiteral("app.orlin.os.strip.sensors"));
        defaults.set(modules, 330);
        defaults.set(sensors, 123.0);
        VLMenuStrip::seedPosition(QStringLiteral("app.orlin.os.strip.modules"), 306);
        VLMenuStrip::seedPosition(QStringLiteral("app.orlin.os.strip.sensors"), 303);
        QCOMPARE(defaults.number(modules), std::optional<double>(306));
        QCOMPARE(defaults.number(sensors), std::optional<double>(123));
        defaults.set(sensors, QStringLiteral("far"));
        VLMenuStrip::seedPosition(QStringLiteral("app.orlin.os.strip.sensors"), 303);
        QCOMPARE(defaults.number(sensors), std::optional<double>(303));
    }

    void sensorsMenuAndPicture_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // Checks the sensors menu and the readings, then saves pictures of both menus and of the bar
    // in the row's colours.
    void sensorsMenuAndPicture()
    {
        QFETCH(bool, dark);
        VLSymbolIcons::setThemeIconsEnabled(false);
        // Fusion is drawn by Qt itself, so the pictures do not follow the desktop's own style.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        const QPalette old = QApplication::palette();
        if (dark) {
            QPalette palette;
            palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
            palette.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
            palette.setColor(QPalette::Base, QColor(0x2b, 0x2b, 0x2e));
            palette.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
            palette.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
            // Must come after the plain Text and WindowText calls, because those set the colour
            // for all groups, the disabled one included.
            palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x99, 0x99, 0x99));
            palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x99, 0x99, 0x99));
            QApplication::setPalette(palette);
        }
        m_bar.setDarkBar(dark);

        addRecord("app.orlin.a", "Альфа", "checkmark", true, "yellow", "ждёт");
        addRecord("app.orlin.b", "Бета", "paperplane", false, "red");
        // The symbol name does not exist, so drawing has to cope with an icon it cannot find.
        addRecord("app.orlin.c", "Гамма", "no.such.symbol", true, "red");
        VLMenuBar::writeJSON(
            QStringList { "app.orlin.a", "app.orlin.b", "app.orlin.c" }, VLMenuBar::hiddenFile(root()));
        VLMenuBarSettings settings;
        // This bundle has no record, so the way back into the strip has no name to show for it.
        settings.stripOff = { "app.orlin.gone" };
        VLMenuBar::save(settings, root(), false);
        VLMenuStrip strip(sources());
        strip.start();
        // A second sample covers an interval: processor load and network rates appear.
        writeFile("proc/stat", "cpu  182 0 100 818 0 0 0 0\n");
        writeFile("proc/net/dev", "h\nh\n  eth0: 2501000 1 0 0 0 0 0 0 32000 1 0 0 0 0 0 0\n");
        // Readings follow the fixed sensor order, so index 3 is the processor and 4 the battery.
        // Against init's baseline, 100 ticks passed and 18 of them were idle, which gives 82%.
        // Received bytes grew by 2,500,000 and sent bytes by 30,000.
        QTRY_COMPARE(strip.readings().size(), 5);
        QCOMPARE(strip.readings().at(3).text, QStringLiteral("82%"));
        QCOMPARE(strip.readings().at(3).dot, QStringLiteral("yellow"));
        QCOMPARE(strip.readings().at(4).dot, QStringLiteral("yellow"));

        std::unique_ptr<QMenu> menu(strip.sensorsMenu());
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Датчики Мака"));
        QAction *choice = findAction(menu.get(), QStringLiteral("Какие датчики показывать"));
        QVERIFY(choice && choice->menu());
        QCOMPARE(texts(choice->menu()), (QStringList { "Сеть ↓/↑", "Диск, занято", "Память", "Процессор", "Батарея" }));
        for (QAction *action : choice->menu()->actions())
            QVERIFY(action->isChecked());
        QVERIFY(findAction(menu.get(), QStringLiteral("Мониторинг системы")));
        QVERIFY(!findAction(menu.get(), QStringLiteral("Открыть Гауген")));
        QAction *back = findAction(menu.get(), QStringLiteral("Вернуть в ряд"));
        QVERIFY(back && back->menu());
        QCOMPARE(texts(back->menu()), QStringList { "app.orlin.gone" }); // no record: the identifier
        findAction(menu.get(), QStringLiteral("Мониторинг системы"))->trigger();
        QCOMPARE(m_apps.requests(), QStringList { "launch /System/Applications/Utilities/Activity Monitor.app" });

        // VL_BUILD_DIR has to be set: when it is empty the folder becomes /shots at the root of
        // the disk, and saving there normally fails.
        const QString dir = qEnvironmentVariable("VL_BUILD_DIR") + QStringLiteral("/shots");
        QDir().mkpath(dir);
        const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
        std::unique_ptr<QMenu> modules(strip.modulesMenu());
        for (const auto &[name, shown] :
            { std::pair { "strip-sensors-menu", menu.get() }, std::pair { "strip-modules-menu", modules.get() } }) {
            shown->popup(QPoint(20, 20));
            // The menu must be on screen before it is grabbed, and it is hidden afterwards so that
            // the next popup opens alone.
            QVERIFY(QTest::qWaitForWindowExposed(shown));
            QVERIFY(shown->grab().save(dir + QLatin1Char('/') + QLatin1String(name) + suffix));
            shown->hide();
        }
        // The two items as the bar shows them, on a bar of their colour.
        const QImage modulesImage = strip.modulesItem()->image();
        const QImage sensorsImage = strip.sensorsItem()->image();
        const QSizeF size(
            modulesImage.deviceIndependentSize().width() + 12 + sensorsImage.deviceIndependentSize().width(), 22);
        QImage bar = VLSymbolIcons::canvas(size, 2);
        bar.fill(dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(0xec, 0xec, 0xec));
        QPainter p(&bar);
        // An offset of 3 centres the 16 high image on the 22 high bar: (22 − 16) / 2 = 3.
        p.drawImage(QPointF(0, 3), modulesImage);
        p.drawImage(QPointF(modulesImage.deviceIndependentSize().width() + 12, 2), sensorsImage);
        // The painter must let go of the image before it is saved.
        p.end();
        QVERIFY(bar.save(dir + QStringLiteral("/strip-bar") + suffix));

        // The palette and the icon switch apply to the whole process and cleanup does not restore
        // them, so the test does.
        QApplication::setPalette(old);
        VLSymbolIcons::setThemeIconsEnabled(true);
    }

private:
    // The last path is the volume to measure, so disk figures come from the real disk that holds
    // the test's home.
    VLSensorSources sources() const
    {
        return { m_home->file(QStringLiteral("proc")), m_home->file(QStringLiteral("sys")), m_home->path() };
    }

    // Creates parent folders as needed and replaces old content, so a later call acts as a new
    // kernel reading. The file is closed, and so flushed, on return. A failed QVERIFY leaves this
    // helper but not the test that called it.
    void writeFile(const QString &relative, const QByteArray &bytes)
    {
        const QString path = m_home->file(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // Writes what a running app would publish about itself. The file is named after the bundle, so
    // calling it again for the same bundle replaces the record.
    void addRecord(const QString &bundle, const QString &name, const QString &symbol, bool alive,
        const QString &dot = QStringLiteral("green"), const QString &text = QString())
    {
        VLMenuBarIconRecord record;
        record.bundle = bundle;
        record.name = name;
        record.symbol = symbol;
        record.dot = dot;
        record.text = text;
        // The test's own pid is certain to be alive for the whole run, while 0 stands for an app
        // that is not running.
        record.pid = alive ? qint32(QCoreApplication::applicationPid()) : 0;
        record.app = m_home->file(QStringLiteral("Apps/") + name + QStringLiteral(".app"));
        QDir().mkpath(record.app);
        VLMenuBar::writeJSON(record, VLMenuBar::iconsDir(root()) + QLatin1Char('/') + bundle + QStringLiteral(".json"));
    }

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakeNotifications> m_notices;
    FakeRunningApps m_apps;
    FakeBarColors m_bar;
};

// Menus and images need a full QApplication, which this macro creates.
QTEST_MAIN(TestMenuStrip)
#include "tst_menustrip.moc"
