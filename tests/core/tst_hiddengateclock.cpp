/*
 * Checks the timing rules of VLHiddenGate on a VLFixedClock, so that intervals of two minutes pass
 * instantly and moments can be compared exactly. The clock is installed before each test and
 * removed after it, and a parked action runs inside the advance call that reaches its due time.
 * The clock object is shared and keeps its time from one test to the next, so moments are measured
 * from a start taken within the test or as steps between passes.
 */
#include "Velmora/core/Clock.h"
#include "Velmora/core/HiddenGate.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

// The gate on a clock the test moves: intervals are measured and kept exactly, with no waiting.
class TestHiddenGateClock : public QObject
{
    Q_OBJECT

private slots:
    void init() { VLClock::setForTesting(&m_clock); }
    void cleanup()
    {
        VLClock::setForTesting(nullptr);
        // Carries out pending deleteLater requests now, so that such objects do not linger into
        // the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void passesAtMoments_data();
    void passesAtMoments();
    void parkedCallRunsAtTrailingEdgeAndSeesItsOwnAction();
    void resetWithdrawsParkedCall();
    void parkedCallOutlivesGate();

private:
    VLFixedClock m_clock;
};

void TestHiddenGateClock::passesAtMoments_data()
{
    QTest::addColumn<QList<int>>("passAt"); // seconds after the first pass
    QTest::addColumn<QList<int>>("ranAt"); // seconds at which an action ran
    QTest::newRow("quiet spell") << QList<int> { 0, 120, 300 } << QList<int> { 0, 120, 300 };
    QTest::newRow("early call parked to 120") << QList<int> { 0, 10 } << QList<int> { 0, 120 };
    QTest::newRow("calls while parked dropped") << QList<int> { 0, 10, 50, 119 } << QList<int> { 0, 120 };
    // The pass at 10 is parked and runs at 120. The pass at 130 comes only 10 seconds after that
    // run, so it waits until 120 + 120 = 240.
    QTest::newRow("next waits from parked run") << QList<int> { 0, 10, 130 } << QList<int> { 0, 120, 240 };
}

void TestHiddenGateClock::passesAtMoments()
{
    QFETCH(QList<int>, passAt);
    QFETCH(QList<int>, ranAt);
    VLHiddenGate gate(120);
    QList<int> ran;
    int now = 0;
    const auto start = m_clock.steady();
    auto stamp
        = [&] { ran << int(std::chrono::duration_cast<std::chrono::seconds>(m_clock.steady() - start).count()); };
    for (int at : passAt) {
        // Moves by the difference, as the moments count from the first pass. An action falling due
        // on the way runs inside this call, before the next pass is made.
        m_clock.advance(std::chrono::seconds(at - now));
        now = at;
        gate.pass(stamp);
    }
    // Far enough to bring out an action that is still parked after the last pass.
    m_clock.advance(1000s);
    QCOMPARE(ran, ranAt);
    QVERIFY(!gate.isParked());
}

void TestHiddenGateClock::parkedCallRunsAtTrailingEdgeAndSeesItsOwnAction()
{
    VLHiddenGate gate(120);
    QString ran;
    gate.pass([&] { ran += "a"; });
    m_clock.advance(30s);
    gate.pass([&] { ran += "b"; });
    gate.pass([&] { ran += "c"; });
    QVERIFY(gate.isParked());
    // This makes 30 + 89 = 119 seconds since the first run, one short of the interval.
    m_clock.advance(89s);
    QCOMPARE(ran, QString("a"));
    m_clock.advance(1s);
    QCOMPARE(ran, QString("ab"));
    QVERIFY(!gate.isParked());
}

void TestHiddenGateClock::resetWithdrawsParkedCall()
{
    VLHiddenGate gate(120);
    int runs = 0;
    gate.pass([&] { ++runs; });
    m_clock.advance(10s);
    gate.pass([&] { ++runs; });
    QVERIFY(gate.reset());
    QVERIFY(!gate.reset());
    m_clock.advance(200s);
    QCOMPARE(runs, 1);
    // The withdrawn action must also leave the clock's queue, not merely do nothing when its time
    // comes.
    QCOMPARE(m_clock.waiting(), 0);
}

void TestHiddenGateClock::parkedCallOutlivesGate()
{
    int runs = 0;
    {
        auto gate = std::make_unique<VLHiddenGate>(120);
        gate->pass([&] { ++runs; });
        m_clock.advance(1s);
        gate->pass([&] { ++runs; });
    }
    // With the 1 second before, this reaches exactly 120, when the action runs although its gate
    // is gone.
    m_clock.advance(119s);
    QCOMPARE(runs, 2);
}

QTEST_GUILESS_MAIN(TestHiddenGateClock)
#include "tst_hiddengateclock.moc"
