/*
 * Drives VLLiveSystem, which asks the machine about apps, processes, ports and launch agents
 * through files and command-line tools. Each test gets a temporary home, and where needed
 * ToolTable swaps a tool's path for a shell script that records its arguments or plays a set
 * answer. The tests then compare both what the probe returned and what the script was asked to do.
 * One test goes further and runs a whole supervisor pass over the live system, then reads back the
 * files it left.
 */
#include "Velmora/core/Run.h"
#include "Velmora/core/VelmoraHub.h"
#include "Velmora/core/VelmoraSupervisor.h"
#include "Velmora/core/VelmoraSystem.h"
#include "Velmora/core/hub/MenuBarHub.h"
#include "platform/ToolTable.h"
#include "support/HubHome.h"
#include "support/MemoryPeak.h"
#include "support/ScriptFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <atomic>
#include <csignal>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

// Creates the parent folders as well and replaces an older file. A QVERIFY that fails in here
// returns from this helper only, so the calling test goes on with its failure already recorded.
void writeFile(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    // Closing flushes the bytes to the file before a tool reads or runs it.
    file.close();
    if (executable)
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A file that is missing reads as empty, so a log that no script has written simply shows no
// calls.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray infoPlist(const QByteArray &entries)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries + "</dict></plist>\n";
}

// Runs a blocking probe on another thread while this one serves the test's sockets.
template<typename F> auto offThread(F probe)
{
    // The result type must be default-constructible and assignable, as the worker fills it in
    // later.
    decltype(probe()) result {};
    std::atomic<bool> done = false;
    std::thread worker([&] {
        result = probe();
        done = true;
    });
    // The test's server lives in this thread and answers only while events are processed. Calling
    // the probe directly would leave it waiting for a reply that cannot be sent. The flag is set
    // after the result is stored, and the join comes before the result is read.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    worker.join();
    return result;
}

VLModule module(const QString &app, const QString &exe)
{
    VLModule m;
    m.id = QStringLiteral("probe");
    m.app = app;
    m.exe = exe;
    return m;
}

QString uid()
{
    return QString::number(getuid());
}

} // namespace

// The live machine through its files and the stand-in tools, in a temporary home.
class TestLiveSystem : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each data row too, so no file or log passes from one row to the
    // next.
    void init() { m_home = std::make_unique<HubHome>(); }
    void cleanup()
    {
        // The overrides may point at scripts inside the home, so they are dropped before the home
        // goes.
        ToolTable::resetForTesting();
        m_home.reset();
    }

    void appPath();
    void running_data();
    void running();
    void runningWithoutProcessNameRunsNothing();
    void portAlive_data();
    void portAlive();
    void portAliveJudgesWhatTheToolPrinted_data();
    void portAliveJudgesWhatTheToolPrinted();
    void agentKnown();
    void agentRunning_data();
    void agentRunning();
    void startLoadsWhatIsNotLoaded_data();
    void startLoadsWhatIsNotLoaded();
    void restartKickstartsOnly();
    void openRunsTheBundlesProgram();
    void openRefusesWhatIsNoProgramOfTheBundle_data();
    void openRefusesWhatIsNoProgramOfTheBundle();
    void openPassesTheApp();
    void version_data();
    void version();
    void bootID();
    void failedBootReadIsEmpty_data();
    void failedBootReadIsEmpty();
    void passOverTheStandIns_data();
    void passOverTheStandIns();
    void chattyToolCostsBoundedMemory_data();
    void chattyToolCostsBoundedMemory();

private:
    // A launchctl double: notes its arguments and answers print and kickstart as told.
    void fakeLaunchctl(int printCode, const QByteArray &printOut, int kickCode);
    QStringList launchctlCalls() const;
    std::unique_ptr<HubHome> m_home;
};

