/*
 * Runs the first-run permission wizard against a fake backend and a temporary reports folder. The
 * rules for being disabled, for what to ask and for the order are called directly with plain
 * values. The other tests go through startIfNeeded or the registered starter, then wait for a
 * window in VLAccessFirstRun::controller() or for the JSON report that stored reads back. The
 * environment variable, the reports folder, the bundle and the window are process-wide, so init
 * sets the first three and cleanup must close the window before it takes the fakes away.
 */
#include "Velmora/access/AccessFirstRun.h"
#include "Velmora/access/AccessFirstRunWindow.h"
#include "Velmora/access/AccessReport.h"
#include "Velmora/core/AccessLanguage.h"
#include "platform/Bundle.h"
#include "platform/ClassRegistry.h"
#include "support/FakeNotifications.h"
#include "support/FakePermissionBackend.h"
#include "support/ServiceDoubles.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

// When the first-run wizard opens, what it asks, and its start by name.
class TestAccessFirstRun : public QObject
{
    Q_OBJECT
private slots:
    // The language is set once for the whole run, because a test compares the window title with
    // its English text.
    void initTestCase();
    void init();
    void cleanup();
    void disabled_data();
    void disabled();
    void plan_data();
    void plan();
    void orderPutsNotificationsBeforeFullDisk();
    void opensWithOneAutomationRowAskedAtOnce();
    void nothingToAskStillRefreshesTheReport();
    void openWizardIsOnlyBroughtForward();
    void startRegistersByNameAndListensForAskAgain();

private:
    // Gives an empty object as long as there is no report, so tests can poll it.
    QJsonObject stored() const;
    void closeWizard();

    // Cleanup does not reset it: the folder stays until the next init replaces it or the test
    // object is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PermissionBackendDouble> m_backend;
    std::unique_ptr<ServiceDoubles> m_services;
};

void TestAccessFirstRun::initTestCase()
{
    VLAccess::setLanguage(QStringLiteral("en"));
}

void TestAccessFirstRun::init()
{
    // The test runner turns the wizard off for every test; these tests turn it back on.
    qputenv("VL_NO_ACCESS_PROMPT", "0");
    m_dir = std::make_unique<QTemporaryDir>();
    // Reports must go to the temporary folder before anything can start the wizard, which writes
    // one even when it has nothing to ask.
    VLAccess::setReportsDir(m_dir->path());
    m_backend = std::make_unique<PermissionBackendDouble>();
    m_services = std::make_unique<ServiceDoubles>();
    Bundle bundle;
    // The identifier names the report file that stored opens and is the one the ask-again
    // notification must carry.
    bundle.identifier = QStringLiteral("app.orlin.parcelo");
    bundle.path = QStringLiteral("/opt/tossline");
    bundle.app = true;
    bundle.info = { { QStringLiteral("CFBundleName"), QStringLiteral("Tossline") } };
    Bundle::setMain(bundle);
}

// The order matters: the window closes first, then background work ends, and only then do the
// fakes go, which both may still be using.
void TestAccessFirstRun::cleanup()
{
    closeWizard();
    // Report steps still running on the pool write before the folder goes.
    QThreadPool::globalInstance()->waitForDone();
    // Work finished on the pool may have queued calls for the main thread; they run here, while
    // the fakes still exist.
    QTest::qWait(50);
    m_services.reset();
    m_backend.reset();
    VLAccess::setReportsDir({});
    Bundle::setMain(Bundle());
    qputenv("VL_NO_ACCESS_PROMPT", "1");
}

