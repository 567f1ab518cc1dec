#include "Velmora/core/Newest.h"

#include <QTest>
#include <QThread>

#include <atomic>

class TestNewest : public QObject
{
    Q_OBJECT

private slots:
    void onlyTheFirstOfARunAsksForAPost();
    void everyValueIsSeenOrReplacedAcrossThreads();
};

void TestNewest::onlyTheFirstOfARunAsksForAPost()
{
    Newest<int> newest;
    QVERIFY(!newest.take());
    QVERIFY(newest.put(1));
    QVERIFY(!newest.put(2));
    QVERIFY(!newest.put(3));
    QCOMPARE(newest.take(), std::optional(3));
    QVERIFY(!newest.take());
    QVERIFY(newest.put(4));
    QCOMPARE(newest.take(), std::optional(4));
}

// One thread puts 1 … n and counts the posts it asked for; this one takes whenever a post is
// owed. The last value always arrives, values arrive in order, and no post finds nothing unless
// a later take already had it.
void TestNewest::everyValueIsSeenOrReplacedAcrossThreads()
{
    constexpr int count = 100000;
    Newest<int> newest;
    std::atomic<int> posts = 0;
    QThread *giver = QThread::create([&] {
        for (int value = 1; value <= count; ++value)
            posts += newest.put(value) ? 1 : 0;
    });
    giver->start();
    int last = 0;
    int taken = 0;
    while (!giver->isFinished() || taken < posts) {
        if (taken >= posts) {
            QThread::yieldCurrentThread();
            continue;
        }
        ++taken;
        if (const std::optional<int> value = newest.take()) {
            QVERIFY(*value > last);
            last = *value;
        }
    }
    giver->wait();
    delete giver;
    QCOMPARE(last, count);
    QVERIFY(!newest.take());
}

QTEST_GUILESS_MAIN(TestNewest)
#include "tst_newest.moc"