// Writes a script that appends its arguments to the log as one line and then answers by the first
// of them. A bootstrap fails with 5 whatever the caller asked for, and an unknown command gives
// 64. The text for print goes through a file of its own, so its quotes and line breaks need no
// shell escaping. A second call replaces the script but keeps the log, so the calls of both would
// add up.
void TestLiveSystem::fakeLaunchctl(int printCode, const QByteArray &printOut, int kickCode)
{
    const QString log = m_home->file(QStringLiteral("launchctl.log"));
    const QString script = m_home->file(QStringLiteral("launchctl.sh"));
    writeFile(m_home->file(QStringLiteral("print.out")), printOut);
    writeFile(script,
        QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\ncase \"$1\" in\n"
                       "print) cat '%2'; exit %3 ;;\nkickstart) exit %4 ;;\nbootstrap) exit 5 ;;\nesac\nexit 64\n")
            .arg(log, m_home->file(QStringLiteral("print.out")))
            .arg(printCode)
            .arg(kickCode)
            .toUtf8(),
        true);
    ToolTable::setForTesting(QStringLiteral("/bin/launchctl"), script);
}

QStringList TestLiveSystem::launchctlCalls() const
{
    return QString::fromUtf8(readAll(m_home->file(QStringLiteral("launchctl.log"))))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestLiveSystem::appPath()
{
    VLLiveSystem live;
    // The same object is asked before and after the folder appears, so a miss must not be
    // remembered. An empty folder with the right name is enough to be found.
    QCOMPARE(live.appPath(module(QStringLiteral("Тальво Probe"), QString())), std::nullopt);
    QDir().mkpath(m_home->file(QStringLiteral("Applications/Тальво Probe.app")));
    QCOMPARE(live.appPath(module(QStringLiteral("Тальво Probe"), QString())),
        m_home->file(QStringLiteral("Applications/Тальво Probe.app")));
    // A module without an app has no path, whatever lies in the folders.
    QDir().mkpath(m_home->file(QStringLiteral("Applications/.app")));
    QCOMPARE(live.appPath(module(QString(), QString())), std::nullopt);
}

void TestLiveSystem::running_data()
{
    QTest::addColumn<QString>("name");
    // Linux keeps 15 bytes of a process name. This one has 13 and fits; the next has 32 and is cut
    // to vlprobe-sleeper, so comparing with the kernel's short name alone would miss it.
    QTest::newRow("short name") << QStringLiteral("vlprobe-sleep");
    // Longer than the kernel keeps.
    QTest::newRow("long name") << QStringLiteral("vlprobe-sleeper-with-a-long-name");
}

void TestLiveSystem::running()
{
    QFETCH(QString, name);
    const QString program = m_home->file(name);
    // A copy of sleep under an unusual name gives a real process that is unlikely to be confused
    // with anything else on the machine.
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), program));
    VLLiveSystem live;
    QVERIFY(!live.running(module(QString(), name)));
    QProcess sleeper;
    sleeper.start(program, { QStringLiteral("30") });
    QVERIFY(sleeper.waitForStarted());
    QVERIFY(live.running(module(QString(), name)));
    // A prefix or a longer name is another process.
    QVERIFY(!live.running(module(QString(), name.left(name.size() - 1))));
    QVERIFY(!live.running(module(QString(), name + QLatin1Char('x'))));
    sleeper.kill();
    // Waiting also collects the dead child. Without that it could linger as a zombie in the
    // process table while the last check looks for it.
    QVERIFY(sleeper.waitForFinished());
    QVERIFY(!live.running(module(QString(), name)));
}

// The script leaves a marker and reports success, so asking it about an empty name would come back
// as running. The second half, with a name given, proves that the script really is the tool in use
// and that the missing marker meant something.
void TestLiveSystem::runningWithoutProcessNameRunsNothing()
{
    const QString marker = m_home->file(QStringLiteral("ran"));
    const QString script = m_home->file(QStringLiteral("pgrep.sh"));
    writeFile(script, QStringLiteral("#!/bin/sh\ntouch '%1'\nexit 0\n").arg(marker).toUtf8(), true);
    ToolTable::setForTesting(QStringLiteral("/usr/bin/pgrep"), script);
    VLLiveSystem live;
    QVERIFY(!live.running(module(QStringLiteral("App"), QString())));
    QVERIFY(!QFile::exists(marker));
    QVERIFY(live.running(module(QStringLiteral("App"), QStringLiteral("app"))));
    QVERIFY(QFile::exists(marker));
}

