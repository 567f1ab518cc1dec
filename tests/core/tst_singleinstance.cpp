/*
 * Tests the guard that lets one copy of the app run at a time. It first asks whether another
 * process with the same bundle identifier is running, then takes a lock file kept under the app's
 * name, and on either obstacle logs, calls the exit callback with 0 and returns false. The
 * in-process tests replace the list of running apps, the log, the exit and the first-run starter
 * with recorders. The later tests start real probe processes and read their output, since only
 * separate processes can show that the copies find each other.
 */
#include "Velmora/core/SingleInstance.h"
#include "platform/Bundle.h"
#include "platform/ClassRegistry.h"
#include "platform/Home.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "platform/linux/LocalRunningApps.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Running apps as the test declares them.
class FakeRunningApps final : public RunningApps
{
public:
    QList<RunningApp> apps;
    QList<RunningApp> activated;
    // Counts the questions asked, so that a test can prove the guard decided without looking at
    // running apps at all.
    int lookups = 0;

    QList<RunningApp> withBundle(const QString &bundleID) override
    {
        ++lookups;
        QList<RunningApp> out;
        for (const RunningApp &app : apps) {
            if (app.bundleID == bundleID)
                out << app;
        }
        return out;
    }
    // Only records the request and reports success; no process is touched, so invented process
    // numbers such as 4242 can be used.
    bool activate(const RunningApp &app) override
    {
        activated << app;
        return true;
    }
    bool open(const RunningApp &, const QStringList &) override { return false; }
    bool announce(const QString &) override { return true; }
};

// The identifier shared by the fake apps, the main bundle set in init and the probes unless they
// are given another.
const QString bundleID = QStringLiteral("app.orlin.parcelo");

// Gives empty bytes both for an empty file and for one that cannot be opened, so a test that needs
// the file to exist has to check that separately.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Another holder of the lock: a separate open file description, as another process has.
struct ForeignLock {
    // Stays -1 when the file could not be opened or the lock is taken, so tests check fd >= 0
    // before they rely on the lock being held.
    int fd = -1;
    // flock belongs to the open file description, not to the process, so this conflicts with the
    // guard's lock even inside one process. LOCK_NB makes a taken lock fail at once instead of
    // hanging the test. The folder is made first because O_CREAT creates only the file.
    explicit ForeignLock(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).path());
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT, 0644);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    // Closing the only descriptor of the description also releases the lock.
    ~ForeignLock()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// A probe process that is ended when the test case ends, however it ends.
struct Probe {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    // A failed check returns from the test function early, and this still runs then. Waiting after
    // the kill keeps a dying probe from holding its lock or socket into the next test.
    ~Probe()
    {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
    // The probe gets a copy of this process's environment, with the bundle identifier and any
    // extra NAME=value entries laid over it.
    void start(const QStringList &args, const QString &bundle = bundleID, const QStringList &extraEnv = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PROBE_BUNDLE"), bundle);
        for (const QString &entry : extraEnv)
            env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        // Removed after the extra entries are added, so neither an inherited value nor an extra
        // entry can switch the guard off in a probe. Demo mode is asked for through an argument
        // instead.
        env.remove(QStringLiteral("VL_SANDBOX"));
        env.remove(QStringLiteral("VL_ALLOW_COPIES"));
        process->setProcessEnvironment(env);
        process->start(QStringLiteral(VL_SINGLEINSTANCE_PROBE), args);
    }
    // Waits for a line of standard output that starts with `prefix`.
    bool waitForLine(const QByteArray &prefix, int ms = 10000)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            // Lines already read are kept and searched first, so output that arrived while waiting
            // for another prefix is not lost. It also means that a line seen once matches again at
            // once.
            for (const QByteArray &line : m_seen)
                if (line.startsWith(prefix))
                    return true;
            // Buffered lines are taken before the process state is looked at, so the last output
            // of a probe that has already ended is still searched.
            if (process->canReadLine()) {
                m_seen << process->readLine().trimmed();
                continue;
            }
            if (process->state() == QProcess::NotRunning)
                return false;
            // Waits in short steps so that the deadline and the process state are looked at again
            // about ten times a second.
            process->waitForReadyRead(100);
        }
        return false;
    }
    QList<QByteArray> m_seen;
};

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void secondCopyKeepsItsLastPreferenceWrite();

    void allowsCopies_data();
    void allowsCopies();
    void otherSkipsThisProcess();
    void lockURL();
    void lockWritesProcessNumber();
    void lockHeldElsewhereFails();
    void lockIsClosedOnExec();
    void lockThatCannotBeOpenedLetsAppRun();
    void lockFoldersAreCreatedPrivate();
    void unlockReleases();

    void enforceAllowedCopyDoesNothing();
    void enforceOtherCopyExits_data();
    void enforceOtherCopyExits();
    void enforceTakesLockAndStartsWizard();
    void enforceWithoutNameTakesNoLock();
    void enforceHeldLockExits();

    void twoCopies();
    void twoCopiesInDemoMode();
    void sameNameOtherBundle();
    void copyWithAnotherHomeIsASecondCopy();
    void firstCopyOutOfDescriptorsIsStillFound();

