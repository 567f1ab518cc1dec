#include "platform/OwnerAuth.h"

#include "platform/linux/PolkitOwnerAuth.h"
#include "tests/support/ScriptFolder.h"
#include "tests/support/TestFiles.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;

class TestOwnerAuth : public QObject
{
    Q_OBJECT

private slots:
    void withoutAWayToAskTheAnswerIsARefusal();
    void thePolkitCheckerAnswersOnceOnTheMainThread();
    void polkitIsAskedForTheSuitesOwnAction_data();
    void polkitIsAskedForTheSuitesOwnAction();
    void withoutTheActionTheRefusalSaysSo_data();
    void withoutTheActionTheRefusalSaysSo();

private:
    // Asks through polkit with the given checker and action folder and waits for the answer.
    static OwnerAuth::Answer askWith(const QString &checker, const QString &actions)
    {
        PolkitOwnerAuth auth({ checker, { actions } });
        std::optional<OwnerAuth::Answer> answer;
        auth.ask(u"установить «Лампа» на «Студия»"_s, [&](const OwnerAuth::Answer &a) { answer = a; });
        if (!QTest::qWaitFor([&] { return answer.has_value(); }, 10000))
            return { false, u"no answer"_s };
        return *answer;
    }
};

void TestOwnerAuth::withoutAWayToAskTheAnswerIsARefusal()
{
    OwnerAuth none;
    std::optional<OwnerAuth::Answer> answer;
    QThread *thread = nullptr;
    none.ask(u"установить «Лампа» на «Студия»"_s, [&](const OwnerAuth::Answer &a) {
        answer = a;
        thread = QThread::currentThread();
    });
    QVERIFY(!answer); // never inside the call
    QTRY_VERIFY(answer.has_value());
    QVERIFY(!answer->granted);
    QCOMPARE(thread, QCoreApplication::instance()->thread());
}

// The real service, as the machine has it: without the suite's action installed, the refusal
// says so; with it, polkit's checker runs, and where no polkit authority runs (as on a build
// machine) the checker's own words come back as the refusal, where one runs, its answer. Either
// way the answer comes once, later, on the main thread.
void TestOwnerAuth::thePolkitCheckerAnswersOnceOnTheMainThread()
{
    if (!QFileInfo(u"/usr/bin/pkcheck"_s).isExecutable())
        QSKIP("polkit's checker is not installed");
    int answers = 0;
    OwnerAuth::Answer answer;
    QThread *thread = nullptr;
    OwnerAuth::shared().ask(u"проверка"_s, [&](const OwnerAuth::Answer &a) {
        ++answers;
        answer = a;
        thread = QThread::currentThread();
    });
    QCOMPARE(answers, 0);
    QTRY_COMPARE_WITH_TIMEOUT(answers, 1, 30000);
    QCOMPARE(thread, QCoreApplication::instance()->thread());
    if (!answer.granted)
        QVERIFY2(!answer.error.isEmpty() && answer.error.size() <= 4096, qPrintable(answer.error));
    QCoreApplication::processEvents();
    QCOMPARE(answers, 1);
}

void TestOwnerAuth::polkitIsAskedForTheSuitesOwnAction_data()
{
    QTest::addColumn<QByteArray>("answer"); // what the checker prints and how it exits
    QTest::addColumn<bool>("granted");
    QTest::addColumn<QString>("error");
    QTest::newRow("yes") << QByteArray("exit 0") << true << QString();
    QTest::newRow("no") << QByteArray("echo 'Not authorized.' >&2\nexit 1") << false << u"Not authorized."_s;
}

// The check is the suite's own action (the user's own password, asked each time), never
// polkit's "run a program as another user", which wants an administrator.
void TestOwnerAuth::polkitIsAskedForTheSuitesOwnAction()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, granted);
    QFETCH(QString, error);
    ScriptFolder tools;
    const QString actions = tools.filePath(u"actions"_s);
    QVERIFY(writeFile(actions + u"/app.orlin.velmora.install-build.policy"_s, "<policyconfig/>\n"));
    const QByteArray args = QFile::encodeName(tools.filePath(u"args"_s));
    const QString checker = tools.script("printf '%s\\n' \"$@\" > '" + args + "'\n" + answer);
    const OwnerAuth::Answer result = askWith(checker, actions);
    QCOMPARE(result.granted, granted);
    QCOMPARE(result.error, error);
    QCOMPARE(QString::fromUtf8(readFile(tools.filePath(u"args"_s))).split(u'\n', Qt::SkipEmptyParts),
        (QStringList { u"--action-id"_s, u"app.orlin.velmora.install-build"_s, u"--process"_s,
            QString::number(QCoreApplication::applicationPid()), u"--allow-user-interaction"_s }));
}

void TestOwnerAuth::withoutTheActionTheRefusalSaysSo_data()
{
    QTest::addColumn<bool>("installed"); // the action's file is in polkit's folder
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("no file: the checker is not asked") << false << QByteArray("exit 0");
    QTest::newRow("the authority does not know it")
        << true
        << QByteArray("echo 'Error checking for authorization app.orlin.velmora.install-build: "
                      "GDBus.Error:org.freedesktop.PolicyKit1.Error.Failed: Action app.orlin.velmora.install-build "
                      "is not registered' >&2\nexit 1");
}

void TestOwnerAuth::withoutTheActionTheRefusalSaysSo()
{
    QFETCH(bool, installed);
    QFETCH(QByteArray, answer);
    ScriptFolder tools;
    const QString actions = tools.filePath(u"actions"_s);
    QVERIFY(QDir().mkpath(actions));
    if (installed)
        QVERIFY(writeFile(actions + u"/app.orlin.velmora.install-build.policy"_s, "<policyconfig/>\n"));
    const QByteArray ran = QFile::encodeName(tools.filePath(u"ran"_s));
    const QString checker = tools.script("touch '" + ran + "'\n" + answer);
    const OwnerAuth::Answer result = askWith(checker, actions);
    QVERIFY(!result.granted);
    QCOMPARE(result.error, u"в polkit нет действия app.orlin.velmora.install-build — его ставит scripts/deps"_s);
    QCOMPARE(QFile::exists(tools.filePath(u"ran"_s)), installed);
}

QTEST_GUILESS_MAIN(TestOwnerAuth)
#include "tst_ownerauth.moc"