// The status itself does not matter: a 404 or a 500 shows a living server as well as a 200 does.
// Bytes that are no HTTP reply, or a connection closed without one, do not count.
void TestLiveSystem::portAlive_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("alive");
    QTest::newRow("404") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n") << true;
    QTest::newRow("500 with a body") << QByteArray("HTTP/1.0 500 Internal Server Error\r\n\r\noops") << true;
    QTest::newRow("200") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok") << true;
    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n") << false;
    QTest::newRow("closes at once") << QByteArray() << false;
}

void TestLiveSystem::portAlive()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, alive);
    QTcpServer server;
    // With no port given, the system picks a free one, which serverPort reports below.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QByteArray request;
    connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket *socket = server.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [&request, socket, reply] {
            request += socket->readAll();
            // A request may arrive in pieces, so they are collected until the blank line that ends
            // the headers. Replying earlier could close the connection while the client is still
            // sending.
            if (!request.contains("\r\n\r\n"))
                return;
            socket->write(reply);
            // This closes only after the bytes still waiting have been written. The 500 reply has
            // no length, so the close is also what ends its body.
            socket->disconnectFromHost();
        });
    });
    const int port = server.serverPort();
    VLLiveSystem live;
    QCOMPARE(offThread([&] { return live.portAlive(port); }), alive);
    QVERIFY(request.startsWith("GET / HTTP/1.1\r\n"));

    // Nothing listens any more.
    server.close();
    QVERIFY(!offThread([&] { return live.portAlive(port); }));
}

// The verdict comes from the printed text and not from the exit code: 404 with exit 22 is alive.
// curl prints 000 when it got no reply, and 2000 shows that the status must be the whole output,
// not its first three digits.
void TestLiveSystem::portAliveJudgesWhatTheToolPrinted_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("alive");
    QTest::newRow("a status, tool failed") << QByteArray("printf 404; exit 22") << true;
    QTest::newRow("000") << QByteArray("printf 000; exit 7") << false;
    QTest::newRow("an error text") << QByteArray("echo 'curl: (6) could not resolve'; exit 6") << false;
    QTest::newRow("four digits") << QByteArray("printf 2000") << false;
    QTest::newRow("nothing") << QByteArray("exit 0") << false;
    QTest::newRow("tool missing") << QByteArray() << false;
}

void TestLiveSystem::portAliveJudgesWhatTheToolPrinted()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, alive);
    const QString script = m_home->file(QStringLiteral("curl.sh"));
    // An empty body stands for a missing tool: the override names a file that was never written.
    if (body.isEmpty())
        ToolTable::setForTesting(QStringLiteral("/usr/bin/curl"), m_home->file(QStringLiteral("no-such-curl")));
    else {
        writeFile(script, "#!/bin/sh\n" + body + "\n", true);
        ToolTable::setForTesting(QStringLiteral("/usr/bin/curl"), script);
    }
    QCOMPARE(VLLiveSystem().portAlive(4747), alive);
}

// An agent is known by a file in LaunchAgents named exactly after its label. The list inside is
// empty, so the name alone decides, and a label that is only the beginning of another is not
// known.
void TestLiveSystem::agentKnown()
{
    VLLiveSystem live;
    QVERIFY(!live.agentKnown(QStringLiteral("app.orlin.lab.server")));
    writeFile(m_home->file(QStringLiteral("Library/LaunchAgents/app.orlin.lab.server.plist")), infoPlist({}));
    QVERIFY(live.agentKnown(QStringLiteral("app.orlin.lab.server")));
    QVERIFY(!live.agentKnown(QStringLiteral("app.orlin.lab")));
}

