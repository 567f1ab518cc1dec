/*
 * Exercises the permission layer with a fake backend in place of the system's, so that no real
 * prompt or settings page appears. A test sets fields of the fake, calls VLAccess or VLAgent, then
 * compares the state it gets and what the fakes recorded. The automation target, the agent's paths
 * and the main bundle are process-wide, so init puts them back to known values before each test.
 * Answers to a request arrive through the event loop; those tests collect them in a Delivery and
 * wait with the QTRY macros.
 */
#include "Velmora/access/AccessCheck.h"
#include "Velmora/access/Agent.h"
#include "platform/Bundle.h"
#include "support/FakePermissionBackend.h"
#include "support/ServiceDoubles.h"
#include "support/TestHome.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>
#include <QThread>

using Capture = PermissionBackend::CaptureStatus;
using NotificationStatus = PermissionBackend::NotificationStatus;

namespace {

// Collects what a request delivers, and on which thread.
struct Delivery {
    // Kept as a list, not a last value, so that a second delivery of the same answer shows up as
    // well.
    QList<VLAccessState> states;
    // Sticky: one delivery on another thread sets it, and later ones on the main thread do not
    // clear it.
    bool offMain = false;

    std::function<void(VLAccessState)> callback()
    {
        // The callback holds a bare pointer to this Delivery, so the object must neither move nor
        // die while a request is pending. The tests keep it as a local and wait for the answers
        // before they return.
        return [this](VLAccessState state) {
            offMain = offMain || QThread::currentThread() != qApp->thread();
            states << state;
        };
    }
};

// Only the app flag varies, and the notification tests hang on it: without it a notifications
// check answers unknown and the backend is not asked.
void markAsApp(bool app)
{
    Bundle bundle;
    bundle.identifier = QStringLiteral("app.orlin.parcelo");
    bundle.path = QStringLiteral("/opt/tossline/bin");
    bundle.app = app;
    Bundle::setMain(bundle);
}

} // namespace

// Qt Test runs init and cleanup around each row of a data-driven test too, so rows do not see each
// other's backend or home folder.
class TestAccessCheck : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void automationState_data();
    void automationState();
    void check_data();
    void check();
    void fullDiskFollowsTheProtectedPlaces();
    void automationAsksTheTargetOfTheMoment();
    void notificationsOutsideAnAppAreUnknownWithoutAsking();
    void notificationsCheck_data();
    void notificationsCheck();
    void notificationsSilenceEndsAfterTheWait();
    void requestDeliversOnceOnTheMainThread_data();
    void requestDeliversOnceOnTheMainThread();
    void requestPromptsWhereTheSystemAsks();
    void hasSystemPrompt();
    void openScreenWithoutHubOpensTheFallbackPane();
    void openScreenWithHubOpensItsScreen_data();
    void openScreenWithHubOpensItsScreen();
    void openPanes();
    void openFullDiskPutsThePathOnTheClipboard();

private:
    // Owns the fake that the tests reach as m_double->backend; a new one for each test also starts
    // its counters and lists afresh.
    std::unique_ptr<PermissionBackendDouble> m_double;
    // The temporary home in which the full-disk and hub tests create the folders that VLAgent and
    // VLAccess look for.
    std::unique_ptr<TestHome> m_home;
};

// The home must exist before the agent's paths are set, as both are derived from it.
void TestAccessCheck::init()
{
    m_home = std::make_unique<TestHome>();
    m_double = std::make_unique<PermissionBackendDouble>();
    VLAgent::setHome(m_home->path());
    // Names a file that does not exist, so the system database cannot grant full disk access until
    // a test points this at a real one.
    VLAgent::setSystemTCC(m_home->file(QStringLiteral("no-system-db")));
    // One test leaves another target behind, while others expect com.apple.finder in the fake's
    // record, so it is set anew each time.
    VLAccess::setAutomationTarget(QStringLiteral("com.apple.finder"));
    markAsApp(false);
}

// Takes down the backend before the home, the reverse of init, and leaves an empty main bundle
// behind.
void TestAccessCheck::cleanup()
{
    m_double.reset();
    m_home.reset();
    Bundle::setMain({});
}

