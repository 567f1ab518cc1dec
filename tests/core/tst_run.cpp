#include "Velmora/core/Run.h"
#include "support/MemoryPeak.h"
#include "support/ScriptFolder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

Q_DECLARE_METATYPE(std::optional<QString>)

// The process runner against tiny scripts.
class TestRun : public QObject
{
    Q_OBJECT
private slots:
    void output_data();
    void output();
    void discardedErrors_data();
    void discardedErrors();
    void environment_data();
    void environment();
    void input_data();
    void input();
    void largeInputWhileOutputIsRead();
    void childClosingItsInputDoesNotKillTheCaller();
    void argumentsPassedOneByOne();
    void cannotStart_data();
    void cannotStart();
    void timeoutEndsTheChild();
    void childIgnoringTermIsKilled();
    void callersDescriptorsStayOut();
    void runsOnManyThreads();
    void endlessPrinterKeepsABoundedOutput();
    void callerMayKeepMore();
    void keepsTheLastLines_data();
    void keepsTheLastLines();
    void endlessPrinterKeepsItsLastLines();
    void unreadStatusIsNoSuccess_data();
    void unreadStatusIsNoSuccess();
    void quitEndsRunningTools_data();
    void quitEndsRunningTools();

private:
    QString script(const QByteArray &body) { return m_scripts.script(body); }
    ScriptFolder m_scripts;
};

void TestRun::output_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("stdout, nothing trimmed") << QByteArray("echo '  hello  '") << 0 << QStringLiteral("  hello  \n");
    QTest::newRow("both streams in order")
        << QByteArray("echo one; echo two >&2; echo three") << 0 << QStringLiteral("one\ntwo\nthree\n");
    QTest::newRow("exit 3, nothing printed") << QByteArray("exit 3") << 3 << QString();
    QTest::newRow("exit 127 of the child itself")
        << QByteArray("echo gone; exit 127") << 127 << QStringLiteral("gone\n");
    QTest::newRow("invalid UTF-8") << QByteArray(R"(printf 'a\377b\300')") << 0 << QStringLiteral("a\uFFFDb\uFFFD");
    QTest::newRow("Cyrillic") << QByteArray("printf 'не поднялся'") << 0 << QStringLiteral("не поднялся");
    QTest::newRow("ended by a signal") << QByteArray("echo x; kill -USR1 $$") << int(SIGUSR1) << QStringLiteral("x\n");
}

void TestRun::output()
{
    QFETCH(QByteArray, body);
    QFETCH(int, code);
    QFETCH(QString, text);
    const VLRun::Out out = VLRun::run(script(body), {}, std::nullopt, 10);
    QVERIFY(out.started);
    QVERIFY(!out.timedOut);
    QCOMPARE(out.code, code);
    QCOMPARE(out.text, text);
}

void TestRun::discardedErrors_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    QTest::newRow("errors between lines")
        << QByteArray("echo one; echo two >&2; echo three") << QStringLiteral("one\nthree\n");
    QTest::newRow("only errors") << QByteArray("echo failed >&2; exit 2") << QString();
    QTest::newRow("a flood of errors blocks nothing")
        << QByteArray("i=0; while [ $i -lt 20000 ]; do echo noise >&2; i=$((i+1)); done; echo done")
        << QStringLiteral("done\n");
}

// A listing whose tool also complains on standard error holds only what went to standard output.
void TestRun::discardedErrors()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    const VLRun::Out out = VLRun::run(script(body), {}, std::nullopt, 30, VLRun::defaultKept, VLRun::Errors::discarded);
    QVERIFY(out.started);
    QVERIFY(!out.timedOut);
    QCOMPARE(out.text, text);
}