// Both the exit code and the text count. Looking for the bare word running would take "not
// running" for a yes, and a print that failed is a no whatever it wrote.
void TestLiveSystem::agentRunning_data()
{
    QTest::addColumn<int>("printCode");
    QTest::addColumn<QByteArray>("printOut");
    QTest::addColumn<bool>("running");
    QTest::newRow("running") << 0 << QByteArray("gui/501/x = {\n\tstate = running\n\tpid = 12\n}\n") << true;
    QTest::newRow("loaded, not running") << 0 << QByteArray("gui/501/x = {\n\tstate = not running\n}\n") << false;
    QTest::newRow("not loaded") << 113 << QByteArray("Could not find service \"x\" in domain\n") << false;
    QTest::newRow("says running but fails") << 1 << QByteArray("state = running\n") << false;
}

void TestLiveSystem::agentRunning()
{
    QFETCH(int, printCode);
    QFETCH(QByteArray, printOut);
    QFETCH(bool, running);
    fakeLaunchctl(printCode, printOut, 0);
    QCOMPARE(VLLiveSystem().agentRunning(QStringLiteral("app.orlin.vigilo")), running);
    // The log holds this one call, so asking for the state neither loads nor starts the agent.
    QCOMPARE(launchctlCalls(), QStringList { QStringLiteral("print gui/%1/app.orlin.vigilo").arg(uid()) });
}

void TestLiveSystem::startLoadsWhatIsNotLoaded_data()
{
    QTest::addColumn<int>("printCode");
    QTest::addColumn<int>("kickCode");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<bool>("started");
    // The double's bootstrap fails with 5, yet the start counts as done because kickstart gave 0.
    // The result follows kickstart alone; the next row turns only that code around and gets false.
    QTest::newRow("not loaded") << 113 << 0 << true << true;
    QTest::newRow("not loaded, start fails") << 113 << 1 << true << false;
    QTest::newRow("loaded") << 0 << 0 << false << true;
}

void TestLiveSystem::startLoadsWhatIsNotLoaded()
{
    QFETCH(int, printCode);
    QFETCH(int, kickCode);
    QFETCH(bool, loads);
    QFETCH(bool, started);
    fakeLaunchctl(printCode, "", kickCode);
    // The label is one argument, spaces and all.
    const QString label = QStringLiteral("app.orlin.lab server");
    QCOMPARE(VLLiveSystem().start(label), started);
    // The order matters: print finds out whether the agent is loaded, bootstrap follows only if it
    // is not, and kickstart comes last in either case, since a service has to be loaded before it
    // can be started.
    QStringList expected { QStringLiteral("print gui/%1/%2").arg(uid(), label) };
    if (loads)
        expected
            << QStringLiteral("bootstrap gui/%1 %2/Library/LaunchAgents/%3.plist").arg(uid(), m_home->path(), label);
    expected << QStringLiteral("kickstart gui/%1/%2").arg(uid(), label);
    QCOMPARE(launchctlCalls(), expected);
}

void TestLiveSystem::restartKickstartsOnly()
{
    // Here print would answer 113, not loaded, but restart never asks: the log has only the
    // kickstart, with -k to stop a running instance first.
    fakeLaunchctl(113, "", 0);
    QVERIFY(VLLiveSystem().restart(QStringLiteral("app.orlin.ardos")));
    QCOMPARE(launchctlCalls(), QStringList { QStringLiteral("kickstart -k gui/%1/app.orlin.ardos").arg(uid()) });
    // The log has been compared already, so the lines that this second double adds to it do no
    // harm.
    fakeLaunchctl(113, "", 3);
    QVERIFY(!VLLiveSystem().restart(QStringLiteral("app.orlin.ardos")));
    // No launchctl at all.
    ToolTable::setForTesting(QStringLiteral("/bin/launchctl"), m_home->file(QStringLiteral("none")));
    QVERIFY(!VLLiveSystem().restart(QStringLiteral("app.orlin.ardos")));
    QVERIFY(!VLLiveSystem().start(QStringLiteral("app.orlin.ardos")));
    QVERIFY(!VLLiveSystem().agentRunning(QStringLiteral("app.orlin.ardos")));
}

