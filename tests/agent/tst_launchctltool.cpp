#include "Velmora/access/agent/Agent.h"
#include "Velmora/core/Run.h"
#include "platform/ToolTable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <unistd.h>

// The `launchctl` stand-in run as the agent's installation runs it: a job started detached where
// there is no user systemd, and the unit and systemctl calls where there is one (a recording
// `systemctl` first on PATH stands for it).
class TestLaunchctlTool : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void detachedJob();
    void refusals_data();
    void refusals();
    void systemdUnit();

private:
    VLRun::Out launchctl(const QStringList &arguments) const;
    // The default label is the one target() names; a job written with another label would not be
    // found by the bootout in cleanup().
    QString writePlist(const QString &program, const QString &label = QStringLiteral("app.orlin.test"));
    void fakeSystemctl(bool available);
    QStringList systemctlCalls() const;
    static qint64 pidOf(const QString &printed);

    QString m_home;
    QByteArray m_path;
    // Holds the fake systemctl, the record of its calls, the property list and the job's program,
    // so it has to outlive the tool's last call in a test.
    std::unique_ptr<QTemporaryDir> m_bin;
};

// For user id 1000 this is "gui/1000", and target() makes "gui/1000/app.orlin.test" of it.
static QString domain()
{
    return QStringLiteral("gui/%1").arg(::getuid());
}

static QString target()
{
    return domain() + QStringLiteral("/app.orlin.test");
}

void TestLaunchctlTool::initTestCase()
{
    // Read once, before init() changes anything, so m_path stays the plain PATH that init()
    // extends and cleanup() puts back.
    m_home = qEnvironmentVariable("HOME");
    m_path = qgetenv("PATH");
}

void TestLaunchctlTool::init()
{
    m_bin = std::make_unique<QTemporaryDir>();
    qputenv("PATH", QFile::encodeName(m_bin->path()) + ':' + m_path);
}

void TestLaunchctlTool::cleanup()
{
    // Comes before PATH is restored and the folder deleted, so that the tool still meets the fake
    // systemctl. The result is ignored because a test may have removed its job already, which
    // gives code 3.
    launchctl({ QStringLiteral("bootout"), target() });
    qputenv("PATH", m_path);
    m_bin.reset();
    // Job records lie here (refusals() looks for one), so removing the folder keeps one test's
    // state from reaching the next.
    QDir(m_home + QStringLiteral("/.standin")).removeRecursively();
}

VLRun::Out TestLaunchctlTool::launchctl(const QStringList &arguments) const
{
    return VLRun::run(ToolTable::path(QStringLiteral("/bin/launchctl")), arguments, std::nullopt, 20);
}

