/*
 * Runs VLMenuBarIcon against fake notifications, hot keys and running apps, with its files under a
 * test home. A case puts settings on disk, builds a controller that reads them at once, then
 * reports, peeks, presses a key or posts a notice and checks what follows. The outcome is read
 * from four places: the JSON record, the item's visibility, the count of opens and the calls
 * logged by the fakes. Records are written in the background, so the helpers that read them wait
 * first. Peeks run on real timers, so the waits in those cases are chosen around the times set in
 * make().
 */
#include "Velmora/menubar/IconController.h"

#include "Velmora/core/hub/MenuBarHub.h"
#include "Velmora/menubar/StatusItem.h"
#include "platform/RunningApps.h"
#include "platform/UserDefaults.h"
#include "support/FakeGlobalHotKeys.h"
#include "support/FakeNotifications.h"
#include "support/TestHome.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

// The identifier make() gives its controller. The record's file name, the hidden list and the hot
// key settings are all keyed by it.
const QString bundle = QStringLiteral("app.orlin.parcelo");

// Running apps as a test declares them.
class FakeRunningApps final : public RunningApps
{
public:
    // Read afresh at each query, so a case can start an app after the controller is built by
    // appending its identifier.
    QStringList running;
    QList<RunningApp> withBundle(const QString &id) override
    {
        // A listed app has exactly one process, with the made-up pid 4242; an unlisted one gives
        // an empty list.
        return running.contains(id) ? QList<RunningApp> { RunningApp { 4242, id } } : QList<RunningApp> {};
    }
    bool activate(const RunningApp &) override { return false; }
    bool open(const RunningApp &, const QStringList &) override { return false; }
    bool announce(const QString &) override { return true; }
};

// Takes the size in points and multiplies it into pixels: 24 by 24 at ratio 2 is a 48 by 48 pixel
// image that still measures 24 points.
QImage imageOf(QSizeF points, qreal ratio = 1)
{
    QImage image((points * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    // Without the ratio the 48 pixels above would count as 48 points.
    image.setDevicePixelRatio(ratio);
    // A QImage made from a size alone has undefined pixels until it is filled.
    image.fill(Qt::black);
    return image;
}

} // namespace

class TestIconController : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startWritesTheRecordAndAnnouncesIt();
    void identicalReportsWriteOnce();
    void whyAloneRewritesAndIsCutAtGraphemes();
    void emptyWhyLeavesTheKeyOut();
    void hiddenListHidesAndPeekShowsOpensAndHidesAgain();
    void peekOpensAfterAMomentByDefault();
    void secondPeekRestartsTheTime();
    void applyDuringPeekDoesNotHide();
    void sharedShowHidesOnlyWhileAHostRuns();
    void hostNeverHidesThroughSharedShow();
    void openNoticeOnlyForThisBundle();
    void noOpenActionClicksTheItem();
    void hotKeyFromSettings();
    void unchangedHotKeyIsNotRegisteredAgain();
    void hotKeyChangesAndGoes();
    void unparsableHotKeyMeansNone();
    void loneNonFunctionKeyIsNotRegistered();
    void refusedRegistrationLeavesNoReference();
    void pressingTheKeyWhileVisibleOpensWithoutChangingVisibility();
    void lastRegisteredControllerOwnsTheKey();
    void refusedLoneKeyLeavesTheOwnerAlone();
    void delayedOpenDoesNothingOnceTheControllerIsGone();
    void imagesAreFittedToTheBar();

private:
    // Leaving the argument out gives an action that counts into m_opens, so a controller from here
    // has an open action in every case. A case that needs one without it builds the controller by
    // hand.
    std::unique_ptr<VLMenuBarIcon> make(std::function<void()> open = {});
    QString recordFile() const
    {
        return VLMenuBar::iconsDir(m_root) + QLatin1Char('/') + bundle + QStringLiteral(".json");
    }
    QJsonObject record() const;
    int registeredNotices() const;
    void writeSettings(const QMap<QString, QString> &hotkeys, bool notify);

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakeNotifications> m_notices;
    std::unique_ptr<FakeGlobalHotKeys> m_keys;
    std::unique_ptr<FakeRunningApps> m_apps;
    // Controllers get this as a raw pointer. They are locals of the cases, so they are gone before
    // cleanup() destroys the item.
    std::unique_ptr<VLStatusBarItem> m_item;
    QString m_root;
    // Has to be zeroed in init(), because Qt Test runs all the cases on one object.
    int m_opens = 0;
};