private:
    std::unique_ptr<TestHome> m_home;
    FakeRunningApps m_apps;
    QStringList m_log;
    // Exit codes the guard asked for. The callback records them and returns, so the test process
    // survives a refusal.
    QList<int> m_exits;
    int m_starts = 0;
};

void TestSingleInstance::init()
{
    m_home = std::make_unique<TestHome>();
    m_apps.apps.clear();
    m_apps.activated.clear();
    m_apps.lookups = 0;
    m_log.clear();
    m_exits.clear();
    m_starts = 0;
    // A value inherited from the shell that runs the tests would make the guard allow copies and
    // skip the checks under test.
    qunsetenv("VL_SANDBOX");
    qunsetenv("VL_ALLOW_COPIES");
    Bundle bundle;
    bundle.identifier = bundleID;
    // enforce takes no bundle identifier as an argument, so the one it looks for is set as the
    // main bundle here.
    Bundle::setMain(bundle);
    SystemLog::setSinkForTesting([this](const QString &line) { m_log << line; });
    // Stands in for the first-run wizard: each start only adds one to the counter.
    ClassRegistry::add(QStringLiteral("VLAccessFirstRunStarter"), [this] { ++m_starts; });
}

void TestSingleInstance::cleanup()
{
    // Releases the lock first, while the home that holds its file still exists. The guard's lock,
    // the fake apps, the log sink and the registered starter are process-wide and refer to this
    // test, so all are taken back before the next one.
    VLSingleInstance::unlock();
    RunningApps::setForTesting(nullptr);
    SystemLog::setSinkForTesting({});
    ClassRegistry::removeForTesting(QStringLiteral("VLAccessFirstRunStarter"));
    qunsetenv("VL_SANDBOX");
    qunsetenv("VL_ALLOW_COPIES");
    m_home.reset();
}