void TestRun::environment_data()
{
    QTest::addColumn<VLRun::Environment>("changes");
    QTest::addColumn<QString>("text");
    QTest::newRow("inherited") << VLRun::Environment() << QStringLiteral("kept|gone|\n");
    QTest::newRow("set and removed") << VLRun::Environment { { QStringLiteral("VL_RUN_GONE"), std::nullopt },
        { QStringLiteral("VL_RUN_NEW"), QStringLiteral("a b=c") }, { QStringLiteral("VL_RUN_ABSENT"), std::nullopt } }
                                     << QStringLiteral("kept||a b=c\n");
    QTest::newRow("replaced") << VLRun::Environment { { QStringLiteral("VL_RUN_KEPT"), QString() } }
                              << QStringLiteral("|gone|\n");
}

// The child inherits this process's environment with the caller's changes, and this process's
// own environment stays as it was.
void TestRun::environment()
{
    QFETCH(VLRun::Environment, changes);
    QFETCH(QString, text);
    qputenv("VL_RUN_KEPT", "kept");
    qputenv("VL_RUN_GONE", "gone");
    const VLRun::Out out = VLRun::run(script("echo \"$VL_RUN_KEPT|$VL_RUN_GONE|$VL_RUN_NEW\""), {}, std::nullopt, 30,
        VLRun::defaultKept, VLRun::Errors::merged, changes);
    QVERIFY(out.started);
    QCOMPARE(out.code, 0);
    QCOMPARE(out.text, text);
    QCOMPARE(qgetenv("VL_RUN_GONE"), QByteArray("gone"));
    QVERIFY(!qEnvironmentVariableIsSet("VL_RUN_NEW"));
}

void TestRun::input_data()
{
    QTest::addColumn<std::optional<QString>>("input");
    QTest::addColumn<QString>("text");
    // cat ends at the end of its input: absent and empty input both give it end-of-file at once.
    QTest::newRow("absent") << std::optional<QString>() << QString();
    QTest::newRow("empty") << std::optional<QString>(QString()) << QString();
    QTest::newRow("lines") << std::optional<QString>(QStringLiteral("a b\nвторая\n"))
                           << QStringLiteral("a b\nвторая\n");
}

void TestRun::input()
{
    QFETCH(std::optional<QString>, input);
    QFETCH(QString, text);
    QElapsedTimer clock;
    clock.start();
    const VLRun::Out out = VLRun::run(QStringLiteral("/bin/cat"), {}, input, 10);
    QCOMPARE(out.code, 0);
    QCOMPARE(out.text, text);
    QVERIFY(!out.timedOut);
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
}

void TestRun::largeInputWhileOutputIsRead()
{
    // Far more than both pipes hold: cat blocks on its output until someone reads it, so the
    // input can only be written in full while the output is read.
    const QString input(4 * 1024 * 1024, QLatin1Char('x'));
    QElapsedTimer clock;
    clock.start();
    const VLRun::Out out = VLRun::run(QStringLiteral("/bin/cat"), {}, input, 20, VLRun::unlimited);
    QVERIFY(!out.timedOut);
    QCOMPARE(out.code, 0);
    QCOMPARE(out.text.size(), input.size());
    QVERIFY(out.text == input);
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
}

void TestRun::childClosingItsInputDoesNotKillTheCaller()
{
    // The child reads nothing and exits; writing the rest of the input then meets a pipe without
    // a reader. The test process keeps SIGPIPE at its default, which would end it.
    std::signal(SIGPIPE, SIG_DFL);
    const QString input(1024 * 1024, QLatin1Char('y'));
    const VLRun::Out out = VLRun::run(script("exec 0<&-; echo closed; exit 4"), {}, input, 10);
    QCOMPARE(out.code, 4);
    QCOMPARE(out.text, QStringLiteral("closed\n"));
    // And no SIGPIPE is left pending for the caller either.
    sigset_t pending;
    sigpending(&pending);
    QVERIFY(!sigismember(&pending, SIGPIPE));
}