QJsonObject TestAccessFirstRun::stored() const
{
    QFile file(VLAccess::reportFile(QStringLiteral("app.orlin.parcelo")));
    // A file that cannot be opened and one that is not valid JSON both end as an empty object, so
    // a half-written report reads as not there yet.
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

void TestAccessFirstRun::closeWizard()
{
    if (VLAccessFirstRunWindow *window = VLAccessFirstRun::controller()) {
        window->close();
        // Closing alone does not remove the window; the event loop has to run before it is
        // deleted.
        QTest::qWait(20);
    }
}

void TestAccessFirstRun::disabled_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("env"); // NAME=value
    QTest::addColumn<bool>("expected");
    const QStringList app { QStringLiteral("/usr/bin/tossline") };
    QTest::newRow("plain") << app << QStringList() << false;
    QTest::newRow("prompt off 1") << app << QStringList { "VL_NO_ACCESS_PROMPT=1" } << true;
    QTest::newRow("prompt off yes") << app << QStringList { "VL_NO_ACCESS_PROMPT=yes" } << true;
    // The value is compared with its case: "false" leaves the wizard on, but "FALSE" is a value
    // like any other and turns it off.
    QTest::newRow("prompt off FALSE") << app << QStringList { "VL_NO_ACCESS_PROMPT=FALSE" } << true;
    QTest::newRow("prompt empty") << app << QStringList { "VL_NO_ACCESS_PROMPT=" } << false;
    QTest::newRow("prompt 0") << app << QStringList { "VL_NO_ACCESS_PROMPT=0" } << false;
    QTest::newRow("prompt false") << app << QStringList { "VL_NO_ACCESS_PROMPT=false" } << false;
    // For the test session variable its presence counts, even with an empty value, unlike
    // VL_NO_ACCESS_PROMPT, where empty means not set.
    QTest::newRow("test session, empty") << app << QStringList { "XCTestSessionIdentifier=" } << true;
    QTest::newRow("test configuration") << app << QStringList { "XCTestConfigurationFilePath=/x" } << true;
    QTest::newRow("snapshot copy") << (app + QStringList { "--snapshot" }) << QStringList() << true;
    // A switch is recognised with a value attached as well, not only as a bare "--demo".
    QTest::newRow("demo with value") << (app + QStringList { "--demo=1" }) << QStringList() << true;
    QTest::newRow("copies allowed") << app << QStringList { "VL_ALLOW_COPIES=1" } << true;
    QTest::newRow("sandbox 0") << app << QStringList { "VL_SANDBOX=0" } << false;
    // The first argument is the program's path, so a switch's name in that place must not count.
    QTest::newRow("program path is not looked at") << QStringList { "--snapshot" } << QStringList() << false;
    QTest::newRow("force switch alone") << (app + QStringList { "--vl-access" }) << QStringList() << false;
}

void TestAccessFirstRun::disabled()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, env);
    QFETCH(bool, expected);
    // Starts empty instead of copying the process's environment, where init has set
    // VL_NO_ACCESS_PROMPT.
    QProcessEnvironment environment;
    // The name ends at the first equals sign and the value is all the rest.
    // "XCTestSessionIdentifier=" thus gives a variable that is present but empty, as its row
    // needs.
    for (const QString &entry : env)
        environment.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    QCOMPARE(VLAccessFirstRun::disabled(args, environment), expected);
}

void TestAccessFirstRun::plan_data()
{
    QTest::addColumn<bool>("withReport");
    QTest::addColumn<bool>("force");
    QTest::addColumn<QString>("expected");
    // camera granted, microphone denied and asked before, screen not determined and never asked,
    // notifications denied and never asked.
    QTest::newRow("no report: every kind not granted") << false << false << "microphone screen notifications";
    // Microphone drops out because the report lists it as asked. Notifications stay although they
    // are denied, since a refusal without a recorded question does not count as asked.
    QTest::newRow("asked before is left out") << true << false << "screen notifications";
    // Force overrides the record of earlier questions but not a grant: microphone returns, camera
    // stays out.
    QTest::newRow("forced asks again") << true << true << "microphone screen notifications";
}