// Each row gives a command line, an environment and whether several copies may run. The options
// are matched with exact spelling, and one matching argument or variable is enough.
void TestSingleInstance::allowsCopies_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("env"); // NAME=value
    QTest::addColumn<bool>("allowed");

    const QString program = QStringLiteral("/Applications/Tossline.app/Contents/MacOS/Tossline");
    QTest::newRow("nothing") << QStringList { program } << QStringList {} << false;
    QTest::newRow("--demo") << QStringList { program, "--demo" } << QStringList {} << true;
    // A value after "=" or a further word after "-" still counts as the same option, as in
    // --demo=1 and --demo-mode. Letters added directly, as in --demos, make it a different one.
    QTest::newRow("--demo=1") << QStringList { program, "--demo=1" } << QStringList {} << true;
    QTest::newRow("--demo-mode") << QStringList { program, "--demo-mode" } << QStringList {} << true;
    QTest::newRow("--demos") << QStringList { program, "--demos" } << QStringList {} << false;
    // The first entry is the program's own path and is passed over, so an option is looked for
    // from the second entry on.
    QTest::newRow("program path reads --demo") << QStringList { "--demo" } << QStringList {} << false;
    QTest::newRow("empty command line") << QStringList {} << QStringList {} << false;
    QTest::newRow("--shots") << QStringList { program, "--shots" } << QStringList {} << true;
    QTest::newRow("--snapshotx") << QStringList { program, "--snapshotx" } << QStringList {} << false;
    QTest::newRow("--snap-x") << QStringList { program, "--snap-x" } << QStringList {} << true;
    QTest::newRow("later argument") << QStringList { program, "--hidden", "--headless" } << QStringList {} << true;
    QTest::newRow("--allow-copies") << QStringList { program, "--allow-copies" } << QStringList {} << true;
    QTest::newRow("--frame-file=x") << QStringList { program, "--frame-file=/tmp/f.png" } << QStringList {} << true;
    QTest::newRow("single dash") << QStringList { program, "-demo" } << QStringList {} << false;
    QTest::newRow("case matters") << QStringList { program, "--DEMO" } << QStringList {} << false;
    QTest::newRow("env 1") << QStringList { program } << QStringList { "VL_ALLOW_COPIES=1" } << true;
    QTest::newRow("env 0") << QStringList { program } << QStringList { "VL_ALLOW_COPIES=0" } << false;
    QTest::newRow("env false") << QStringList { program } << QStringList { "VL_ALLOW_COPIES=false" } << false;
    QTest::newRow("env empty") << QStringList { program } << QStringList { "VL_ALLOW_COPIES=" } << false;
    // Only the lower-case "false", "0" and an empty value mean no in these rows; FALSE is just
    // some other text and so means yes.
    QTest::newRow("env FALSE") << QStringList { program } << QStringList { "VL_ALLOW_COPIES=FALSE" } << true;
    // The two variables are independent: a no in one does not cancel a yes in the other.
    QTest::newRow("sandbox 0, copies yes")
        << QStringList { program } << QStringList { "VL_SANDBOX=0", "VL_ALLOW_COPIES=yes" } << true;
    QTest::newRow("sandbox 1") << QStringList { program } << QStringList { "VL_SANDBOX=1" } << true;
    QTest::newRow("other variable") << QStringList { program } << QStringList { "VL_DEMO=1" } << false;
}

void TestSingleInstance::allowsCopies()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, env);
    QFETCH(bool, allowed);
    // Starts empty rather than from the system environment, so only the row's own variables can
    // decide the outcome.
    QProcessEnvironment environment;
    for (const QString &entry : env)
        environment.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    QCOMPARE(VLSingleInstance::allowsCopies(args, environment), allowed);
}

void TestSingleInstance::otherSkipsThisProcess()
{
    RunningApps::setForTesting(&m_apps);
    m_apps.apps = { { 100, bundleID }, { 200, bundleID }, { 300, QStringLiteral("app.orlin.other") } };
    // The process number passed in is the one to leave out. With 100 left out the answer is 200;
    // with 999, which is not in the list, the first match, 100, is returned.
    QCOMPARE(VLSingleInstance::other(bundleID, 100)->pid, 200);
    QCOMPARE(VLSingleInstance::other(bundleID, 999)->pid, 100);
    m_apps.apps = { { 100, bundleID } };
    QVERIFY(!VLSingleInstance::other(bundleID, 100));
    QVERIFY(!VLSingleInstance::other(QString(), 1));
    QVERIFY(!VLSingleInstance::other(std::nullopt, 1));
    // The three calls with a real identifier each asked once. The empty and the absent identifier
    // are answered before the list is consulted.
    QCOMPARE(m_apps.lookups, 3); // none without an identifier
}

void TestSingleInstance::lockURL()
{
    QCOMPARE(VLSingleInstance::lockURL(QStringLiteral("airdrop")),
        m_home->path() + QStringLiteral("/Library/Application Support/airdrop/app.lock"));
    // A folder given explicitly replaces the whole default folder, the app's name included: the
    // result is /tmp/x/app.lock, with no "airdrop" in it.
    QCOMPARE(VLSingleInstance::lockURL(QStringLiteral("airdrop"), QStringLiteral("/tmp/x")),
        QStringLiteral("/tmp/x/app.lock"));
}

