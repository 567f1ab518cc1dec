#include "Velmora/core/Clock.h"

#include <QDateTime>
#include <QTest>

class TestClock : public QObject
{
    Q_OBJECT

private slots:
    void systemReadingIsTheWallTime()
    {
        const double before = double(QDateTime::currentMSecsSinceEpoch());
        const double now = VLClock::nowMs();
        const double after = double(QDateTime::currentMSecsSinceEpoch());
        // The reading keeps the fraction of a millisecond that the whole-millisecond clock drops.
        QVERIFY(now >= before);
        QVERIFY(now < after + 1);
        const auto steady = VLClock::steady();
        QVERIFY(steady <= std::chrono::steady_clock::now());
    }

    void testSourceReplacesBothReadingsUntilCleared()
    {
        VLFixedClock clock(1700000000123.5);
        VLClock::setForTesting(&clock);
        const auto start = VLClock::steady();
        QCOMPARE(VLClock::nowMs(), 1700000000123.5);
        clock.advance(std::chrono::milliseconds(65000));
        QCOMPARE(VLClock::nowMs(), 1700000065123.5);
        QCOMPARE(VLClock::steady() - start, std::chrono::steady_clock::duration(std::chrono::milliseconds(65000)));
        // A wall clock set backwards does not move the steady reading.
        clock.setWallMs(5);
        QCOMPARE(VLClock::nowMs(), 5.0);
        QCOMPARE(VLClock::steady() - start, std::chrono::steady_clock::duration(std::chrono::milliseconds(65000)));

        VLClock::setForTesting(nullptr);
        QVERIFY(VLClock::nowMs() > 1.7e12);
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
