/*
 * Checks what a newly started App does with files from its command line while another copy may be
 * running and may hold the app lock. Each data row sets how the other copy answers and whether the
 * lock is held, then names the expected outcome. The test launches an App inside its own process
 * with running copies, sharing, exit and tray replaced, and reads the outcome from the logged
 * requests, the recorded exit codes, the sends and the history.
 */
#include "Parcelo/main/App.h"
#include "Parcelo/main/engine/AirDropState.h"
#include "Parcelo/main/engine/Lang.h"
#include "Parcelo/main/engine/Sender.h"
#include "Velmora/core/SingleInstance.h"
#include "Velmora/menubar/Window.h"
#include "platform/Bundle.h"
#include "platform/RunningApps.h"
#include "support/FakeSharingService.h"
#include "support/ServiceDoubles.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Used both for this process's main bundle and for the pretend running copy, so that a lookup by
// bundle can find that copy.
const QString bundleID = QStringLiteral("app.orlin.parcelo");

// The running copies as the test declares them, with a log of what they were asked, in order.
class FakeRunningApps final : public RunningApps
{
public:
    QList<RunningApp> apps;
    bool comesForward = true;
    bool takesFiles = true;
    bool endsAfterTaking = false;
    QStringList asked;

    QList<RunningApp> withBundle(const QString &bundle) override
    {
        QList<RunningApp> out;
        for (const RunningApp &app : std::as_const(apps)) {
            if (app.bundleID == bundle)
                out << app;
        }
        return out;
    }
    bool activate(const RunningApp &app) override
    {
        asked << QStringLiteral("activate %1").arg(app.pid);
        return comesForward;
    }
    bool open(const RunningApp &app, const QStringList &files) override
    {
        asked << QStringLiteral("open %1: ").arg(app.pid) + files.join(QLatin1Char(','));
        // Emptying the list makes later lookups find no copy, as if it had quit right after taking
        // the files.
        if (endsAfterTaking)
            apps.clear();
        return takesFiles;
    }
    bool announce(const QString &) override { return true; }
};

// The app lock as another process holds it.
struct ForeignLock {
    int fd = -1;
    explicit ForeignLock(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).path());
        // An flock lock belongs to the open file description, so this separate open conflicts with
        // another one on the same file even inside one process. That lets the test play the other
        // process.
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // LOCK_NB makes a lock that is already taken fail at once instead of blocking the test. fd
        // is then -1, so the destructor has nothing to close.
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~ForeignLock()
    {
        // Closing the descriptor also releases the lock.
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

// A copy started with files ("Send via Tossline") while another copy may be running.
class TestHandOver : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void handOver_data();
    void handOver();

private:
    std::optional<TestHome> m_home;
    std::optional<ServiceDoubles> m_doubles;
    FakeRunningApps m_apps;
};

void TestHandOver::initTestCase()
{
    // Clears both variables so that values inherited from the shell cannot influence the launch.
    qunsetenv("VL_ALLOW_COPIES");
    qunsetenv("VL_SANDBOX");
    Bundle bundle;
    bundle.identifier = bundleID;
    Bundle::setMain(bundle);
    L::setForTesting(false);
}

void TestHandOver::init()
{
    m_home.emplace();
    m_doubles.emplace();
    m_apps.apps.clear();
    m_apps.asked.clear();
    m_apps.takesFiles = true;
    m_apps.comesForward = true;
    m_apps.endsAfterTaking = false;
    RunningApps::setForTesting(&m_apps);
    Sender::shared().setHistory({});
}

void TestHandOver::cleanup()
{
    RunningApps::setForTesting(nullptr);
    // A row in which this copy runs may leave the lock held by the process, so it is released
    // before the next row.
    VLSingleInstance::unlock();
    // Background work and queued events are finished while the doubles and the home folder still
    // exist. Those two then go in the reverse of the order in which init made them.
    AirDropState::waitForWorkForTesting();
    QCoreApplication::processEvents();
    m_doubles.reset();
    m_home.reset();
}