void TestAccessFirstRun::plan()
{
    QFETCH(bool, withReport);
    QFETCH(bool, force);
    QFETCH(QString, expected);
    const QList<VLAccessKind> kinds { VLAccessKind::camera, VLAccessKind::microphone, VLAccessKind::screen,
        VLAccessKind::notifications };
    const QMap<VLAccessKind, VLAccessState> live { { VLAccessKind::camera, VLAccessState::granted },
        { VLAccessKind::microphone, VLAccessState::denied }, { VLAccessKind::screen, VLAccessState::notDetermined },
        { VLAccessKind::notifications, VLAccessState::denied } };
    std::optional<VLAccessReport> report;
    if (withReport) {
        report = VLAccessReport();
        // Camera is listed as asked too, but it is granted and so left out in every row;
        // microphone is the entry that makes the difference.
        report->asked = QMap<QString, QDateTime> { { QStringLiteral("microphone"), QDateTime::currentDateTimeUtc() },
            { QStringLiteral("camera"), QDateTime::currentDateTimeUtc() } };
    }
    // The live states come in through a function, so the plan is worked out here without the
    // backend.
    const QList<VLAccessKind> result
        = VLAccessFirstRun::plan(kinds, report, force, [&live](VLAccessKind kind) { return live.value(kind); });
    QStringList words;
    for (VLAccessKind kind : result)
        words << VLAccess::rawValue(kind);
    // Joining the words checks the order of the plan along with its content.
    QCOMPARE(words.join(QLatin1Char(' ')), expected);
}

void TestAccessFirstRun::orderPutsNotificationsBeforeFullDisk()
{
    // The input is in the wrong order on purpose, so returning it unchanged would fail.
    QCOMPARE(VLAccessFirstRun::sorted({ VLAccessKind::fullDisk, VLAccessKind::notifications }),
        (QList<VLAccessKind> { VLAccessKind::notifications, VLAccessKind::fullDisk }));
    QCOMPARE(VLAccessFirstRun::sorted(VLAccess::allKinds()), VLAccessFirstRun::order());
    // Fails when a kind is added to allKinds but not to the wizard's order.
    QCOMPARE(VLAccessFirstRun::order().size(), VLAccess::allKinds().size());
}

void TestAccessFirstRun::opensWithOneAutomationRowAskedAtOnce()
{
    // -1744 means not determined, so automation is something the wizard has to ask about.
    m_backend->backend.automationCode = -1744;
    VLAccessFirstRun::startIfNeeded(false);
    // startIfNeeded returns before the window exists, so the test has to wait for it.
    QTRY_VERIFY(VLAccessFirstRun::controller());
    VLAccessFirstRunWindow *window = VLAccessFirstRun::controller();
    QCOMPARE(window->windowTitle(), QStringLiteral("Permissions needed — Tossline"));
    QVERIFY(window->isVisible());
    const auto &rows = window->model()->rows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().kind, VLAccessKind::automation);
    QVERIFY(rows.first().ask);
    QVERIFY(!rows.first().why.isEmpty());
    // The request goes out at once, off the main thread, and its answer is recorded.
    QTRY_VERIFY(m_backend->backend.asksForAutomation().contains(QStringLiteral("com.apple.finder ask")));
    QTRY_VERIFY(stored().value(QStringLiteral("asked")).toObject().contains(QStringLiteral("automation")));
    // The fake still answers -1744 after the request, so the state stays not determined while the
    // kind is already noted as asked. The two are recorded separately.
    QCOMPARE(stored().value(QStringLiteral("states")).toObject().value(QStringLiteral("automation")).toString(),
        QStringLiteral("notDetermined"));
    QCOMPARE(stored().value(QStringLiteral("path")).toString(), QStringLiteral("/opt/tossline"));
}