void TestLiveSystem::openRunsTheBundlesProgram()
{
    const QString bundle = m_home->file(QStringLiteral("Applications/Зейн.app"));
    const QString marker = m_home->file(QStringLiteral("started"));
    writeFile(bundle + QStringLiteral("/Contents/Info.plist"),
        infoPlist("<key>CFBundleExecutable</key><string>zeyn probe</string>"));
    // The app runs on long after open has returned.
    writeFile(bundle + QStringLiteral("/Contents/MacOS/zeyn probe"),
        QStringLiteral("#!/bin/sh\necho $$ > '%1.tmp'; mv '%1.tmp' '%1'\nexec sleep 30\n").arg(marker).toUtf8(), true);

    QElapsedTimer clock;
    clock.start();
    QVERIFY(VLLiveSystem().open(bundle));
    // The app sleeps for 30 seconds, so an open that waited for it to end would break this bound.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QTRY_VERIFY(QFile::exists(marker));
    const pid_t app = readAll(marker).trimmed().toInt();
    // Text that is no number becomes 0, and kill with 0 would hit the test's own process group.
    // The check stands in front of that.
    QVERIFY(app > 0);
    ::kill(app, SIGKILL);
}

void TestLiveSystem::openRefusesWhatIsNoProgramOfTheBundle_data()
{
    QTest::addColumn<QByteArray>("info");
    QTest::newRow("reaches out of the bundle") << infoPlist("<key>CFBundleExecutable</key><string>../../evil</string>");
    QTest::newRow("no program named") << infoPlist({});
    QTest::newRow("program missing") << infoPlist("<key>CFBundleExecutable</key><string>absent</string>");
    QTest::newRow("no property list") << QByteArray();
}

void TestLiveSystem::openRefusesWhatIsNoProgramOfTheBundle()
{
    QFETCH(QByteArray, info);
    const QString bundle = m_home->file(QStringLiteral("Applications/Probe.app"));
    const QString marker = m_home->file(QStringLiteral("evil-ran"));
    // In the row without a property list the bundle and its MacOS folder still exist, so only the
    // list is missing. A bundle that does not exist at all is tried separately below.
    if (!info.isEmpty())
        writeFile(bundle + QStringLiteral("/Contents/Info.plist"), info);
    QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
    writeFile(m_home->file(QStringLiteral("Applications/evil")),
        QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8(), true);
    QVERIFY(!VLLiveSystem().open(bundle));
    QVERIFY(!VLLiveSystem().open(m_home->file(QStringLiteral("Applications/Nothing.app"))));
    QTest::qWait(100);
    QVERIFY(!QFile::exists(marker));
}

void TestLiveSystem::openPassesTheApp()
{
    const QString log = m_home->file(QStringLiteral("open.log"));
    const QString script = m_home->file(QStringLiteral("open.sh"));
    // The brackets around each argument show where one ends and the next begins, which a log
    // joined by blanks would hide.
    writeFile(script, QStringLiteral("#!/bin/sh\nprintf '[%s]' \"$@\" > '%1'\n").arg(log).toUtf8(), true);
    ToolTable::setForTesting(QStringLiteral("/usr/bin/open"), script);
    QVERIFY(VLLiveSystem().open(QStringLiteral("/Applications/Корвид.app")));
    // The log is read right after open returns, which works only because open has waited for this
    // tool to finish.
    QCOMPARE(QString::fromUtf8(readAll(log)), QStringLiteral("[-g][-j][-a][/Applications/Корвид.app]"));
}