void TestIconController::init()
{
    m_home = std::make_unique<TestHome>();
    m_notices = std::make_unique<FakeNotifications>();
    m_keys = std::make_unique<FakeGlobalHotKeys>();
    // The fakes go in before a case builds its controller, since the constructor already registers
    // a hot key it finds in the settings.
    GlobalHotKeys::setForTesting(m_keys.get());
    m_apps = std::make_unique<FakeRunningApps>();
    RunningApps::setForTesting(m_apps.get());
    m_item = std::make_unique<VLStatusBarItem>();
    m_item->setImage(imageOf({ 16, 16 }));
    m_root = m_home->file(QStringLiteral("hub"));
    m_opens = 0;
}

void TestIconController::cleanup()
{
    VLMenuBarIcon::waitForRecords(); // no record of this case lands in the next one's home
    m_item.reset();
    // The static pointer is cleared before the fake is freed, here and for the hot keys below, so
    // it is never left pointing at a destroyed object.
    RunningApps::setForTesting(nullptr);
    m_apps.reset();
    GlobalHotKeys::setForTesting(nullptr);
    m_keys.reset();
    m_notices.reset();
    m_home.reset();
}

std::unique_ptr<VLMenuBarIcon> TestIconController::make(std::function<void()> open)
{
    if (!open)
        open = [this] { ++m_opens; };
    auto icon = std::make_unique<VLMenuBarIcon>(m_item.get(), QStringLiteral("dot.radiowaves.left.and.right"), bundle,
        VLMenuBarIcon::Names { QStringLiteral("Тосслайн"), QStringLiteral("Tossline") }, m_root, std::move(open));
    // A peek lasts 400 ms and the open action runs 100 ms into it. The waits in the cases are
    // counted from these two numbers, so change them together.
    icon->setTimingForTesting(400, 100);
    return icon;
}