void TestAccessFirstRun::nothingToAskStillRefreshesTheReport()
{
    m_backend->backend.automationCode = 0;
    VLAccessFirstRun::startIfNeeded(false);
    // The report shows that the start has done its work; without this wait, a missing window could
    // just mean that it was too early to look.
    QTRY_COMPARE(stored().value(QStringLiteral("states")).toObject().value(QStringLiteral("automation")).toString(),
        QStringLiteral("granted"));
    // The report may be written before a window would open, so a late one gets time to appear.
    QTest::qWait(100);
    QVERIFY(!VLAccessFirstRun::controller());

    // Refused and asked before: left alone without force, asked again with it.
    m_backend->backend.automationCode = -1743;
    // Writes the refusal and the time of asking straight into the report, as an earlier run of the
    // wizard would have left them.
    VLAccess::remember(VLAccessKind::automation, VLAccessState::denied, QStringLiteral("app.orlin.parcelo"),
        QStringLiteral("Tossline"), std::nullopt, QDateTime::currentDateTimeUtc());
    // Without force the recorded question keeps the wizard closed, although the state is still not
    // granted.
    VLAccessFirstRun::startIfNeeded(false);
    QTest::qWait(300);
    QVERIFY(!VLAccessFirstRun::controller());
    VLAccessFirstRun::startIfNeeded(true);
    QTRY_VERIFY(VLAccessFirstRun::controller());
}

void TestAccessFirstRun::openWizardIsOnlyBroughtForward()
{
    m_backend->backend.automationCode = -1744;
    VLAccessFirstRun::startIfNeeded(false);
    QTRY_VERIFY(VLAccessFirstRun::controller());
    // A QPointer turns null when the window is deleted, which lets the test see below that it is
    // really gone.
    QPointer<VLAccessFirstRunWindow> first = VLAccessFirstRun::controller();
    // Hidden first, so that being visible afterwards can only come from the second start.
    first->hide();
    VLAccessFirstRun::startIfNeeded(true);
    QTest::qWait(200);
    // The same pointer as before shows that even a forced start reuses the open window instead of
    // making a second one.
    QCOMPARE(VLAccessFirstRun::controller(), first.data());
    QVERIFY(first->isVisible());

    // Once closed, a forced start opens a new wizard.
    first->close();
    // Deletion happens in the event loop after close, and controller must be null by then, or the
    // next start would find a dead window.
    QTRY_VERIFY(!first);
    QVERIFY(!VLAccessFirstRun::controller());
    VLAccessFirstRun::startIfNeeded(true);
    QTRY_VERIFY(VLAccessFirstRun::controller());
}

void TestAccessFirstRun::startRegistersByNameAndListensForAskAgain()
{
    // Created before the starter runs, so that it is in place when the starter begins to listen.
    FakeNotifications notifications;
    m_backend->backend.automationCode = 0;
    VLAccessFirstRunStarter::registerClass();
    const auto start = ClassRegistry::find(QString::fromLatin1(VLAccess::firstRunStarterClass));
    // Two checks in one: the class name is registered, and the function stored under it is not
    // empty.
    QVERIFY(start && *start);
    (*start)();
    (*start)();
    // 1.2 s later: the report is refreshed; everything is granted, so no window.
    QTest::qWait(1000);
    // After one second there must be no report yet, which shows that the starter delays its work;
    // the next line allows two more seconds for it to be written.
    QVERIFY(stored().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!stored().isEmpty(), 2000);
    QVERIFY(!VLAccessFirstRun::controller());

    m_backend->backend.automationCode = -1744;
    // Permission is now undecided, so a window would open if the notification were accepted. It
    // names another app and must be ignored; the same post with this app's identifier opens the
    // wizard.
    notifications.post(QString::fromLatin1(VLAccessFirstRun::askAgain), QStringLiteral("app.orlin.other"), {});
    QTest::qWait(300);
    QVERIFY(!VLAccessFirstRun::controller());
    notifications.post(QString::fromLatin1(VLAccessFirstRun::askAgain), QStringLiteral("app.orlin.parcelo"), {});
    QTRY_VERIFY(VLAccessFirstRun::controller());
    // The registry outlives the test, so the entry made by registerClass is taken out again.
    ClassRegistry::removeForTesting(QString::fromLatin1(VLAccess::firstRunStarterClass));
}

// The wizard is a widget window, so this must create a QApplication, which QTEST_MAIN does when Qt
// Widgets is linked.
QTEST_MAIN(TestAccessFirstRun)
#include "tst_accessfirstrun.moc"