// Three codes have a meaning of their own: 0 is granted, -1743 denied, -1744 not determined. The
// last two rows stand for other codes, negative or positive, which must give unknown and not a
// refusal.
void TestAccessCheck::automationState_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<VLAccessState>("state");
    QTest::newRow("0") << 0 << VLAccessState::granted;
    QTest::newRow("-1743") << -1743 << VLAccessState::denied;
    QTest::newRow("-1744") << -1744 << VLAccessState::notDetermined;
    QTest::newRow("-600 (not running)") << -600 << VLAccessState::unknown;
    QTest::newRow("1") << 1 << VLAccessState::unknown;
}

void TestAccessCheck::automationState()
{
    QFETCH(int, code);
    QTEST(VLAccess::automationState(code), "state");
}

// Each row matters only in the column its kind reads: capture for microphone and camera, yes for
// accessibility and screen, code for automation. The other columns hold filler.
void TestAccessCheck::check_data()
{
    QTest::addColumn<VLAccessKind>("kind");
    QTest::addColumn<Capture>("capture");
    QTest::addColumn<bool>("yes"); // trusted, screen allowed
    QTest::addColumn<int>("code"); // automation; 1: no target descriptor
    QTest::addColumn<VLAccessState>("state");
    QTest::newRow("microphone authorized")
        << VLAccessKind::microphone << Capture::authorized << false << 0 << VLAccessState::granted;
    QTest::newRow("microphone not determined")
        << VLAccessKind::microphone << Capture::notDetermined << false << 0 << VLAccessState::notDetermined;
    // Restricted counts as a refusal, the same as denied, whereas a status the enum has no name
    // for gives unknown.
    QTest::newRow("camera restricted") << VLAccessKind::camera << Capture::restricted << false << 0
                                       << VLAccessState::denied;
    QTest::newRow("camera denied") << VLAccessKind::camera << Capture::denied << false << 0 << VLAccessState::denied;
    QTest::newRow("camera other") << VLAccessKind::camera << Capture::other << false << 0 << VLAccessState::unknown;
    QTest::newRow("accessibility trusted")
        << VLAccessKind::accessibility << Capture::other << true << 0 << VLAccessState::granted;
    // The system's answer here is a bare yes or no, and a no is reported as not determined, never
    // as denied. The screen row below follows the same rule.
    QTest::newRow("accessibility not trusted")
        << VLAccessKind::accessibility << Capture::other << false << 0 << VLAccessState::notDetermined;
    QTest::newRow("screen allowed") << VLAccessKind::screen << Capture::other << true << 0 << VLAccessState::granted;
    QTest::newRow("screen not allowed") << VLAccessKind::screen << Capture::other << false << 0
                                        << VLAccessState::notDetermined;
    QTest::newRow("automation refused") << VLAccessKind::automation << Capture::other << false << -1743
                                        << VLAccessState::denied;
    QTest::newRow("automation without target")
        << VLAccessKind::automation << Capture::other << false << 1 << VLAccessState::unknown;
    // All inputs are at their most favourable here, yet the result is unknown, which shows that
    // none of them is taken for a local network status.
    QTest::newRow("local network has no status")
        << VLAccessKind::localNetwork << Capture::authorized << true << 0 << VLAccessState::unknown;
}

void TestAccessCheck::check()
{
    QFETCH(VLAccessKind, kind);
    QFETCH(Capture, capture);
    QFETCH(bool, yes);
    QFETCH(int, code);
    FakePermissionBackend &backend = m_double->backend;
    backend.audio = backend.video = capture;
    backend.trusted = backend.screenAllowed = yes;
    // The code 1 is only this table's mark for an empty optional. -1743, for one, passes through
    // as it is and must come back as denied.
    backend.automationCode = code == 1 ? std::nullopt : std::optional<int>(code);
    QTEST(VLAccess::check(kind), "state");
    // A check never asks, and never starts a browse.
    QCOMPARE(backend.accessibilityPrompts, 0);
    QVERIFY(backend.browsedTypes.isEmpty());
    // The fake records an automation call as the target's name, with " ask" after it when the call
    // was allowed to prompt. The automation rows may therefore leave a bare name here, but not one
    // with the suffix.
    for (const QString &ask : backend.asksForAutomation())
        QVERIFY(!ask.endsWith(QLatin1String(" ask")));
}