// Only a text under CFBundleShortVersionString counts. The build number 87 is not used in its
// place, a number is not turned into text, and JSON with the same key is not a property list;
// these cases all give an empty version.
void TestLiveSystem::version_data()
{
    QTest::addColumn<QByteArray>("info");
    QTest::addColumn<QString>("version");
    QTest::newRow("short version") << infoPlist(
        "<key>CFBundleShortVersionString</key><string>2.4.1</string><key>CFBundleVersion</key><string>87</string>")
                                   << QStringLiteral("2.4.1");
    QTest::newRow("not a text") << infoPlist("<key>CFBundleShortVersionString</key><integer>2</integer>") << QString();
    QTest::newRow("missing") << infoPlist("<key>CFBundleVersion</key><string>87</string>") << QString();
    QTest::newRow("not a property list") << QByteArray("{\"CFBundleShortVersionString\": \"1\"}") << QString();
    QTest::newRow("no file") << QByteArray() << QString();
}

void TestLiveSystem::version()
{
    QFETCH(QByteArray, info);
    QFETCH(QString, version);
    const QString bundle = m_home->file(QStringLiteral("Applications/Ardos.app"));
    if (!info.isEmpty())
        writeFile(bundle + QStringLiteral("/Contents/Info.plist"), info);
    QCOMPARE(VLLiveSystem().version(bundle), version);
}

// The kernel draws this ID once per boot, so the expected value can be read straight from it, and
// a second call must give the same again.
void TestLiveSystem::bootID()
{
    QFile kernel(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    QVERIFY(kernel.open(QIODevice::ReadOnly));
    const QString expected = QString::fromLatin1(kernel.readAll().trimmed());
    VLLiveSystem live;
    QCOMPARE(live.bootID(), expected);
    QCOMPARE(live.bootID(), expected);
}

// A failed read gives an empty ID and not the error text, which could otherwise be stored and
// compared like a real one.
void TestLiveSystem::failedBootReadIsEmpty_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("tool fails") << QByteArray("echo \"sysctl: unknown oid 'kern.boottime'\" >&2; exit 1");
    QTest::newRow("tool missing") << QByteArray();
}

void TestLiveSystem::failedBootReadIsEmpty()
{
    QFETCH(QByteArray, body);
    const QString script = m_home->file(QStringLiteral("sysctl.sh"));
    if (!body.isEmpty())
        writeFile(script, "#!/bin/sh\n" + body + "\n", true);
    // In the missing-tool row nothing was written at this path, and the fresh home makes sure that
    // no script from the row before is left there.
    ToolTable::setForTesting(QStringLiteral("/usr/sbin/sysctl"), script);
    QCOMPARE(VLLiveSystem().bootID(), QString());
}

void TestLiveSystem::passOverTheStandIns_data()
{
    QTest::addColumn<QString>("role");
    QTest::newRow("main") << QStringLiteral("main");
    QTest::newRow("second") << QStringLiteral("second");
}