void TestHandOver::handOver_data()
{
    QTest::addColumn<bool>("otherAnswers");
    QTest::addColumn<bool>("comesForward");
    QTest::addColumn<bool>("takesFiles");
    QTest::addColumn<bool>("lockHeld");
    QTest::addColumn<QString>("road"); // "handed", "sent here, then ends", "runs", "handed, then runs"

    QTest::newRow("the running copy takes them") << true << true << true << true << "handed";
    // In this row and the next two the lock is held but the files are not handed over, so this
    // copy sends them itself and then ends.
    QTest::newRow("the running copy does not take them") << true << true << false << true << "sent here, then ends";
    QTest::newRow("the running copy does not come forward") << true << false << true << true << "sent here, then ends";
    QTest::newRow("the running copy does not answer") << false << false << false << true << "sent here, then ends";
    QTest::newRow("no other copy") << false << false << false << false << "runs";
    // The running copy took the files and ended at once: this copy runs, and sends them no more.
    QTest::newRow("the running copy takes them and ends") << true << true << true << false << "handed, then runs";
}

void TestHandOver::handOver()
{
    QFETCH(bool, otherAnswers);
    QFETCH(bool, comesForward);
    QFETCH(bool, takesFiles);
    QFETCH(bool, lockHeld);
    QFETCH(QString, road);

    const QStringList files { m_home->file(QStringLiteral("a.txt")), m_home->file(QStringLiteral("b c.pdf")) };
    for (const QString &path : files) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    if (otherAnswers)
        m_apps.apps = { { 4242, bundleID } };
    m_apps.comesForward = comesForward;
    m_apps.takesFiles = takesFiles;
    m_apps.endsAfterTaking = road == QLatin1String("handed, then runs");
    std::optional<ForeignLock> lock;
    // Built in place, because a copy would share the descriptor and close it when destroyed.
    if (lockHeld)
        lock.emplace(VLSingleInstance::lockURL(QStringLiteral("airdrop")));

    FakeSharing sharing;
    QList<int> exits;
    App app([] { return new QWidget; });
    // The first argument is the program name, as in argv; the files follow it.
    app.setArgumentsForTesting(QStringList { QStringLiteral("tossline") } + files);
    // Records the status instead of ending the process, so the test can also count the exits.
    app.setExitForTesting([&exits](int status) { exits << status; });
    app.setTrayAvailableForTesting([] { return true; });
    app.applicationDidFinishLaunching();

    // The running copy comes forward first, then is handed the files.
    QStringList expected;
    if (otherAnswers)
        expected << QStringLiteral("activate 4242");
    // Files are offered only to a copy that came forward. With comesForward false the log holds
    // just "activate 4242".
    if (comesForward)
        expected << QStringLiteral("open 4242: ") + files.join(QLatin1Char(','));
    QCOMPARE(m_apps.asked, expected);

    if (road == QLatin1String("handed")) {
        QCOMPARE(exits, QList<int> { 0 });
        QVERIFY(sharing.made.isEmpty());
        QVERIFY(Sender::shared().history().isEmpty());
        QVERIFY(!app.bar());
        return;
    }

    if (road == QLatin1String("handed, then runs")) {
        QVERIFY(exits.isEmpty());
        QVERIFY(app.bar());
        // The other copy is gone, but it had accepted the files, so sending them here would
        // deliver them twice.
        QVERIFY(sharing.made.isEmpty());
        return;
    }

    // Otherwise this copy sends the files itself.
    QCOMPARE(sharing.made.size(), 1);
    QCOMPARE(sharing.made.first()->performed,
        (QList<QUrl> { QUrl::fromLocalFile(files.at(0)), QUrl::fromLocalFile(files.at(1)) }));
    QCOMPARE(Sender::shared().history().size(), 1);
    QCOMPARE(Sender::shared().history().first().paths, files);

    if (road == QLatin1String("runs")) {
        QVERIFY(exits.isEmpty());
        QVERIFY(app.bar());
        QVERIFY(app.window());
        return;
    }

    // A second copy that sends: no status item and no window of its own, and it ends once the
    // system has reported on the send, not before.
    QVERIFY(!app.bar());
    QVERIFY(!app.window());
    QVERIFY(exits.isEmpty());
    sharing.made.first()->succeed();
    QCOMPARE(exits, QList<int> { 0 });
    QVERIFY(Sender::shared().history().first().done);
    // A further change signal after the send is done must not trigger a second exit.
    emit Sender::shared().changed();
    QCOMPARE(exits, QList<int> { 0 }); // once
}

QTEST_MAIN(TestHandOver)
#include "tst_handover.moc"