void TestRun::argumentsPassedOneByOne()
{
    const QString path = script(R"(for a in "$@"; do printf '[%s]' "$a"; done)");
    const VLRun::Out out = VLRun::run(path,
        { QStringLiteral("app.orlin.lab server"), QStringLiteral("$HOME"), QStringLiteral("*"), QStringLiteral("a;b"),
            QString() },
        std::nullopt, 10);
    QCOMPARE(out.text, QStringLiteral("[app.orlin.lab server][$HOME][*][a;b][]"));
}

void TestRun::cannotStart_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing") << QStringLiteral("/nonexistent/tool");
    QTest::newRow("directory") << QStringLiteral("/tmp");
    QTest::newRow("empty path") << QString();
    QTest::newRow("program name only, no search path") << QStringLiteral("sh");
}

void TestRun::cannotStart()
{
    QFETCH(QString, path);
    QElapsedTimer clock;
    clock.start();
    const VLRun::Out out = VLRun::run(path, { QStringLiteral("-c"), QStringLiteral("exit 0") }, std::nullopt, 1);
    QCOMPARE(out.code, 127);
    QVERIFY(!out.started);
    QVERIFY(!out.timedOut);
    QVERIFY(!out.text.isEmpty());
    QVERIFY(!out.text.contains(QLatin1Char('\n')));
    QVERIFY(clock.elapsed() < 1000);
}

void TestRun::timeoutEndsTheChild()
{
    QElapsedTimer clock;
    clock.start();
    const VLRun::Out out = VLRun::run(script("echo started; exec sleep 10"), {}, std::nullopt, 1);
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(clock.elapsed() >= 900);
    QVERIFY(out.started);
    QVERIFY(out.timedOut);
    QVERIFY(out.code != 0);
    QCOMPARE(out.text, QStringLiteral("started\n"));
}

void TestRun::childIgnoringTermIsKilled()
{
    // The request to end is ignored by the script and by the sleep it starts; the runner forces
    // them shortly after instead of waiting the sleep out.
    QElapsedTimer clock;
    clock.start();
    const VLRun::Out out = VLRun::run(script("trap '' TERM; echo stubborn; sleep 20"), {}, std::nullopt, 0.3);
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(out.timedOut);
    QCOMPARE(out.code, int(SIGKILL));
    QCOMPARE(out.text, QStringLiteral("stubborn\n"));
}

void TestRun::callersDescriptorsStayOut()
{
    // A descriptor the caller opened without close-on-exec (a lock file, a socket) must not
    // reach the child, which could hold it long after the caller closed it.
    const int fd
        = open(QFile::encodeName(m_scripts.filePath(QStringLiteral("held"))).constData(), O_CREAT | O_RDWR, 0600);
    QVERIFY(fd > 2);
    const VLRun::Out out = VLRun::run(script("if [ -e /proc/$$/fd/$1 ]; then echo open; else echo closed; fi"),
        { QString::number(fd) }, std::nullopt, 10);
    close(fd);
    QCOMPARE(out.text, QStringLiteral("closed\n"));
}

void TestRun::runsOnManyThreads()
{
    const QString path = script("read line; sleep 0.2; echo \"$1:$line\"");
    std::vector<VLRun::Out> results(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < int(results.size()); ++i)
        threads.emplace_back([&results, &path, i] {
            results[size_t(i)] = VLRun::run(path, { QString::number(i) }, QStringLiteral("in%1\n").arg(i), 10);
        });
    for (std::thread &t : threads)
        t.join();
    for (int i = 0; i < int(results.size()); ++i) {
        QCOMPARE(results[size_t(i)].code, 0);
        QCOMPARE(results[size_t(i)].text, QStringLiteral("%1:in%1\n").arg(i));
    }
}