void TestSingleInstance::lockWritesProcessNumber()
{
    const QString path = VLSingleInstance::lockURL(QStringLiteral("airdrop"));
    QDir().mkpath(QFileInfo(path).path());
    QFile stale(path);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    // Longer than any line the guard writes, so if the file were not cut to length first, the end
    // of this text would remain after the new number and the comparison below would fail.
    stale.write("999999999 left by a copy that ended\n");
    stale.close();

    QVERIFY(VLSingleInstance::tryLock(QStringLiteral("airdrop")));
    QCOMPARE(readFile(path), QByteArray::number(QCoreApplication::applicationPid()) + '\n');
    // This is mode 0644. Qt reports the rights of the owner and of the current user as separate
    // flags, so both sets are expected for a file the user owns. The mask keeps all four groups of
    // flags.
    QCOMPARE(QFileInfo(path).permissions() & 0x7777,
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup
            | QFile::ReadOther);
}

// The folders made for the lock hold the user's own files: only the user may enter them.
void TestSingleInstance::lockFoldersAreCreatedPrivate()
{
    QVERIFY(VLSingleInstance::tryLock(QStringLiteral("airdrop")));
    // Mode 0700, again with both the owner and the current user flags.
    const auto ownerOnly
        = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    // The temporary home starts without these folders, so each level is made by tryLock. All three
    // are checked, because a private last folder alone would leave the ones above it open.
    for (const char *folder : { "Library", "Library/Application Support", "Library/Application Support/airdrop" })
        QCOMPARE(QFileInfo(m_home->file(QString::fromLatin1(folder))).permissions(), ownerOnly);
}

void TestSingleInstance::lockHeldElsewhereFails()
{
    const QString path = VLSingleInstance::lockURL(QStringLiteral("airdrop"));
    ForeignLock other(path);
    QVERIFY(other.fd >= 0);
    QVERIFY(!VLSingleInstance::tryLock(QStringLiteral("airdrop")));
    // A refused copy must not write its own number: the file is still as empty as the other holder
    // created it.
    QCOMPARE(readFile(path), QByteArray());
}

void TestSingleInstance::lockIsClosedOnExec()
{
    QVERIFY(VLSingleInstance::tryLock(QStringLiteral("airdrop")));
    // Links in /proc/self/fd show the resolved path, so the lock's path is resolved too before the
    // two are compared.
    const QString path = QFileInfo(VLSingleInstance::lockURL(QStringLiteral("airdrop"))).canonicalFilePath();
    int found = -1;
    // QDir::System is needed because many descriptors, such as pipes and sockets, are links that
    // lead to no regular file.
    for (const QFileInfo &entry : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
        if (entry.symLinkTarget() == path)
            found = entry.fileName().toInt();
    }
    QVERIFY(found >= 0);
    // Without this flag a program started by the app would inherit the descriptor and keep the
    // lock after the app itself had ended, so the app could not be started again.
    QVERIFY(::fcntl(found, F_GETFD) & FD_CLOEXEC);
}

