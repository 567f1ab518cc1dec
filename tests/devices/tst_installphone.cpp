/*
 * Runs installPhone() with small shell scripts in place of the real tool and checks how arguments,
 * output and exit turn into a job. useTool() writes the script into the test's home and registers
 * its path; the model then starts it, keeps its process id in procs under the job's key, and
 * collects its output as lines. When the process ends, the entry leaves procs and the job is
 * closed and reported through onFinish. The model is shared by all tests, so it is reset before
 * and after each.
 */
#include "Velmora/devices/Elsewhere.h"

#include "tests/support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <signal.h>

using namespace Qt::StringLiterals;

namespace {

// The id is passed to the tool after --device; the name appears in the texts.
const VLDevice phone { u"00008120-ABC"_s, u"Телефон Ани"_s, VLDevice::Kind::iphone, true, {} };
// The line put in before the tool has printed anything. It counts towards the six lines a job
// keeps.
const QString first = u"Корвид: iPhone «Телефон Ани»…"_s;

} // namespace

class TestInstallPhone : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void toolOutcome_data();
    void toolOutcome();
    void aSignalEndsTheToolAsStopped();
    void noTool();
    void toolThatCannotStart();

private:
    // The installer's tool as a shell script in the test's home.
    QString useTool(const TestHome &home, const QByteArray &script)
    {
        const QString path = home.file(u"korvid"_s);
        QFile tool(path);
        // QVERIFY returns without a value and so cannot be used in a function returning QString.
        // The empty path reports the failure, and callers must check it.
        if (!tool.open(QIODevice::WriteOnly))
            return {};
        tool.write(script);
        // The file is closed before it is run: this flushes the script, and Unix systems can
        // refuse to execute a file still open for writing.
        tool.close();
        tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The first candidate does not exist, so the tool is found only if the search goes on to
        // the next one.
        VLElsewhere::setKorBinCandidatesForTesting({ home.file(u"none/korvid"_s), path });
        return path;
    }
    QList<VLInstallJob> m_finished;
    const QString m_key = VLElsewhere::key(u"lamp"_s, phone);
};

void TestInstallPhone::init()
{
    VLElsewhere &model = VLElsewhere::shared();
    model.resetForTesting();
    m_finished.clear();
    // Filled in by hand, since installPhone() is called directly here and not through install().
    model.meta.insert(m_key, { u"lamp"_s, u"Лампа"_s, phone });
    model.onFinish = [this](const QString &, const QString &, const VLDevice &, const VLInstallJob &job) {
        m_finished.append(job);
    };
}

void TestInstallPhone::cleanup()
{
    VLElsewhere::shared().resetForTesting();
    VLElsewhere::setKorBinCandidatesForTesting({});
}

void TestInstallPhone::toolOutcome_data()
{
    QTest::addColumn<bool>("build");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<VLInstallJob>("job");
    // The script prints the argument count and then each argument on its own line. Five printed
    // lines and the opening one make exactly six, so nothing is dropped.
    QTest::newRow("four arguments") << false << QByteArray("printf '%s\\n' \"$#\" \"$@\"\n")
                                    << VLInstallJob { VLInstallJob::State::done,
                                           { first, u"4"_s, u"install"_s, u"lamp"_s, u"--device"_s, u"00008120-ABC"_s },
                                           u"✓ Установлено на «Телефон Ани»"_s };
    // The build flag adds --build-if-missing as a fifth argument. That makes seven lines, so the
    // opening one falls out.
    QTest::newRow("five arguments") << true << QByteArray("printf '%s\\n' \"$#\" \"$@\"\n")
                                    << VLInstallJob { VLInstallJob::State::done,
                                           { u"5"_s, u"install"_s, u"lamp"_s, u"--device"_s, u"00008120-ABC"_s,
                                               u"--build-if-missing"_s },
                                           u"✓ Установлено на «Телефон Ани»"_s };
    // Everything goes to stderr, which is collected like stdout. Lines with only spaces or tabs
    // are dropped, and the others lose their padding.
    QTest::newRow("blank and padded lines")
        << false << QByteArray("printf 'собираю\\n\\n \\t \\n  \\tставлю на телефон \\t\\n' >&2\n")
        << VLInstallJob { VLInstallJob::State::done, { first, u"собираю"_s, u"ставлю на телефон"_s },
               u"✓ Установлено на «Телефон Ани»"_s };
    // On a non-zero exit the last line kept becomes the reason in the result.
    QTest::newRow("exit 3 after output") << false
                                         << QByteArray("echo 'собираю'\necho 'нет профиля подписи' >&2\nexit 3\n")
                                         << VLInstallJob { VLInstallJob::State::failed,
                                                { first, u"собираю"_s, u"нет профиля подписи"_s },
                                                u"✗ Не получилось — нет профиля подписи"_s };
    // With no output the last line is the opening one, so that is what the result quotes.
    QTest::newRow("exit 1 without output")
        << false << QByteArray("exit 1\n")
        << VLInstallJob { VLInstallJob::State::failed, { first }, u"✗ Не получилось — "_s + first };
    // Nine lines with the opening one; the last six, from 3 to 8, remain.
    QTest::newRow("eight lines keep six")
        << false << QByteArray("for n in 1 2 3 4 5 6 7 8; do echo \"шаг $n\"; done\nexit 2\n")
        << VLInstallJob { VLInstallJob::State::failed,
               { u"шаг 3"_s, u"шаг 4"_s, u"шаг 5"_s, u"шаг 6"_s, u"шаг 7"_s, u"шаг 8"_s },
               u"✗ Не получилось — шаг 8"_s };
}