void TestRun::endlessPrinterKeepsABoundedOutput()
{
    // A tool that prints without end: the run ends at its time-out, keeping the first MiB only.
    QVERIFY(MemoryPeak::reset());
    QElapsedTimer clock;
    clock.start();
    const VLRun::Out out = VLRun::run(QStringLiteral("/usr/bin/yes"), {}, std::nullopt, 2);
    QVERIFY2(clock.elapsed() < 3100, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(out.timedOut);
    QCOMPARE(out.text.size(), VLRun::defaultKept); // "y\n" is one character a byte
    QVERIFY(out.text.startsWith(QStringLiteral("y\ny\n")));
    if (!MemoryPeak::meaningful())
        QSKIP("resident memory is not the code's under the sanitizer; the output kept was bounded");
    QVERIFY2(MemoryPeak::bytes() < 50 * 1024 * 1024, qPrintable(QString::number(MemoryPeak::bytes())));
}

void TestRun::callerMayKeepMore()
{
    const VLRun::Out out
        = VLRun::run(script("head -c 3000000 /dev/zero | tr '\\0' x"), {}, std::nullopt, 20, 4 * 1024 * 1024);
    QCOMPARE(out.code, 0);
    QCOMPARE(out.text.size(), 3000000);
    const VLRun::Out capped = VLRun::run(script("head -c 3000000 /dev/zero | tr '\\0' x"), {}, std::nullopt, 20);
    QCOMPARE(capped.code, 0); // the rest was read and dropped: the child ended normally
    QCOMPARE(capped.text.size(), VLRun::defaultKept);
}

void TestRun::keepsTheLastLines_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qsizetype>("kept");
    QTest::addColumn<QString>("text");
    QTest::newRow("shorter than the bound: whole")
        << QByteArray(R"(printf 'one\ntwo\n')") << qsizetype(100) << QStringLiteral("one\ntwo\n");
    QTest::newRow("exactly the bound: whole")
        << QByteArray(R"(printf 'one\ntwo\n')") << qsizetype(8) << QStringLiteral("one\ntwo\n");
    // "жжжж\nжж\nитог\n": the last 11 bytes begin inside the second "ж" of the second line.
    QTest::newRow("cut inside a letter: from the next line")
        << QByteArray(R"(printf 'жжжж\nжж\nитог\n')") << qsizetype(11) << QStringLiteral("итог\n");
    QTest::newRow("cut right after a line feed: from there")
        << QByteArray(R"(printf 'aaa\nbbb\n')") << qsizetype(4) << QStringLiteral("bbb\n");
    QTest::newRow("cut inside a line: from the next one")
        << QByteArray(R"(printf 'aaa\nbbb\n')") << qsizetype(6) << QStringLiteral("bbb\n");
    // A last line longer than the bound keeps its end, from a whole character.
    QTest::newRow("no line feed in the window")
        << QByteArray(R"(printf 'жжжжжжжжжж')") << qsizetype(5) << QStringLiteral("жж");
    QTest::newRow("merged errors, in order")
        << QByteArray(R"(printf 'x\ny\n'; echo 'последняя' >&2)") << qsizetype(21) << QStringLiteral("y\nпоследняя\n");
}

void TestRun::keepsTheLastLines()
{
    QFETCH(QByteArray, body);
    QFETCH(qsizetype, kept);
    const VLRun::Out out
        = VLRun::run(script(body), {}, std::nullopt, 10, kept, VLRun::Errors::merged, {}, VLRun::Keep::lastLines);
    QCOMPARE(out.code, 0);
    QTEST(out.text, "text");
}

void TestRun::endlessPrinterKeepsItsLastLines()
{
    // What an endless printer said last, within the bound, from the start of a line.
    QVERIFY(MemoryPeak::reset());
    const qint64 before = MemoryPeak::bytes();
    const VLRun::Out out = VLRun::run(QStringLiteral("/usr/bin/yes"), { QStringLiteral("строка") }, std::nullopt, 1,
        64 * 1024, VLRun::Errors::merged, {}, VLRun::Keep::lastLines);
    QVERIFY(out.timedOut);
    QVERIFY(out.text.toUtf8().size() <= 64 * 1024);
    QVERIFY(out.text.toUtf8().size() > 60 * 1024);
    QVERIFY(out.text.startsWith(QStringLiteral("строка\n")));
    // The child is ended mid-write, so the very end may be a character cut short; nothing before.
    QVERIFY(!out.text.chopped(1).contains(QChar::ReplacementCharacter));
    if (!MemoryPeak::meaningful())
        QSKIP("resident memory is not the code's under the sanitizer; the output kept was bounded");
    QVERIFY2(
        MemoryPeak::bytes() - before < 20 * 1024 * 1024, qPrintable(QString::number(MemoryPeak::bytes() - before)));
}

