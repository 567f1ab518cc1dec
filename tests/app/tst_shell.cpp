#include "Parcelo/main/engine/Shell.h"
#include "support/ScriptFolder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <csignal>

// The tool runner against tiny scripts.
class TestShell : public QObject
{
    Q_OBJECT
private slots:
    void output_data();
    void output();
    void argumentsPassedOneByOne();
    void cannotStart_data();
    void cannotStart();
    void timeoutKillsTheGroup_data();
    void timeoutKillsTheGroup();
    void toolGetsDefaultSigpipe();

private:
    static bool alive(pid_t pid);
    QString script(const QByteArray &body) { return m_scripts.script(body); }
    ScriptFolder m_scripts;
};

bool TestShell::alive(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    const char state = close >= 0 && close + 2 < line.size() ? line.at(close + 2) : 'X';
    return state != 'Z' && state != 'X';
}

void TestShell::output_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("stdout") << QByteArray("echo hello") << QStringLiteral("hello\n");
    QTest::newRow("stderr only") << QByteArray("echo oops >&2") << QStringLiteral("oops\n");
    QTest::newRow("interleaved in order")
        << QByteArray("echo one; echo two >&2; echo three") << QStringLiteral("one\ntwo\nthree\n");
    QTest::newRow("exit 3 still returns its text") << QByteArray("echo failed; exit 3") << QStringLiteral("failed\n");
    QTest::newRow("invalid UTF-8") << QByteArray(R"(printf 'a\377b')") << QStringLiteral("a\uFFFDb");
    QTest::newRow("UTF-8") << QByteArray("printf 'Для всех'") << QStringLiteral("Для всех");
    QTest::newRow("nothing printed") << QByteArray("exit 0") << QString();
    QTest::newRow("large output") << QByteArray("head -c 200000 /dev/zero | tr '\\0' x")
                                  << QString(200000, QLatin1Char('x'));
    // Past the cap the output is still read to the end (the tool is not left blocked on a full
    // pipe until its time-out) but no longer kept.
    QTest::newRow("output past the cap") << QByteArray("head -c 5000000 /dev/zero | tr '\\0' x; echo dropped")
                                         << QString(Shell::keptOutput, QLatin1Char('x'));
}

void TestShell::output()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    QCOMPARE(Shell::run(script(body), {}), expected);
}

void TestShell::argumentsPassedOneByOne()
{
    const QString path = script(R"(for a in "$@"; do printf '[%s]' "$a"; done)");
    QCOMPARE(
        Shell::run(path,
            { QStringLiteral("Contacts Only"), QStringLiteral("$HOME"), QStringLiteral("*"), QStringLiteral("a;b") }),
        QStringLiteral("[Contacts Only][$HOME][*][a;b]"));
}

void TestShell::cannotStart_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing") << QStringLiteral("/nonexistent/tool");
    QTest::newRow("directory") << QStringLiteral("/tmp");
    QTest::newRow("empty path") << QString();
}

void TestShell::cannotStart()
{
    QFETCH(QString, path);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(Shell::run(path, { QStringLiteral("x") }), QString());
    QVERIFY(clock.elapsed() < 2000);
}

void TestShell::timeoutKillsTheGroup_data()
{
    QTest::addColumn<QByteArray>("body");
    // The tool itself hangs.
    QTest::newRow("hangs") << QByteArray("echo started; echo $$ > \"$1\"; exec sleep 30");
    // The tool exits, but a child of it keeps the output pipe open.
    QTest::newRow("grandchild holds the pipe") << QByteArray("echo started; sleep 30 & echo $! > \"$1\"; exit 0");
}

void TestShell::timeoutKillsTheGroup()
{
    QFETCH(QByteArray, body);
    const QString pidFile = m_scripts.filePath(QStringLiteral("pid%1").arg(m_scripts.count() + 1));
    QElapsedTimer clock;
    clock.start();
    // A run that ends at the deadline gives no output.
    QCOMPARE(Shell::run(script(body), { pidFile }, std::chrono::milliseconds(400)), QString());
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));

    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const pid_t sleeper = file.readAll().trimmed().toInt();
    QVERIFY(sleeper > 0);
    // The sleeper is gone (a zombie waiting for its reaper counts as gone).
    QTRY_VERIFY_WITH_TIMEOUT(!alive(sleeper), 2000);
}

void TestShell::toolGetsDefaultSigpipe()
{
    // The app ignores SIGPIPE; the tools it runs must not inherit that.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    const QString ignored = Shell::run(
        script("while read -r name mask; do [ \"$name\" = SigIgn: ] && echo \"$mask\"; done < /proc/$$/status"), {});
    std::signal(SIGPIPE, previous);
    bool ok = false;
    const qulonglong mask = ignored.trimmed().toULongLong(&ok, 16);
    QVERIFY2(ok, qPrintable(ignored));
    QVERIFY2(!(mask & (1ULL << (SIGPIPE - 1))), qPrintable(ignored));

    // And the default really ends a writer whose reader has gone: yes stops at once.
    QElapsedTimer clock;
    clock.start();
    std::signal(SIGPIPE, SIG_IGN);
    const QString out = Shell::run(script("yes | head -c 4; echo; echo done"), {}, std::chrono::milliseconds(5000));
    std::signal(SIGPIPE, previous);
    QCOMPARE(out, QStringLiteral("y\ny\n\ndone\n"));
    QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
}

QTEST_GUILESS_MAIN(TestShell)
#include "tst_shell.moc"