void TestSingleInstance::lockThatCannotBeOpenedLetsAppRun()
{
    // The lock's folder is a file: neither the folder nor the lock can be made.
    const QString blocker = m_home->file(QStringLiteral("blocker"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Success here does not mean that a lock is held. Only a lock taken by someone else stops a
    // copy; one that cannot be made must not keep the user out of the app.
    QVERIFY(VLSingleInstance::tryLock(QStringLiteral("airdrop"), blocker));
}

void TestSingleInstance::unlockReleases()
{
    QVERIFY(VLSingleInstance::tryLock(QStringLiteral("airdrop")));
    VLSingleInstance::unlock();
    // Opens the file anew, so it gets the lock only if unlock really released it, even though both
    // sides are the same process.
    ForeignLock other(VLSingleInstance::lockURL(QStringLiteral("airdrop")));
    QVERIFY(other.fd >= 0);
    VLSingleInstance::unlock(); // nothing held: nothing happens
}

void TestSingleInstance::enforceAllowedCopyDoesNothing()
{
    RunningApps::setForTesting(&m_apps);
    // Another copy is listed on purpose. It would stop this one if the guard looked, so a count of
    // 0 lookups shows that the permission is checked first.
    m_apps.apps = { { 1, bundleID } };
    qputenv("VL_ALLOW_COPIES", "1");
    QVERIFY(VLSingleInstance::enforce(QStringLiteral("airdrop"), true, [this](int s) { m_exits << s; }));
    QCOMPARE(m_apps.lookups, 0);
    QVERIFY(m_exits.isEmpty());
    QVERIFY(m_log.isEmpty());
    QCOMPARE(m_starts, 0);
    // An allowed copy leaves no trace: no lock file that could turn away an ordinary copy started
    // later.
    QVERIFY(!QFile::exists(VLSingleInstance::lockURL(QStringLiteral("airdrop"))));
}

void TestSingleInstance::enforceOtherCopyExits_data()
{
    QTest::addColumn<bool>("activateOther");
    QTest::addColumn<std::optional<QString>>("name");

    QTest::newRow("activate") << true << std::optional<QString>(QStringLiteral("airdrop"));
    QTest::newRow("no activation") << false << std::optional<QString>(QStringLiteral("airdrop"));
    // Without a name there is no lock to take, but the search by bundle identifier still works and
    // still finds the other copy.
    QTest::newRow("no name") << true << std::optional<QString>();
}

void TestSingleInstance::enforceOtherCopyExits()
{
    QFETCH(bool, activateOther);
    QFETCH(std::optional<QString>, name);
    RunningApps::setForTesting(&m_apps);
    // This process is in the list as well, as it would be in a real one. The guard has to pass
    // over it and report 4242.
    m_apps.apps = { { QCoreApplication::applicationPid(), bundleID }, { 4242, bundleID } };
    // The callback returns here instead of ending the process, so the false result is what tells
    // the caller to stop starting up.
    QVERIFY(!VLSingleInstance::enforce(name, activateOther, [this](int s) { m_exits << s; }));
    QCOMPARE(m_exits, QList<int> { 0 });
    QCOMPARE(m_log, QStringList { QStringLiteral("VLSingleInstance: уже запущено (pid 4242) — вторая копия выходит") });
    QCOMPARE(m_apps.activated.size(), activateOther ? 1 : 0);
    if (activateOther)
        QCOMPARE(m_apps.activated.first().pid, 4242);
    QCOMPARE(m_starts, 0);
    // Running apps are checked before the lock, so a copy turned away at that step has not created
    // the lock file.
    QVERIFY(!QFile::exists(VLSingleInstance::lockURL(QStringLiteral("airdrop"))));
}

void TestSingleInstance::enforceTakesLockAndStartsWizard()
{
    RunningApps::setForTesting(&m_apps);
    // The fake list is empty, so the first check finds no one and the guard goes on to the lock,
    // and only then to the wizard.
    QVERIFY(VLSingleInstance::enforce(QStringLiteral("airdrop"), true, [this](int s) { m_exits << s; }));
    QVERIFY(m_exits.isEmpty());
    QVERIFY(m_log.isEmpty());
    QCOMPARE(m_starts, 1);
    QCOMPARE(readFile(VLSingleInstance::lockURL(QStringLiteral("airdrop"))),
        QByteArray::number(QCoreApplication::applicationPid()) + '\n');

    // Without a registered starter the guard still lets the copy run.
    VLSingleInstance::unlock();
    ClassRegistry::removeForTesting(QStringLiteral("VLAccessFirstRunStarter"));
    QVERIFY(VLSingleInstance::enforce(QStringLiteral("airdrop"), true, [this](int s) { m_exits << s; }));
    // Still 1 from the first call: the second had no starter to run. The lock was released in
    // between so that it could be taken anew.
    QCOMPARE(m_starts, 1);
}

void TestSingleInstance::enforceWithoutNameTakesNoLock()
{
    RunningApps::setForTesting(&m_apps);
    QVERIFY(VLSingleInstance::enforce(std::nullopt, true, [this](int s) { m_exits << s; }));
    QCOMPARE(m_starts, 1);
    // Not even the folder above the lock's own is created when there is no name to build a path
    // from.
    QVERIFY(!QDir(Home::applicationSupport()).exists());
}

void TestSingleInstance::enforceHeldLockExits()
{
    // No other copy is listed, so only the lock can stop this one. That is the case of a holder
    // the search by identifier does not see.
    RunningApps::setForTesting(&m_apps);
    const QString path = VLSingleInstance::lockURL(QStringLiteral("airdrop"));
    ForeignLock other(path);
    QVERIFY(other.fd >= 0);
    QVERIFY(!VLSingleInstance::enforce(QStringLiteral("airdrop"), true, [this](int s) { m_exits << s; }));
    QCOMPARE(m_exits, QList<int> { 0 });
    QCOMPARE(m_log,
        QStringList {
            QStringLiteral("VLSingleInstance: замок ") + path + QStringLiteral(" занят — вторая копия выходит") });
    // The first-run wizard belongs to the copy that stays, so a refused one must not open it.
    QCOMPARE(m_starts, 0);
}

void TestSingleInstance::secondCopyKeepsItsLastPreferenceWrite()
{
    Probe first;
    first.start({});
    // Waits until the first copy is fully up; otherwise the second could win the race and become
    // the one that stays.
    QVERIFY(first.waitForLine("running"));
    Probe second;
    // The second copy writes a preference and is then turned away. The value has to reach the disk
    // before the process ends, although it never gets as far as running normally.
    second.start({}, bundleID, { QStringLiteral("PROBE_WRITE=kept") });
    QVERIFY(second.process->waitForFinished(10000));
    QCOMPARE(second.process->exitCode(), 0);
    UserDefaults::resetForTesting(); // read what is on disk, not this process's memory
    QCOMPARE(UserDefaults(bundleID).string(QStringLiteral("probe.written")), QStringLiteral("kept"));
}

void TestSingleInstance::twoCopies()
{
    const QString lock = VLSingleInstance::lockURL(QStringLiteral("airdrop"));
    Probe first;
    first.start({});
    QVERIFY(first.waitForLine("running"));
    // The lock path worked out in this process is the one the probe uses, and it holds the probe's
    // number, not this process's.
    QCOMPARE(readFile(lock), QByteArray::number(first.process->processId()) + '\n');

    Probe second;
    second.start({});
    QVERIFY(second.process->waitForFinished(10000));
    QCOMPARE(second.process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process->exitCode(), 0);
    // The second copy must leave before its normal start, so it never prints that it is running.
    QVERIFY(!second.process->readAllStandardOutput().contains("running"));
    const QString log = QString::fromUtf8(second.process->readAllStandardError());
    QVERIFY2(log.contains(QStringLiteral("VLSingleInstance: уже запущено (pid ")
                 + QString::number(first.process->processId()) + QStringLiteral(") — вторая копия выходит")),
        qPrintable(log));

    // Shows that the request went from one process to the other: the first copy prints this line
    // when it is asked to come forward.
    QVERIFY(first.waitForLine("activate"));
    QCOMPARE(first.process->state(), QProcess::Running);
    // The turned-away copy has left the number in the lock file as it was.
    QCOMPARE(readFile(lock), QByteArray::number(first.process->processId()) + '\n');
}

void TestSingleInstance::twoCopiesInDemoMode()
{
    Probe first;
    first.start({ QStringLiteral("--demo") });
    QVERIFY(first.waitForLine("running"));
    Probe second;
    second.start({ QStringLiteral("--demo") });
    QVERIFY(second.waitForLine("running"));
    // A false result is wanted: after half a second more the second copy has still not ended.
    QVERIFY(!second.process->waitForFinished(500));
    QCOMPARE(first.process->state(), QProcess::Running);
    QCOMPARE(second.process->state(), QProcess::Running);
    // Neither copy took the lock, so demo copies do not get in the way of an ordinary one.
    QVERIFY(!QFile::exists(VLSingleInstance::lockURL(QStringLiteral("airdrop"))));
}

void TestSingleInstance::sameNameOtherBundle()
{
    const QString lock = VLSingleInstance::lockURL(QStringLiteral("airdrop"));
    Probe first;
    first.start({});
    QVERIFY(first.waitForLine("running"));
    Probe second;
    // Another identifier makes the search for running copies miss the first one. The lock depends
    // on the app's name alone, so it is what stops this copy, and the log gives the lock as the
    // reason.
    second.start({}, QStringLiteral("app.orlin.other"));
    QVERIFY(second.process->waitForFinished(10000));
    QCOMPARE(second.process->exitCode(), 0);
    const QString log = QString::fromUtf8(second.process->readAllStandardError());
    QVERIFY2(log.contains(
                 QStringLiteral("VLSingleInstance: замок ") + lock + QStringLiteral(" занят — вторая копия выходит")),
        qPrintable(log));
    QCOMPARE(readFile(lock), QByteArray::number(first.process->processId()) + '\n');
}

void TestSingleInstance::copyWithAnotherHomeIsASecondCopy()
{
    Probe first;
    first.start({});
    QVERIFY(first.waitForLine("running"));

    // Same account, another HOME (and so another lock file): still the second copy.
    QTemporaryDir otherHome;
    Probe second;
    // The counterpart of the case above: another home means another lock file, which would be
    // free. Only the search by bundle identifier can connect the two copies.
    second.start({}, bundleID, { QStringLiteral("HOME=") + otherHome.path() });
    QVERIFY(second.process->waitForFinished(10000));
    QCOMPARE(second.process->exitCode(), 0);
    QVERIFY(!second.process->readAllStandardOutput().contains("running"));
    const QString log = QString::fromUtf8(second.process->readAllStandardError());
    QVERIFY2(log.contains(QStringLiteral("уже запущено (pid ") + QString::number(first.process->processId())),
        qPrintable(log));
    QVERIFY(first.waitForLine("activate"));
}

void TestSingleInstance::firstCopyOutOfDescriptorsIsStillFound()
{
    Probe first;
    // Leaves the first copy few spare descriptors, so that the connections below can use them up.
    first.start({}, bundleID, { QStringLiteral("PROBE_SPARE_FILES=6") });
    QVERIFY(first.waitForLine("running"));

    // Far more idle connections than the first copy has descriptors left.
    const QByteArray path = QFile::encodeName(LocalRunningApps::socketPath(bundleID));
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // Copied without its terminator; the address was zeroed when declared, so the byte after the
    // path is already 0.
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    QList<int> flood;
    for (int i = 0; i < 40; ++i) {
        // Non-blocking, so a connect returns at once even when the first copy accepts nothing
        // more. Its result is not looked at, because the flood needs only enough of the forty to
        // get through.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address));
        flood << fd;
    }
    // Closes the sockets when the test function is left, also through a failed check. Until then
    // they stay open, so the first copy remains short of descriptors during the checks below.
    auto closeFlood = qScopeGuard([&flood] {
        for (const int fd : std::as_const(flood))
            ::close(fd);
    });
    // Gives the first copy time to accept what it can and run out before the second one starts.
    QTest::qWait(500);

    // A later copy still finds the first, which keeps running.
    Probe second;
    second.start({});
    // Kept in a variable so that the output can be read first and shown in the message if the
    // second copy did not end in time.
    const bool finished = second.process->waitForFinished(10000);
    const QString log = QString::fromUtf8(second.process->readAllStandardError());
    QVERIFY2(finished, qPrintable(log + QString::fromUtf8(second.process->readAllStandardOutput())));
    QVERIFY2(log.contains(QStringLiteral("уже запущено (pid ") + QString::number(first.process->processId())),
        qPrintable(log));
    // Being found is not enough: the first copy must still be able to receive the request to come
    // forward while the flood is open.
    QVERIFY(first.waitForLine("activate"));
    QCOMPARE(first.process->state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