void TestRun::unreadStatusIsNoSuccess_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("exit 3") << QByteArray("exit 3");
    QTest::newRow("false") << QByteArray("exec /bin/false");
    QTest::newRow("killed by time-out") << QByteArray("exec sleep 10");
}

void TestRun::unreadStatusIsNoSuccess()
{
    // A host that ignores SIGCHLD has the system reap its children: their status is gone, and a
    // status that could not be read must not pass for success.
    QFETCH(QByteArray, body);
    struct sigaction ignore {
    };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction before {
    };
    QCOMPARE(sigaction(SIGCHLD, &ignore, &before), 0);
    const VLRun::Out out = VLRun::run(script(body), {}, std::nullopt, 0.5);
    sigaction(SIGCHLD, &before, nullptr);
    QVERIFY(out.started);
    QVERIFY(out.code != 0);
}

namespace {

// Whether the process is gone: no longer there, or ended and waiting only to be reaped.
bool gone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) == "Z";
}

} // namespace

void TestRun::quitEndsRunningTools_data()
{
    QTest::addColumn<QByteArray>("tool");
    QTest::addColumn<bool>("stuck");
    QTest::newRow("tool ends when asked") << QByteArray("exec sleep 30") << false;
    QTest::newRow("tool ignores the request") << QByteArray("trap '' TERM; exec sleep 30") << false;
    QTest::newRow("main thread never returns") << QByteArray("exec sleep 30") << true;
}

void TestRun::quitEndsRunningTools()
{
    // An app that quits while a tool it started still runs: the tool must not outlive it, under
    // init, whether the tool heeds the request to end or not, and whether the app's loop ends or
    // only the quit's watchdog does.
    QFETCH(QByteArray, tool);
    QFETCH(bool, stuck);
    const QString pidFile = m_scripts.filePath(QStringLiteral("tool-%1.pid").arg(m_scripts.count()));
    const QByteArray file = QFile::encodeName(pidFile);
    const QString path = script("echo $$ > '" + file + ".new' && mv '" + file + ".new' '" + file + "'\n" + tool);

    QProcess app;
    QStringList arguments { path, pidFile };
    if (stuck)
        arguments << QStringLiteral("stuck");
    app.start(QStringLiteral(VL_RUNQUIT_PROBE), arguments);
    QVERIFY(app.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    const bool ended = app.waitForFinished(10000);
    const qint64 quitMs = clock.elapsed();
    QFile pids(pidFile);
    QVERIFY(pids.open(QIODevice::ReadOnly));
    const qint64 pid = pids.readAll().trimmed().toLongLong();
    QVERIFY(pid > 1);
    QVERIFY2(ended, "the app did not end");
    // Once the app is gone its ended tools are reaped by whoever adopted them.
    QElapsedTimer after;
    after.start();
    while (!gone(pid) && after.elapsed() < 2000)
        QThread::msleep(10);
    const bool toolGone = gone(pid);
    if (!toolGone)
        ::kill(pid_t(pid), SIGKILL);
    QVERIFY2(toolGone, qPrintable(QStringLiteral("the tool %1 still runs after the app ended").arg(pid)));
    // The quit's watchdog ends the app 2 s after the quit at the latest.
    QVERIFY2(quitMs < 6000, qPrintable(QString::number(quitMs)));
    qInfo("the app ended %lld ms after it started", quitMs);
}

QTEST_GUILESS_MAIN(TestRun)
#include "tst_run.moc"