// Walks from no evidence to each kind of proof in turn; the steps build on each other, so their
// order matters.
void TestAccessCheck::fullDiskFollowsTheProtectedPlaces()
{
    // The new home has no protected folder and the database path leads nowhere. Missing proof
    // reads as not determined, not as denied.
    QCOMPARE(VLAccess::check(VLAccessKind::fullDisk), VLAccessState::notDetermined);
    // A plain file where a protected folder belongs proves nothing.
    QDir(m_home->path()).mkpath(QStringLiteral("Library"));
    QFile mail(m_home->file(QStringLiteral("Library/Mail")));
    QVERIFY(mail.open(QIODevice::WriteOnly));
    mail.close();
    QCOMPARE(VLAccess::check(VLAccessKind::fullDisk), VLAccessState::notDetermined);
    // One readable protected folder is enough: Library/Mail is still a plain file at this point.
    QDir(m_home->path()).mkpath(QStringLiteral("Library/Cookies"));
    QCOMPARE(VLAccess::check(VLAccessKind::fullDisk), VLAccessState::granted);
    // A home without protected folders gives false while the database is missing. This is the
    // baseline that lets the last line credit its true to the database alone.
    QCOMPARE(VLAgent::fullDiskAccess(m_home->file(QStringLiteral("elsewhere"))), false);
    // The system database alone is enough.
    QFile db(m_home->file(QStringLiteral("system.db")));
    QVERIFY(db.open(QIODevice::WriteOnly));
    db.close();
    VLAgent::setSystemTCC(db.fileName());
    QCOMPARE(VLAgent::fullDiskAccess(m_home->file(QStringLiteral("elsewhere"))), true);
}

// Covers both ways the target is read: a check uses the one set at the time of the call, and a
// request keeps the one it began with.
void TestAccessCheck::automationAsksTheTargetOfTheMoment()
{
    FakePermissionBackend &backend = m_double->backend;
    backend.automationCode = 0;
    VLAccess::check(VLAccessKind::automation);
    VLAccess::setAutomationTarget(QStringLiteral("com.spotify.client"));
    VLAccess::check(VLAccessKind::automation);
    // Neither name carries the " ask" suffix, so both checks were silent, and the second one used
    // the new target.
    QCOMPARE(backend.asksForAutomation(), QStringList({ "com.apple.finder", "com.spotify.client" }));

    // A request takes the target before it leaves: a change afterwards does not move it.
    Delivery delivery;
    VLAccess::request(VLAccessKind::automation, delivery.callback());
    VLAccess::setAutomationTarget(QStringLiteral("com.apple.Music"));
    QTRY_COMPARE(delivery.states, QList<VLAccessState> { VLAccessState::granted });
    // The two silent checks come earlier in the same list, so only the last entry belongs to the
    // request.
    QCOMPARE(backend.asksForAutomation().last(), QStringLiteral("com.spotify.client ask"));
    QVERIFY(!delivery.offMain);
}

void TestAccessCheck::notificationsOutsideAnAppAreUnknownWithoutAsking()
{
    FakePermissionBackend &backend = m_double->backend;
    // The fake would grant both the check and the request if it were consulted. An unknown result
    // can thus only mean that it was passed over, which the count of 0 at the end confirms.
    backend.notification = NotificationStatus::authorized;
    backend.notificationAnswer = true;
    QCOMPARE(VLAccess::check(VLAccessKind::notifications), VLAccessState::unknown);
    Delivery delivery;
    VLAccess::request(VLAccessKind::notifications, delivery.callback());
    QVERIFY(delivery.states.isEmpty()); // delivered later, never inline
    QTRY_COMPARE(delivery.states, QList<VLAccessState> { VLAccessState::unknown });
    QVERIFY(!delivery.offMain);
    QCOMPARE(backend.notificationAsks.load(), 0);
}

// Provisional and ephemeral permission count as granted, as both let the app deliver
// notifications.
void TestAccessCheck::notificationsCheck_data()
{
    QTest::addColumn<NotificationStatus>("status");
    QTest::addColumn<VLAccessState>("state");
    QTest::newRow("authorized") << NotificationStatus::authorized << VLAccessState::granted;
    QTest::newRow("provisional") << NotificationStatus::provisional << VLAccessState::granted;
    QTest::newRow("ephemeral") << NotificationStatus::ephemeral << VLAccessState::granted;
    QTest::newRow("not determined") << NotificationStatus::notDetermined << VLAccessState::notDetermined;
    QTest::newRow("denied") << NotificationStatus::denied << VLAccessState::denied;
    QTest::newRow("other") << NotificationStatus::other << VLAccessState::unknown;
}

