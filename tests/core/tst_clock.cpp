/*
 * Checks that VLClock reads system time by default and follows a VLFixedClock while one is
 * installed. The tests with a fixed clock install it through setForTesting, read or schedule
 * through the static VLClock functions, and move time by hand with advance, which also runs the
 * calls that fall due. The installed clock is shared state that outlasts a test function, so each
 * of them ends by passing nullptr. The last test depends on that, because its call has to be run
 * by a real timer.
 */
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
        // The extra 1 covers the dropped fraction: a reading of 1000.7 taken while the whole clock
        // shows 1000 is still below 1001.
        QVERIFY(now < after + 1);
        const auto steady = VLClock::steady();
        QVERIFY(steady <= std::chrono::steady_clock::now());
    }

    void testSourceReplacesBothReadingsUntilCleared()
    {
        VLFixedClock clock(1700000000123.5);
        VLClock::setForTesting(&clock);
        // Only differences from this start are compared, since the zero point of a steady clock is
        // unspecified.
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
        // The wall reading was just 5, so a value above 1.7e12 (November 2023) shows that system
        // time is back.
        QVERIFY(VLClock::nowMs() > 1.7e12);
    }

    void delayedCallsRunWhenTimeMovesPastThem_data()
    {
        QTest::addColumn<QList<int>>("delays");
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<QString>("ran"); // the calls that ran, by index, in the order they ran

        QTest::newRow("not yet due") << QList<int> { 300 } << QList<int> { 299 } << "";
        QTest::newRow("due exactly") << QList<int> { 300 } << QList<int> { 300 } << "0";
        QTest::newRow("in time order") << QList<int> { 500, 100, 300 } << QList<int> { 1000 } << "120";
        // The clock stands at 200, 400 and 600 after the steps, so call 1 (due at 100) runs in the
        // first and call 0 (due at 500) in the third.
        QTest::newRow("over several steps") << QList<int> { 500, 100 } << QList<int> { 200, 200, 200 } << "10";
        QTest::newRow("zero delay waits for a step") << QList<int> { 0 } << QList<int> { 0 } << "0";
    }

    void delayedCallsRunWhenTimeMovesPastThem()
    {
        QFETCH(QList<int>, delays);
        QFETCH(QList<int>, steps);
        QFETCH(QString, ran);

        VLFixedClock clock(1000);
        VLClock::setForTesting(&clock);
        QObject context;
        QString order;
        QList<double> at;
        for (int i = 0; i < delays.size(); ++i) {
            // The index is captured by value because the loop variable has moved on by the time
            // the call runs.
            VLClock::after(std::chrono::milliseconds(delays[i]), &context, [&, i] {
                order += QString::number(i);
                at.append(VLClock::nowMs());
            });
        }
        for (int step : steps)
            clock.advance(std::chrono::milliseconds(step));
        // Cleared before the comparisons, since a failing QCOMPARE returns at once and would leave
        // a destroyed clock installed.
        VLClock::setForTesting(nullptr);

        QCOMPARE(order, ran);
        // Each call sees the clock standing at its own due time.
        for (int k = 0; k < order.size(); ++k)
            QCOMPARE(at[k], 1000.0 + delays[order[k].digitValue()]);
    }

    void aCallSetByADueCallRunsInTheSameAdvanceWhenDue()
    {
        VLFixedClock clock;
        VLClock::setForTesting(&clock);
        QObject context;
        int ticks = 0;
        // Captured by reference so that the function can schedule itself again. New delays count
        // from the due time of the running call, giving runs at 30, 60 and 90 within the 95
        // seconds, and the next one waits for 120.
        std::function<void()> tick = [&] {
            ++ticks;
            VLClock::after(std::chrono::seconds(30), &context, tick);
        };
        VLClock::after(std::chrono::seconds(30), &context, tick);
        clock.advance(std::chrono::seconds(95));
        VLClock::setForTesting(nullptr);
        QCOMPARE(ticks, 3);
    }

    void aWithdrawnCallOrOneWithoutItsContextNeverRuns()
    {
        VLFixedClock clock;
        VLClock::setForTesting(&clock);
        int runs = 0;
        QObject kept;
        VLDelayedCall withdrawn = VLClock::after(std::chrono::seconds(1), &kept, [&] { ++runs; });
        QVERIFY(withdrawn.pending());
        withdrawn.cancel();
        QVERIFY(!withdrawn.pending());
        {
            QObject gone;
            VLClock::after(std::chrono::seconds(1), &gone, [&] { ++runs; });
        }
        // The control: it is due at the same moment as the two others, so a count of exactly 1
        // means that only they were held back.
        VLDelayedCall ran = VLClock::after(std::chrono::seconds(1), &kept, [&] { ++runs; });
        clock.advance(std::chrono::seconds(2));
        VLClock::setForTesting(nullptr);
        QCOMPARE(runs, 1);
        QVERIFY(!ran.pending());
    }

    void systemTimersRunCallsWithoutATestClock()
    {
        QObject context;
        bool ran = false;
        // The returned handle is discarded and the call still runs, so dropping a handle does not
        // cancel.
        VLClock::after(std::chrono::milliseconds(1), &context, [&] { ran = true; });
        QTRY_VERIFY(ran);
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
