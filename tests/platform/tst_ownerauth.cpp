#include "platform/OwnerAuth.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;

class TestOwnerAuth : public QObject
{
    Q_OBJECT

private slots:
    void withoutAWayToAskTheAnswerIsARefusal();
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

QTEST_GUILESS_MAIN(TestOwnerAuth)
#include "tst_ownerauth.moc"