void TestLiveSystem::passOverTheStandIns()
{
    // Nothing of the suite is installed here: the pass reports that for every catalogue row.
    QFETCH(QString, role);
    // The pass is given its role and the disabled module through the settings file, so these must
    // be saved before the tick.
    VLVelmoraSettings settings;
    settings.role = role;
    settings.disabled = { QStringLiteral("ardos") };
    VLHub::saveJSON(settings.toJson(), VLHub::settingsFile());

    VLLiveSystem live;
    const QList<VLModuleStatus> statuses = VLSupervisor::tick(live, 1700000000.0, true);
    QCOMPARE(statuses.size(), VLModule::all().size());
    for (const VLModuleStatus &status : statuses) {
        const VLModule row = VLModule::find(status.id).value();
        QVERIFY(status.version.isEmpty());
        // The order of these branches is the order of precedence expected of the pass. For
        // example, ardos is disabled, but under a role it does not belong to it is reported as
        // elsewhere, not as off.
        if (row.id == QLatin1String("velmora")) {
            QCOMPARE(status.state, VLModuleState::ok);
            QCOMPARE(status.detail, QStringLiteral("ядро"));
        } else if (!row.roles.contains(role) && row.start != VLModule::Start::part) {
            QCOMPARE(status.state, VLModuleState::elsewhere);
        } else if (row.id == QLatin1String("ardos")) {
            QCOMPARE(status.state, VLModuleState::off);
        } else if (row.id == QLatin1String("dialto")) {
            // This row mirrors lab, so it is compared with whatever lab got in the same pass,
            // wherever lab stands in the list. The catalogue must contain lab for this.
            const VLModuleStatus lab = *std::find_if(statuses.cbegin(), statuses.cend(),
                [](const VLModuleStatus &s) { return s.id == QLatin1String("lab"); });
            QCOMPARE(status.state, lab.state);
            QCOMPARE(status.detail, lab.detail);
        } else {
            QCOMPARE(status.state, VLModuleState::missing);
            QCOMPARE(status.detail, QStringLiteral("не установлен"));
        }
    }
    // What the pass returned must also be what it saved for others to read.
    QCOMPARE(VLHub::status(), statuses);
    QFile kernel(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    QVERIFY(kernel.open(QIODevice::ReadOnly));
    const auto memory = VLMenuBar::readJSON<VLSupervisorMemory>(VLSupervisor::memoryFile());
    QVERIFY(memory);
    // The boot ID is stored with the memory of tries. No module was there to be started, so that
    // memory has no tries in it.
    QCOMPARE(memory->boot, QString::fromLatin1(kernel.readAll().trimmed()));
    QVERIFY(memory->tries.isEmpty());
    QVERIFY(QFile::exists(VLHub::hiddenIconsFile()));
}

void TestLiveSystem::chattyToolCostsBoundedMemory_data()
{
    QTest::addColumn<QString>("tool");
    QTest::newRow("running, through pgrep") << QStringLiteral("/usr/bin/pgrep");
    QTest::newRow("bootID, through sysctl") << QStringLiteral("/usr/sbin/sysctl");
}

void TestLiveSystem::chattyToolCostsBoundedMemory()
{
    // A tool that prints without end: the probe returns at the tool's 5-second time-out, having
    // kept a bounded part of the output.
    QFETCH(QString, tool);
    ScriptFolder scripts;
    // With exec the endless printer replaces the shell, so stopping the tool's process stops the
    // printing itself and leaves no child behind.
    ToolTable::setForTesting(tool, scripts.script("exec yes endless"));
    VLLiveSystem system;
    // The peak is reset just before the probe, so memory used by earlier tests does not count
    // against it.
    QVERIFY(MemoryPeak::reset());
    QElapsedTimer clock;
    clock.start();
    if (tool.endsWith(QLatin1String("pgrep")))
        QVERIFY(!system.running(module(QString(), QStringLiteral("zeyn"))));
    else
        QVERIFY(system.bootID().size() <= VLRun::defaultKept);
    // The bound is the 5-second time-out plus 1.1 seconds for starting and stopping the tool. It
    // is checked before the skip below, so it also holds where memory cannot be judged.
    QVERIFY2(clock.elapsed() < 6100, qPrintable(QString::number(clock.elapsed())));
    if (!MemoryPeak::meaningful())
        QSKIP("resident memory is not the code's under the sanitizer; the probe returned in time");
    // An endless stream piped for five seconds can far exceed 50 MB, so keeping all of it would
    // show here.
    QVERIFY2(MemoryPeak::bytes() < 50 * 1024 * 1024, qPrintable(QString::number(MemoryPeak::bytes())));
}

// The main without a GUI still creates a QCoreApplication, which the sockets and the event
// processing in these tests need.
QTEST_GUILESS_MAIN(TestLiveSystem)
#include "tst_livesystem.moc"