QString TestLaunchctlTool::writePlist(const QString &program, const QString &label)
{
    QString text = VLAgent::plist(program);
    // Replaces each occurrence in the whole text, the program's path included. The path in
    // systemdUnit() ends in "orlin-agent", without the dotted label, and so stays as it is.
    text.replace(QStringLiteral("app.orlin.agent"), label);
    // The name is fixed, so a second call in the same test overwrites the first property list.
    const QString path = m_bin->filePath(QStringLiteral("job.plist"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
    return path;
}

void TestLaunchctlTool::fakeSystemctl(bool available)
{
    const QString script = m_bin->filePath(QStringLiteral("systemctl"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The script appends its arguments, joined by spaces, as one line: `systemctl --user
    // daemon-reload` records "--user daemon-reload". The "%s" is left for printf, since arg()
    // replaces just numbered markers.
    file.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '%1/systemctl-calls'\n%2")
                   .arg(m_bin->path(), available ? QStringLiteral("exit 0\n") : QStringLiteral("exit 1\n"))
                   .toUtf8());
    // Closing writes the text out, and Linux refuses to execute a file that is still open for
    // writing.
    file.close();
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

QStringList TestLaunchctlTool::systemctlCalls() const
{
    QFile file(m_bin->filePath(QStringLiteral("systemctl-calls")));
    // The script creates this file on its first run, so a missing file means that systemctl was
    // not called.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Gone, or a zombie that nobody has reaped yet.
static bool ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // Signal 0 sends nothing and merely tests whether the process exists.
    if (::kill(pid_t(pid), 0) != 0 || !stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The state letter follows the command name, which stands in parentheses and may contain ")"
    // itself, hence the search for the last one. "812 (sleep) Z 1" gives "Z".
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

qint64 TestLaunchctlTool::pidOf(const QString &printed)
{
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("\\tpid = (\\d+)\\n")).match(printed);
    // "\tpid = 4242\n" gives 4242. Text without such a line gives 0, which is no job's process id,
    // so callers check for a value above 0.
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

void TestLaunchctlTool::detachedJob()
{
    fakeSystemctl(false);
    // A program in a folder with a space, printing to the job's log and then staying.
    QDir().mkpath(m_bin->filePath(QStringLiteral("My App")));
    const QString program = m_bin->filePath(QStringLiteral("My App/job"));
    QFile file(program);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // `exec` replaces the shell but keeps its process id, so the number written to the log, the
    // one that `print` shows and the one killed below are the same process.
    file.write("#!/bin/sh\necho \"started $$\"\nexec sleep 60\n");
    file.close();
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QDir().mkpath(m_home + QStringLiteral("/Library/Logs"));
    const QString plist = writePlist(program);

    // 113 is the answer for a job that is not loaded, here before bootstrap and again after
    // bootout.
    QCOMPARE(launchctl({ QStringLiteral("print"), target() }).code, 113);
    // The started program holds none of the tool's output open: the run ends at once.
    QElapsedTimer timer;
    timer.start();
    const VLRun::Out loaded = launchctl({ QStringLiteral("bootstrap"), domain(), plist });
    QCOMPARE(loaded.code, 0);
    QCOMPARE(loaded.timedOut, false);
    // Ten seconds lies well under the sixty that the job sleeps, so waiting for the job to end
    // would fail here.
    QVERIFY(timer.elapsed() < 10000);

    VLRun::Out printed = launchctl({ QStringLiteral("print"), target() });
    QCOMPARE(printed.code, 0);
    QVERIFY2(printed.text.contains(QStringLiteral("\tstate = running\n")), qPrintable(printed.text));
    QVERIFY(printed.text.contains(QStringLiteral("\tpath = ") + plist + QLatin1Char('\n')));
    const qint64 first = pidOf(printed.text);
    QVERIFY(first > 0);
    // The job writes its line on its own time after bootstrap has returned, so the size is polled.
    QTRY_VERIFY(QFile(VLAgent::logPath()).size() > 0);
    QFile log(VLAgent::logPath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The whole log is compared, which also shows that the program was started once.
    QCOMPARE(log.readAll(), QByteArray("started ") + QByteArray::number(first) + '\n');

    const VLRun::Out again = launchctl({ QStringLiteral("bootstrap"), domain(), plist });
    QCOMPARE(again.code, 37);
    QVERIFY(again.text.contains(QStringLiteral("already")));
    // Without -k a running job is left alone, so the process id stays the same; with -k, below, it
    // has to change.
    QCOMPARE(launchctl({ QStringLiteral("kickstart"), target() }).code, 0);
    QCOMPARE(pidOf(launchctl({ QStringLiteral("print"), target() }).text), first);

    QCOMPARE(launchctl({ QStringLiteral("kickstart"), QStringLiteral("-k"), target() }).code, 0);
    const qint64 second = pidOf(launchctl({ QStringLiteral("print"), target() }).text);
    QVERIFY(second > 0 && second != first);
    // Checked once without waiting: the old process must have ended by the time the tool returns.
    QVERIFY(ended(first));

    // A process that ends without the tool is seen as not running, and kickstart starts it again.
    QCOMPARE(::kill(pid_t(second), SIGKILL), 0);
    QTRY_VERIFY(launchctl({ QStringLiteral("print"), target() }).text.contains(QStringLiteral("state = not running")));
    QCOMPARE(launchctl({ QStringLiteral("kickstart"), target() }).code, 0);
    const qint64 third = pidOf(launchctl({ QStringLiteral("print"), target() }).text);
    QVERIFY(third > 0 && third != second);

    QCOMPARE(launchctl({ QStringLiteral("bootout"), target() }).code, 0);
    QCOMPARE(launchctl({ QStringLiteral("print"), target() }).code, 113);
    QVERIFY(ended(third));
    const VLRun::Out gone = launchctl({ QStringLiteral("bootout"), target() });
    // bootout answers 3 for a job that is gone, where print and kickstart answer 113.
    QCOMPARE(gone.code, 3);
    QCOMPARE(gone.text, QStringLiteral("Boot-out failed: 3: No such process\n"));
    QCOMPARE(launchctl({ QStringLiteral("kickstart"), target() }).code, 113);
}

void TestLaunchctlTool::refusals_data()
{
    QTest::addColumn<QStringList>("arguments"); // PLIST: a property list of a job
    QTest::addColumn<int>("code");
    // The rows expect 5 for a property list that can't be used, 64 for arguments that are not
    // accepted and 113 for a target that is not found. The capital words are placeholders: Qt Test
    // runs this function before init() has made the folder, so refusals() writes the real files.
    QTest::newRow("no plist") << QStringList { "bootstrap", domain(), "/nonexistent.plist" } << 5;
    QTest::newRow("relative program") << QStringList { "bootstrap", domain(), "RELATIVE" } << 5;
    QTest::newRow("label with a slash") << QStringList { "bootstrap", domain(), "SLASH" } << 5;
    QTest::newRow("other user's domain") << QStringList { "bootstrap", "gui/99999", "PLIST" } << 64;
    QTest::newRow("print for another user") << QStringList { "print", "gui/99999/app.orlin.test" } << 113;
    QTest::newRow("unknown subcommand") << QStringList { "load", "PLIST" } << 64;
    QTest::newRow("nothing") << QStringList {} << 64;
}

void TestLaunchctlTool::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    fakeSystemctl(false);
    for (QString &argument : arguments) {
        if (argument == QLatin1String("PLIST"))
            argument = writePlist(QStringLiteral("/bin/sleep"));
        else if (argument == QLatin1String("RELATIVE"))
            argument = writePlist(QStringLiteral("sleep"));
        else if (argument == QLatin1String("SLASH"))
            argument = writePlist(QStringLiteral("/bin/sleep"), QStringLiteral("../evil"));
    }
    QCOMPARE(launchctl(arguments).code, code);
    QVERIFY(!QFileInfo::exists(m_home + QStringLiteral("/.standin/launchd/app.orlin.test.json")));
}

void TestLaunchctlTool::systemdUnit()
{
    fakeSystemctl(true);
    // This path need not exist, because the fake systemctl starts nothing. It gathers the
    // characters that need care in a unit file.
    const QString plist = writePlist(QStringLiteral("/Users/u/Orlin Agent.app/100% \"$x\"\\orlin-agent"));
    QCOMPARE(launchctl({ QStringLiteral("bootstrap"), domain(), plist }).code, 0);
    QFile unit(m_home + QStringLiteral("/.config/systemd/user/app.orlin.test.service"));
    QVERIFY(unit.open(QIODevice::ReadOnly));
    const QString log = VLAgent::logPath();
    // The space needs the outer quotes, "%" and "$" are doubled because systemd expands both, and
    // quotes and backslashes get a backslash: `100% "$x"\orlin-agent` becomes `100%%
    // \"$$x\"\\orlin-agent`.
    QCOMPARE(QString::fromUtf8(unit.readAll()),
        QStringLiteral("[Unit]\nDescription=app.orlin.test\n\n[Service]\n"
                       "ExecStart=\"/Users/u/Orlin Agent.app/100%% \\\"$$x\\\"\\\\orlin-agent\"\n"
                       "Restart=always\nRestartSec=5\n")
            + QStringLiteral("StandardOutput=append:") + log + QStringLiteral("\nStandardError=append:") + log
            + QStringLiteral("\n\n[Install]\nWantedBy=default.target\n"));
    QCOMPARE(systemctlCalls(),
        QStringList({ "--user show-environment", "--user daemon-reload", "--user enable app.orlin.test.service",
            "--user start app.orlin.test.service" }));

    // Clears the record, so the comparison below sees just the calls made from here on.
    QFile::remove(m_bin->filePath(QStringLiteral("systemctl-calls")));
    QVERIFY(launchctl({ QStringLiteral("print"), target() }).text.contains(QStringLiteral("state = running")));
    QCOMPARE(launchctl({ QStringLiteral("kickstart"), QStringLiteral("-k"), target() }).code, 0);
    QCOMPARE(launchctl({ QStringLiteral("bootout"), target() }).code, 0);
    QVERIFY(!unit.exists());
    // The first two calls come from print, the third from kickstart -k and the last two from
    // bootout. The order is part of the check.
    QCOMPARE(systemctlCalls(),
        QStringList({ "--user is-active --quiet app.orlin.test.service",
            "--user show -p MainPID --value app.orlin.test.service", "--user restart app.orlin.test.service",
            "--user disable --now app.orlin.test.service", "--user daemon-reload" }));
}

QTEST_GUILESS_MAIN(TestLaunchctlTool)
#include "tst_launchctltool.moc"