void TestInstallPhone::toolOutcome()
{
    QFETCH(bool, build);
    QFETCH(QByteArray, script);
    QFETCH(VLInstallJob, job);
    TestHome home;
    QVERIFY(!useTool(home, "#!/bin/sh\n" + script).isEmpty());
    VLElsewhere &model = VLElsewhere::shared();
    model.installPhone(u"lamp"_s, phone, build, m_key);
    // The process is registered by the time installPhone() returns, before the event loop runs.
    QVERIFY(model.procs.contains(m_key));
    QTRY_VERIFY(model.jobs().value(m_key).state != VLInstallJob::State::running);
    QCOMPARE(model.jobs().value(m_key), job);
    // The entry must be gone once the job is no longer running, or a later stop could aim at a
    // process that has ended.
    QVERIFY(model.procs.isEmpty());
    QCOMPARE(m_finished, QList<VLInstallJob> { job });
}

void TestInstallPhone::aSignalEndsTheToolAsStopped()
{
    TestHome home;
    QVERIFY(!useTool(home, "#!/bin/sh\necho 'ставлю'\nsleep 600\n").isEmpty());
    VLElsewhere &model = VLElsewhere::shared();
    model.installPhone(u"lamp"_s, phone, false, m_key);
    // Two lines mean the script has printed its own, so the signal meets a tool that is really
    // running.
    QTRY_COMPARE(model.jobs().value(m_key).lines.size(), 2);
    const qint64 group = model.procs.value(m_key);
    // value() gives 0 for a missing key, and kill() with 0 would signal the test's own process
    // group.
    QVERIFY(group > 0);
    // The tool leads a process group of its own: the stop reaches what it started too.
    QCOMPARE(::kill(-pid_t(group), SIGTERM), 0);
    QTRY_VERIFY(model.jobs().value(m_key).state != VLInstallJob::State::running);
    // Death by signal gives the plain stopped text, without the mark and last line that a non-zero
    // exit gets. The lines are kept.
    QCOMPARE(model.jobs().value(m_key),
        (VLInstallJob { VLInstallJob::State::failed, { first, u"ставлю"_s }, u"Остановлено"_s }));
    QCOMPARE(m_finished.size(), 1);
}

void TestInstallPhone::noTool()
{
    VLElsewhere::setKorBinCandidatesForTesting({ u"/nonexistent/korvid"_s });
    VLElsewhere &model = VLElsewhere::shared();
    model.installPhone(u"lamp"_s, phone, false, m_key);
    // Compared without waiting: with no candidate present the job fails before installPhone()
    // returns.
    QCOMPARE(model.jobs().value(m_key), (VLInstallJob { VLInstallJob::State::failed, {}, u"Корвид не установлен"_s }));
    QVERIFY(model.procs.isEmpty());
}

void TestInstallPhone::toolThatCannotStart()
{
    TestHome home;
    // The file exists and is executable, so it passes the search; starting it fails because its
    // interpreter is missing.
    QVERIFY(!useTool(home, "#!/nonexistent/interpreter\n").isEmpty());
    VLElsewhere &model = VLElsewhere::shared();
    model.installPhone(u"lamp"_s, phone, false, m_key);
    QTRY_COMPARE(model.jobs().value(m_key).state, VLInstallJob::State::failed);
    const VLInstallJob job = model.jobs().value(m_key);
    QVERIFY(job.lines.isEmpty());
    // The prefix is 20 characters long, so a larger size means a reason follows it. The reason
    // comes from the system and varies, so its wording is not compared.
    QVERIFY2(job.result.startsWith(u"Не запустил Корвид: "_s) && job.result.size() > 20, qPrintable(job.result));
    QVERIFY(model.procs.isEmpty());
}

QTEST_GUILESS_MAIN(TestInstallPhone)
#include "tst_installphone.moc"