// Waits for pending writes, then parses the file. A file that is missing or can't be opened gives
// an empty object, so lookups return empty values instead of failing here.
QJsonObject TestIconController::record() const
{
    VLMenuBarIcon::waitForRecords();
    QFile file(recordFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Counts the announcements made for this bundle, which the cases use as the number of record
// writes. Starting the controller accounts for the first, so one changed report brings the count
// to 2.
int TestIconController::registeredNotices() const
{
    VLMenuBarIcon::waitForRecords();
    int count = 0;
    for (const Notice &notice : m_notices->posted) {
        if (notice.name == VLMenuBar::registeredNotice() && notice.object == bundle)
            ++count;
    }
    return count;
}

// Saves a fresh settings object, so the map given replaces all earlier hot keys and an empty map
// removes them. With notify set, a running controller has taken the change in by the time this
// returns; without it, the settings are for a controller not built yet.
void TestIconController::writeSettings(const QMap<QString, QString> &hotkeys, bool notify)
{
    VLMenuBarSettings settings;
    settings.hotkeys = hotkeys;
    VLMenuBar::save(settings, m_root, notify);
}

void TestIconController::startWritesTheRecordAndAnnouncesIt()
{
    auto icon = make();
    const QJsonObject written = record();
    QCOMPARE(written.value(QStringLiteral("bundle")).toString(), bundle);
    QCOMPARE(written.value(QStringLiteral("name")).toString(), QStringLiteral("Тосслайн"));
    QCOMPARE(written.value(QStringLiteral("nameEn")).toString(), QStringLiteral("Tossline"));
    QCOMPARE(written.value(QStringLiteral("symbol")).toString(), QStringLiteral("dot.radiowaves.left.and.right"));
    QCOMPARE(written.value(QStringLiteral("dot")).toString(), QStringLiteral("gray"));
    QCOMPARE(written.value(QStringLiteral("pid")).toInteger(), QCoreApplication::applicationPid());
    QCOMPARE(written.value(QStringLiteral("canHide")).toBool(), true);
    // Values that were never given are left out of the record, not stored as empty strings.
    QVERIFY(!written.contains(QStringLiteral("why")));
    QVERIFY(!written.contains(QStringLiteral("group")));
    QCOMPARE(registeredNotices(), 1);
    QVERIFY(m_item->isVisible());
}

void TestIconController::identicalReportsWriteOnce()
{
    auto icon = make();
    icon->report(QStringLiteral("blue"), QStringLiteral("3"), QStringLiteral("sending"));
    // One notice from the start and one from this report.
    QCOMPARE(registeredNotices(), 2);
    // The record has its own colour names: a reported "blue" is stored as "green".
    QCOMPARE(record().value(QStringLiteral("dot")).toString(), QStringLiteral("green"));
    // With the file removed, an unwanted rewrite would show up as the file coming back, even if no
    // notice went with it.
    QVERIFY(QFile::remove(recordFile()));
    icon->report(QStringLiteral("blue"), QStringLiteral("3"), QStringLiteral("sending"));
    // "purple" is the same recorded dot as "blue".
    icon->report(QStringLiteral("purple"), QStringLiteral("3"), QStringLiteral("sending"));
    QCOMPARE(registeredNotices(), 2);
    QVERIFY(!QFile::exists(recordFile()));
    // Only the dot differs from the last report, and that is enough for a new write.
    icon->report(QStringLiteral("red"), QStringLiteral("3"), QStringLiteral("sending"));
    QCOMPARE(registeredNotices(), 3);
    QCOMPARE(record().value(QStringLiteral("dot")).toString(), QStringLiteral("red"));
}

void TestIconController::whyAloneRewritesAndIsCutAtGraphemes()
{
    auto icon = make();
    icon->report(QStringLiteral("red"), QString(), QStringLiteral("short"));
    QCOMPARE(registeredNotices(), 2);
    // 200 letters of two code units each (e and a combining acute accent).
    QString why;
    for (int i = 0; i < 200; ++i)
        why += QStringLiteral("e\u0301");
    // The dot and the second argument stay the same, so the third notice can only come from the
    // changed reason.
    icon->report(QStringLiteral("red"), QString(), why);
    QCOMPARE(registeredNotices(), 3);
    const QString stored = record().value(QStringLiteral("why")).toString();
    // The limit is 160 letters as a reader sees them: 160 letters of two code units are 320 units.
    // A limit of 160 units would have kept only 80 letters.
    QCOMPARE(stored, why.left(320));
    // A 200-character plain reason keeps its first 160.
    const QString plain(200, QLatin1Char('x'));
    icon->report(QStringLiteral("red"), QString(), plain);
    QCOMPARE(record().value(QStringLiteral("why")).toString(), QString(160, QLatin1Char('x')));
}

void TestIconController::emptyWhyLeavesTheKeyOut()
{
    auto icon = make();
    icon->report(QStringLiteral("green"), QString(), QStringLiteral("why"));
    QVERIFY(record().contains(QStringLiteral("why")));
    // The reason is taken back after it was stored, so the key has to disappear from a record that
    // already held it.
    icon->report(QStringLiteral("green"), QString(), QString());
    QVERIFY(!record().contains(QStringLiteral("why")));
}

void TestIconController::hiddenListHidesAndPeekShowsOpensAndHidesAgain()
{
    // Saved before the controller exists, so the constructor itself has to hide the item.
    VLMenuBar::saveHidden({ bundle }, m_root);
    auto icon = make();
    QVERIFY(icon->hiddenBySettings());
    QVERIFY(!m_item->isVisible());

    icon->peek();
    QVERIFY(m_item->isVisible());
    // The item appears at once, while the open action waits for its 100 ms.
    QCOMPARE(m_opens, 0);
    // The limit of 300 ms lies before the end of the 400 ms peek, so the item must still be
    // showing when the menu opens.
    QTRY_COMPARE_WITH_TIMEOUT(m_opens, 1, 300);
    QVERIFY(m_item->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!m_item->isVisible(), 1000);
    // Hiding at the end of the peek must not open the menu a second time.
    QCOMPARE(m_opens, 1);
}

void TestIconController::peekOpensAfterAMomentByDefault()
{
    VLMenuBar::saveHidden({ bundle }, m_root);
    // Built by hand and not through make(), so the default times stay in force.
    VLMenuBarIcon icon(
        m_item.get(), QStringLiteral("clock"), bundle, VLMenuBarIcon::Names {}, m_root, [this] { ++m_opens; });
    icon.peek();
    // After 100 ms the default delay must still be running; the next check then allows 400 ms
    // more.
    QTest::qWait(100);
    QCOMPARE(m_opens, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_opens, 1, 400);
    // A minute's peek is still running.
    QTest::qWait(300);
    QVERIFY(m_item->isVisible());
}

void TestIconController::secondPeekRestartsTheTime()
{
    VLMenuBar::saveHidden({ bundle }, m_root);
    auto icon = make();
    icon->peek();
    QTest::qWait(250);
    icon->peek();
    QTest::qWait(250); // 500 ms after the first peek, 250 after the second
    // The first peek alone would have ended at 400 ms, so at 500 ms the item is visible only
    // because the second one started the time again.
    QVERIFY(m_item->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!m_item->isVisible(), 1000);
    // Restarting the time does not merge the opens: one came about 100 ms after each peek.
    QCOMPARE(m_opens, 2);
}

void TestIconController::applyDuringPeekDoesNotHide()
{
    auto icon = make();
    QVERIFY(m_item->isVisible());
    VLMenuBar::saveHidden({ bundle }, m_root);
    icon->apply();
    QVERIFY(!m_item->isVisible());
    icon->peek();
    icon->apply(); // still hidden by settings, but peeking
    QVERIFY(icon->hiddenBySettings());
    QVERIFY(m_item->isVisible());
    // The hidden list empties during the peek: the peek's end applies the latest decision.
    VLMenuBar::saveHidden({}, m_root);
    icon->apply();
    // Outlasts the 400 ms peek, so the check sees what its end decided. An end that simply hid the
    // item again would fail here.
    QTest::qWait(600);
    QVERIFY(m_item->isVisible());
}

void TestIconController::sharedShowHidesOnlyWhileAHostRuns()
{
    // The shared setting asks for this icon to be hidden, but by itself it has no effect.
    UserDefaults::suite(VLMenuBar::sharedSuite()).set(QStringLiteral("menubar.show.") + bundle, false);
    auto icon = make();
    QVERIFY(!icon->hiddenBySettings());
    QVERIFY(m_item->isVisible());
    m_apps->running << QStringLiteral("app.orlin.os");
    // The controller does not watch for apps starting; the notice makes it decide again, now with
    // a host running. It carries no object and is still accepted, unlike the open notice.
    m_notices->post(VLMenuBar::settingsNotice(), std::nullopt, {});
    QVERIFY(icon->hiddenBySettings());
    QVERIFY(!m_item->isVisible());
}

void TestIconController::hostNeverHidesThroughSharedShow()
{
    const QString host = QStringLiteral("app.orlin.dralen");
    // The same setting and the same running app hide the icon in the case above. Here the
    // controller's own bundle is a host, and that alone keeps it visible.
    UserDefaults::suite(VLMenuBar::sharedSuite()).set(QStringLiteral("menubar.show.") + host, false);
    m_apps->running << QStringLiteral("app.orlin.os");
    VLMenuBarIcon icon(m_item.get(), QStringLiteral("clock"), host, VLMenuBarIcon::Names {}, m_root);
    QVERIFY(!icon.hiddenBySettings());
    QVERIFY(m_item->isVisible());
}

void TestIconController::openNoticeOnlyForThisBundle()
{
    auto icon = make();
    m_notices->post(VLMenuBar::openNotice(), QStringLiteral("app.orlin.other"), {});
    m_notices->post(VLMenuBar::openNotice(), std::nullopt, {});
    // Well past the 100 ms open delay, so a notice accepted by mistake would have been counted by
    // now.
    QTest::qWait(250);
    QCOMPARE(m_opens, 0);
    VLMenuBar::requestOpen(bundle);
    QTRY_COMPARE_WITH_TIMEOUT(m_opens, 1, 500);
}

void TestIconController::noOpenActionClicksTheItem()
{
    VLMenuBarIcon icon(m_item.get(), QStringLiteral("clock"), bundle, VLMenuBarIcon::Names {}, m_root);
    icon.setTimingForTesting(400, 50);
    // The spy is connected before the peek so that the click can't slip by unseen.
    QSignalSpy clicks(m_item.get(), &VLStatusBarItem::clicked);
    icon.peek();
    // With no action given, the controller makes the item emit its own click.
    QVERIFY(clicks.wait(500));
}

void TestIconController::hotKeyFromSettings()
{
    writeSettings(
        { { bundle, QStringLiteral("⌃⌥K") }, { QStringLiteral("app.orlin.other"), QStringLiteral("⌘F5") } }, false);
    auto icon = make();
    // The text "⌃⌥K" parses to key code 40 with modifiers 0x1800.
    QCOMPARE(icon->hotKey(), std::optional<VLHotKey>(VLHotKey { 40, 0x1800 }));
    // The settings hold keys for two apps, and only the one under this controller's bundle is
    // registered.
    QCOMPARE(m_keys->active.size(), size_t(1));
    QCOMPARE(m_keys->active.begin()->second.keyCode, 40u);
    QCOMPARE(m_keys->active.begin()->second.modifiers, 0x1800u);
    QVERIFY(icon->hotKeyRegistered());
    QCOMPARE(VLMenuBarIcon::hotKeyOwner(), icon.get());
}

void TestIconController::unchangedHotKeyIsNotRegisteredAgain()
{
    writeSettings({ { bundle, QStringLiteral("⌃⌥K") } }, false);
    auto icon = make();
    QCOMPARE(m_keys->registerCalls, 1);
    // The same key in another spelling is the same key.
    writeSettings({ { bundle, QStringLiteral("k ⌥⌃") } }, true);
    // Case, spaces and the order of the modifiers don't matter, so the comparison is between
    // parsed keys and not between texts.
    QCOMPARE(m_keys->registerCalls, 1);
    QCOMPARE(m_keys->unregisterCalls, 0);
}

void TestIconController::hotKeyChangesAndGoes()
{
    writeSettings({ { bundle, QStringLiteral("⌃⌥K") } }, false);
    auto icon = make();
    writeSettings({ { bundle, QStringLiteral("F5") } }, true);
    QCOMPARE(icon->hotKey(), std::optional<VLHotKey>(VLHotKey { 96, 0 }));
    // The old key is released when the new one is taken, which leaves exactly one active.
    QCOMPARE(m_keys->unregisterCalls, 1);
    QCOMPARE(m_keys->registerCalls, 2);
    QCOMPARE(m_keys->active.size(), size_t(1));
    QCOMPARE(m_keys->active.begin()->second.keyCode, 96u);

    writeSettings({}, true);
    QVERIFY(!icon->hotKey());
    QVERIFY(!icon->hotKeyRegistered());
    // Removing the entry releases the second key and registers nothing in its place.
    QCOMPARE(m_keys->unregisterCalls, 2);
    QCOMPARE(m_keys->registerCalls, 2);
    QVERIFY(m_keys->active.empty());
}

void TestIconController::unparsableHotKeyMeansNone()
{
    writeSettings({ { bundle, QStringLiteral("⌘Enter") } }, false);
    auto icon = make();
    QVERIFY(!icon->hotKey());
    // Text that can't be parsed never reaches the system: not even a failed attempt is counted.
    QCOMPARE(m_keys->registerCalls, 0);
    writeSettings({ { bundle, QStringLiteral("⌘K") } }, true);
    QVERIFY(icon->hotKeyRegistered());
    writeSettings({ { bundle, QStringLiteral("K") } }, true);
    QVERIFY(!icon->hotKey());
    QVERIFY(m_keys->active.empty());
}

void TestIconController::loneNonFunctionKeyIsNotRegistered()
{
    // "F" reads as the letter key without modifiers: stored and shown as it is, never grabbed.
    writeSettings({ { bundle, QStringLiteral("F") } }, false);
    auto icon = make();
    QCOMPARE(icon->hotKey(), std::optional<VLHotKey>(VLHotKey { 3, 0 }));
    QCOMPARE(icon->hotKey()->text(), QStringLiteral("F"));
    QCOMPARE(m_keys->registerCalls, 0);
    QVERIFY(!icon->hotKeyRegistered());
    // A lone function key is fine.
    writeSettings({ { bundle, QStringLiteral("F12") } }, true);
    // The first call in this case, since the letter before it caused none.
    QCOMPARE(m_keys->registerCalls, 1);
    QVERIFY(icon->hotKeyRegistered());
}

void TestIconController::refusedRegistrationLeavesNoReference()
{
    m_keys->refuse = true;
    writeSettings({ { bundle, QStringLiteral("⌃⌥K") } }, false);
    auto icon = make();
    // The parsed key is kept even though the system refused it, so the setting and the
    // registration can differ.
    QVERIFY(icon->hotKey());
    QVERIFY(!icon->hotKeyRegistered());
    m_keys->refuse = false;
    writeSettings({ { bundle, QStringLiteral("⌃⌥K") } }, true);
    QCOMPARE(m_keys->registerCalls, 1); // unchanged text: not tried again
}

void TestIconController::pressingTheKeyWhileVisibleOpensWithoutChangingVisibility()
{
    writeSettings({ { bundle, QStringLiteral("⌃⌥K") } }, false);
    auto icon = make();
    QVERIFY(m_keys->press(40, 0x1800));
    // Checks visibility every 10 ms for up to 300 ms, so even a brief hide between the press and
    // the open would be noticed.
    for (int i = 0; i < 30 && m_opens == 0; ++i) {
        QVERIFY(m_item->isVisible());
        QTest::qWait(10);
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_opens, 1, 500);
    QVERIFY(m_item->isVisible());
    QVERIFY(!icon->hiddenBySettings());
}

void TestIconController::lastRegisteredControllerOwnsTheKey()
{
    writeSettings(
        { { bundle, QStringLiteral("⌃⌥K") }, { QStringLiteral("app.orlin.second"), QStringLiteral("⌘J") } }, false);
    auto first = make();
    int secondOpens = 0;
    // The item and the counter are declared before the controller that points to them, so they are
    // destroyed after it.
    VLStatusBarItem otherItem;
    otherItem.setImage(imageOf({ 16, 16 }));
    VLMenuBarIcon second(&otherItem, QStringLiteral("clock"), QStringLiteral("app.orlin.second"),
        VLMenuBarIcon::Names {}, m_root, [&secondOpens] { ++secondOpens; });
    second.setTimingForTesting(400, 50);
    QCOMPARE(VLMenuBarIcon::hotKeyOwner(), &second);
    // The first controller's key now acts on the controller registered last.
    QVERIFY(m_keys->press(40, 0x1800));
    // The press was the first controller's key, yet the second one opens: a press acts on the
    // current owner, whichever key was pressed.
    QTRY_COMPARE_WITH_TIMEOUT(secondOpens, 1, 500);
    QCOMPARE(m_opens, 0);
}

void TestIconController::refusedLoneKeyLeavesTheOwnerAlone()
{
    writeSettings(
        { { bundle, QStringLiteral("⌃⌥K") }, { QStringLiteral("app.orlin.second"), QStringLiteral("F") } }, false);
    auto first = make();
    VLStatusBarItem otherItem;
    otherItem.setImage(imageOf({ 16, 16 }));
    int secondOpens = 0;
    VLMenuBarIcon second(&otherItem, QStringLiteral("clock"), QStringLiteral("app.orlin.second"),
        VLMenuBarIcon::Names {}, m_root, [&secondOpens] { ++secondOpens; });
    second.setTimingForTesting(400, 50);
    // Ownership moves only with a successful registration. A lone letter is not registered, so
    // building this controller changes nothing for the first.
    QVERIFY(!second.hotKeyRegistered());
    QCOMPARE(VLMenuBarIcon::hotKeyOwner(), first.get());
    // The first controller's key still opens the first controller's menu.
    QVERIFY(m_keys->press(40, 0x1800));
    QTRY_COMPARE_WITH_TIMEOUT(m_opens, 1, 500);
    QCOMPARE(secondOpens, 0);
}

void TestIconController::delayedOpenDoesNothingOnceTheControllerIsGone()
{
    VLMenuBar::saveHidden({ bundle }, m_root);
    auto icon = make();
    icon->peek();
    // Destroyed while the open is still waiting for its 100 ms.
    icon.reset();
    QTest::qWait(300);
    // The action captures only the test object, which is still alive, so a late call would show up
    // in the count.
    QCOMPARE(m_opens, 0);
}

void TestIconController::imagesAreFittedToTheBar()
{
    // Set before the controller exists, so the constructor has to fit an image that is already
    // there.
    m_item->setImage(imageOf({ 18, 18 }));
    auto icon = make();
    QCOMPARE(m_item->image().deviceIndependentSize(), QSizeF(16, 16));
    // Images set later are fitted too. The size is judged in points, 24 here and not 48 pixels,
    // and the template flag survives the scaling.
    m_item->setImage(imageOf({ 24, 24 }, 2), true);
    QCOMPARE(m_item->image().deviceIndependentSize(), QSizeF(16, 16));
    QVERIFY(m_item->isTemplate());
    // Wide images are left alone: this one is 18 points high like the first, which was shrunk, but
    // keeps its size.
    m_item->setImage(imageOf({ 60, 18 }));
    QCOMPARE(m_item->image().deviceIndependentSize(), QSizeF(60, 18));
}

// The class with Q_OBJECT is declared in this .cpp, so the moc output has to be included after it.
QTEST_MAIN(TestIconController)
#include "tst_iconcontroller.moc"
