/*
 * Runs the built agent binary as a process of its own and talks to it through the client calls,
 * first as a plain child process, then as a launchd job. initTestCase lays out the home once for
 * both tests: a database file for the probe and a document whose text proves that a read went
 * through. QtTest calls cleanup after each test, so the uninstall there separates the two ways of
 * running the agent.
 */
#include "Velmora/access/agent/Agent.h"
#include "Velmora/access/agent/AgentShell.h"
#include "Velmora/access/agent/Files.h"
#include "platform/ToolTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <unistd.h>

// The built agent program in this test's home (a fresh HOME), prepared so that its Full Disk
// Access probe passes: once started by hand and reached through the file facade, once installed
// as a launch agent through the `launchctl` stand-in.
class TestAgentProgram : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void facadeReadsThroughTheAgent();
    void installBringsTheAgentUp();

private:
    QString m_home;
};

// The launchctl target of the job in the user's graphical session: for uid 501 it is
// "gui/501/app.orlin.agent".
static QString service()
{
    return QStringLiteral("gui/%1/app.orlin.agent").arg(::getuid());
}

// The folders are made first, since opening a file does not create them. A failed QVERIFY marks
// the test as failed but returns from this helper, not from its caller.
static void put(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

void TestAgentProgram::initTestCase()
{
    m_home = VLAgent::home();
    // The files below are written under this path, so it has to be the HOME of the test run;
    // cleanPath evens out a trailing slash.
    QCOMPARE(m_home, QDir::cleanPath(qEnvironmentVariable("HOME")));
    VLAgent::setSystemTCC(QStringLiteral("/nonexistent/TCC.db"));
    put(m_home + QStringLiteral("/Library/Application Support/com.apple.TCC/TCC.db"), "db");
    put(m_home + QStringLiteral("/Documents/secret.txt"), "only the agent reads this");
}

void TestAgentProgram::cleanup()
{
    // Whatever happened, no agent outlives the test.
    VLAgent::uninstall();
}

void TestAgentProgram::facadeReadsThroughTheAgent()
{
    QProcess agent;
    agent.setProcessChannelMode(QProcess::ForwardedChannels);
    agent.start(QStringLiteral(VL_ORLIN_AGENT), {});
    QVERIFY(agent.waitForStarted());
    // A started process is not yet a listening one, so the ping is repeated for up to ten seconds.
    QTRY_VERIFY_WITH_TIMEOUT(VLAgent::ping(1).running, 10000);
    const VLAgent::Status status = VLAgent::ping(1);
    QCOMPARE(status.fullDisk, true);
    // The equal pid shows that this child answered, not some other agent.
    QCOMPARE(status.pid, agent.processId());
    QCOMPARE(status.version, 1);

    QCOMPARE(VLFiles::read(QStringLiteral("~/Documents/secret.txt")), QByteArray("only the agent reads this"));
    const QString copy = VLFiles::materialize(QStringLiteral("~/Documents/secret.txt"));
    QVERIFY(copy.startsWith(m_home + QStringLiteral("/Library/Caches/Velmora/files/")));
    QFile file(copy);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("only the agent reads this"));

    agent.terminate();
    // The ping that expects silence has to wait for the exit, or the agent could still answer it.
    QVERIFY(agent.waitForFinished(5000));
    QCOMPARE(VLAgent::ping(1).running, false);
}

void TestAgentProgram::installBringsTheAgentUp()
{
    const QString folder = m_home + QStringLiteral("/Applications/Orlin Agent.app/Contents/MacOS");
    QVERIFY(QDir().mkpath(folder));
    const QString program = folder + QStringLiteral("/orlin-agent");
    QVERIFY(QFile::copy(QStringLiteral(VL_ORLIN_AGENT), program));
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(VLAgent::appPath(), m_home + QStringLiteral("/Applications/Orlin Agent.app"));

    QCOMPARE(VLAgent::install(), std::nullopt);
    VLAgent::Status status = VLAgent::ping(2);
    // The pid is unknown beforehand, so the actual one is put into the expected value and judged
    // on its own in the next check.
    QCOMPARE(status, (VLAgent::Status { true, true, true, true, 1, status.pid, QString() }));
    QVERIFY(status.pid != ::getpid());
    const QString launchctl = ToolTable::path(QStringLiteral("/bin/launchctl"));
    QVERIFY(VLAgentShell::run(launchctl, { QStringLiteral("print"), service() }, 20).text.contains("state = running"));
    QCOMPARE(VLFiles::read(QStringLiteral("~/Documents/secret.txt")), QByteArray("only the agent reads this"));

    // A second install finds everything in place and leaves the running agent alone.
    QCOMPARE(VLAgent::install(), std::nullopt);
    QCOMPARE(VLAgent::ping(2).pid, status.pid);

    QVERIFY(VLAgent::restart());
    QTRY_VERIFY_WITH_TIMEOUT(VLAgent::ping(1).running, 10000);
    const qint64 restarted = VLAgent::ping(1).pid;
    // Here status still holds the pid from before the restart, so a different one means a new
    // process.
    QVERIFY(restarted != status.pid);

    VLAgent::uninstall();
    QVERIFY(!QFile::exists(VLAgent::plistPath()));
    QCOMPARE(VLAgent::ping(1).running, false);
    const VLAgentShell::Out printed = VLAgentShell::run(launchctl, { QStringLiteral("print"), service() }, 20);
    QCOMPARE(printed.code, 113);
    // The key and the log stay.
    QVERIFY(VLAgent::key());
    QVERIFY(QFileInfo::exists(VLAgent::logPath()));
}

QTEST_GUILESS_MAIN(TestAgentProgram)
#include "tst_agentprogram.moc"