void TestAccessCheck::notificationsCheck()
{
    QFETCH(NotificationStatus, status);
    // Needed for every row: outside an app the check would give unknown whatever the status.
    markAsApp(true);
    m_double->backend.notification = status;
    QTEST(VLAccess::check(VLAccessKind::notifications), "state");
}

// No status is set, so the fake stays silent. The check blocks its caller for a limited time and
// then answers unknown instead of hanging.
void TestAccessCheck::notificationsSilenceEndsAfterTheWait()
{
    markAsApp(true);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(VLAccess::check(VLAccessKind::notifications), VLAccessState::unknown);
    // The lower bound shows that the check really waited for an answer, and the upper one that it
    // gave up; the wide gap leaves room for a slow machine.
    QVERIFY2(clock.elapsed() >= 1400 && clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    // One ask proves that unknown came from the silence and not from the shortcut taken outside an
    // app.
    QCOMPARE(m_double->backend.notificationAsks.load(), 1);
}

// The same refusal reads differently by kind: false gives denied for microphone, camera,
// notifications and automation, but not determined for accessibility and screen.
void TestAccessCheck::requestDeliversOnceOnTheMainThread_data()
{
    QTest::addColumn<VLAccessKind>("kind");
    QTest::addColumn<bool>("answer"); // the system's answer to the question
    QTest::addColumn<VLAccessState>("state");
    QTest::newRow("microphone allowed") << VLAccessKind::microphone << true << VLAccessState::granted;
    QTest::newRow("camera refused") << VLAccessKind::camera << false << VLAccessState::denied;
    QTest::newRow("notifications allowed") << VLAccessKind::notifications << true << VLAccessState::granted;
    QTest::newRow("notifications refused") << VLAccessKind::notifications << false << VLAccessState::denied;
    QTest::newRow("accessibility trusted") << VLAccessKind::accessibility << true << VLAccessState::granted;
    QTest::newRow("accessibility not yet") << VLAccessKind::accessibility << false << VLAccessState::notDetermined;
    QTest::newRow("screen after request") << VLAccessKind::screen << true << VLAccessState::granted;
    QTest::newRow("screen still off") << VLAccessKind::screen << false << VLAccessState::notDetermined;
    QTest::newRow("automation allowed") << VLAccessKind::automation << true << VLAccessState::granted;
    QTest::newRow("automation refused") << VLAccessKind::automation << false << VLAccessState::denied;
    // The answer is yes but has no effect: full disk access has no question to answer, and the
    // empty home offers no proof of it.
    QTest::newRow("full disk, no prompt") << VLAccessKind::fullDisk << true << VLAccessState::notDetermined;
}

// One body for all kinds: the answer is written to every field a request might read, and the kind
// decides which one counts.
void TestAccessCheck::requestDeliversOnceOnTheMainThread()
{
    QFETCH(VLAccessKind, kind);
    QFETCH(bool, answer);
    markAsApp(true);
    FakePermissionBackend &backend = m_double->backend;
    backend.captureAnswer = backend.notificationAnswer = backend.trusted = backend.screenAfterRequest = answer;
    // Automation answers with a code, so yes becomes 0 (granted) and no becomes -1743 (denied).
    backend.automationCode = answer ? 0 : -1743;
    Delivery delivery;
    VLAccess::request(kind, delivery.callback());
    // The event loop has not run since the request, so an entry here would mean that the callback
    // was called inline.
    QVERIFY(delivery.states.isEmpty());
    QTRY_COMPARE(delivery.states.size(), 1);
    QTEST(delivery.states.first(), "state");
    QVERIFY(!delivery.offMain);
    // Keeps the event loop turning a little longer, so that a second delivery would arrive before
    // the count is compared again.
    QTest::qWait(50);
    QCOMPARE(delivery.states.size(), 1);
}

// Three requests share one Delivery. Only the number of answers is awaited, because the order in
// which they arrive is not fixed.
void TestAccessCheck::requestPromptsWhereTheSystemAsks()
{
    FakePermissionBackend &backend = m_double->backend;
    Delivery delivery;
    VLAccess::request(VLAccessKind::accessibility, delivery.callback());
    VLAccess::request(VLAccessKind::screen, delivery.callback());
    VLAccess::request(VLAccessKind::automation, delivery.callback());
    QTRY_COMPARE(delivery.states.size(), 3);
    QCOMPARE(backend.accessibilityPrompts, 1);
    QCOMPARE(backend.screenRequests, 1);
    // The whole list is compared, so a silent check made on top of the prompting call would fail
    // here.
    QCOMPARE(backend.asksForAutomation(), QStringList { "com.apple.finder ask" });
}

// Runs over allKinds, so a kind added later is expected to have a prompt unless this line is
// changed.
void TestAccessCheck::hasSystemPrompt()
{
    for (VLAccessKind kind : VLAccess::allKinds())
        QCOMPARE(VLAccess::hasSystemPrompt(kind), kind != VLAccessKind::fullDisk);
}

// Nothing is created under the home's Applications folder here, so there is no hub app to find and
// the settings pane is opened instead.
void TestAccessCheck::openScreenWithoutHubOpensTheFallbackPane()
{
    ServiceDoubles services;
    VLAccess::openScreen(VLAccessKind::camera);
    QCOMPARE(services.settings.opened,
        QStringList { "x-apple.systempreferences:com.apple.preference.security?Privacy_Camera" });
    QVERIFY(services.workspace.urls.isEmpty());
    // Emptied so that the next comparison sees only the pane of the second call.
    services.settings.opened.clear();
    // The fallback never carries an app of its own, even for notifications.
    VLAccess::openScreen(VLAccessKind::notifications);
    QCOMPARE(services.settings.opened,
        QStringList { "x-apple.systempreferences:com.apple.Notifications-Settings.extension" });
}

void TestAccessCheck::openScreenWithHubOpensItsScreen_data()
{
    QTest::addColumn<QString>("location");
    QTest::newRow("app folder") << "Applications/Orlin OS.app";
    QTest::newRow("plain file will do") << "Applications/Orlin OS.app/";
}

// Creating the app's folder in the temporary home is all it takes for the hub to be found. The
// screen then opens by URL through the workspace, and the settings pane stays closed: one way or
// the other, not both.
void TestAccessCheck::openScreenWithHubOpensItsScreen()
{
    QFETCH(QString, location);
    ServiceDoubles services;
    QVERIFY(QDir(m_home->path()).mkpath(location));
    VLAccess::openScreen(VLAccessKind::camera);
    QCOMPARE(services.workspace.urls, QList<QUrl> { QUrl(QStringLiteral("orlin-os://access")) });
    QVERIFY(services.settings.opened.isEmpty());
}

// With an identifier the notifications pane gets "?id=" and that identifier; a call without one
// opens the plain pane. The list also fixes the order of the calls.
void TestAccessCheck::openPanes()
{
    ServiceDoubles services;
    VLAccess::open(VLAccessKind::notifications, QStringLiteral("app.orlin.parcelo"));
    VLAccess::open(VLAccessKind::automation);
    QCOMPARE(services.settings.opened,
        QStringList({ "x-apple.systempreferences:com.apple.Notifications-Settings.extension?id=app.orlin.parcelo",
            "x-apple.systempreferences:com.apple.preference.security?Privacy_Automation" }));
}

void TestAccessCheck::openFullDiskPutsThePathOnTheClipboard()
{
    ServiceDoubles services;
    // Other text goes in first, so the path found afterwards must have been put there by
    // openFullDisk.
    QGuiApplication::clipboard()->setText(QStringLiteral("old text"));
    VLAccess::openFullDisk(QStringLiteral("/opt/Orlin Agent.app"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("/opt/Orlin Agent.app"));
    QCOMPARE(services.settings.opened,
        QStringList { "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles" });
}

// With Qt Gui linked this creates the GUI application object that the clipboard and the event loop
// need. The moc file is included after it because the Q_OBJECT class is defined in this source
// file.
QTEST_MAIN(TestAccessCheck)
#include "tst_accesscheck.moc"
