#include "platform/OwnerAuth.h"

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

// The real service runs polkit's checker. Where no polkit authority runs (as on a build machine)
// the checker's own words come back as the refusal; where one runs, its answer comes back. Either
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

QTEST_GUILESS_MAIN(TestOwnerAuth)
#include "tst_ownerauth.moc"
