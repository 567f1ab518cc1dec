/*
 * Checks on real time how VLHiddenGate spaces out repeated work. A pass runs its action at once if
 * the interval, in seconds, has gone by since the last run; otherwise one action is parked until
 * that interval ends, and further passes are dropped meanwhile. The tests therefore wait through
 * the event loop, which has to turn for a parked action to run.
 */
#include "Velmora/core/HiddenGate.h"

#include <QElapsedTimer>
#include <QTest>

#include <memory>

class TestHiddenGate : public QObject
{
    Q_OBJECT

private slots:
    void firstPassRunsAtOnce();
    void nonPositiveIntervalAlwaysRuns_data();
    void nonPositiveIntervalAlwaysRuns();
    void earlyPassIsParkedUntilTrailingEdge();
    void callsWhileParkedAreDropped();
    void nextPassAfterParkedRunWaitsAgain();
    void resetCancelsParkedCall();
    void resetKeepsLastRun();
    void parkedCallOutlivesGate();
    void changedIntervalAppliesToNextPass();
};

void TestHiddenGate::firstPassRunsAtOnce()
{
    // Two minutes is far longer than the test, so only the rule for the first pass can explain the
    // run.
    VLHiddenGate gate(120);
    int runs = 0;
    gate.pass([&] { ++runs; });
    QCOMPARE(runs, 1);
    QVERIFY(!gate.isParked());
}

void TestHiddenGate::nonPositiveIntervalAlwaysRuns_data()
{
    QTest::addColumn<double>("every");
    QTest::newRow("zero") << 0.0;
    QTest::newRow("negative") << -5.0;
}

void TestHiddenGate::nonPositiveIntervalAlwaysRuns()
{
    QFETCH(double, every);
    VLHiddenGate gate(every);
    int runs = 0;
    for (int i = 0; i < 5; ++i)
        gate.pass([&] { ++runs; });
    QCOMPARE(runs, 5);
    QVERIFY(!gate.isParked());
}

void TestHiddenGate::earlyPassIsParkedUntilTrailingEdge()
{
    VLHiddenGate gate(0.5);
    QElapsedTimer clock;
    clock.start();
    gate.pass([] {});
    QTest::qWait(150);

    qint64 ranAt = -1;
    gate.pass([&] { ranAt = clock.elapsed(); });
    QVERIFY(gate.isParked());
    QCOMPARE(ranAt, qint64(-1)); // not on the caller's stack

    QTRY_VERIFY_WITH_TIMEOUT(ranAt >= 0, 3000);
    // Runs at the end of the interval counted from the first run, not a full interval after
    // the parked pass.
    QVERIFY2(ranAt >= 480, qPrintable(QString::number(ranAt)));
    QVERIFY2(ranAt < 600 + 150, qPrintable(QString::number(ranAt)));
    QVERIFY(!gate.isParked());
}

void TestHiddenGate::callsWhileParkedAreDropped()
{
    VLHiddenGate gate(0.3);
    gate.pass([] {});
    QStringList ran;
    // The earliest parked action is kept and later ones do not replace it.
    gate.pass([&] { ran << QStringLiteral("parked"); });
    gate.pass([&] { ran << QStringLiteral("dropped 1"); });
    gate.pass([&] { ran << QStringLiteral("dropped 2"); });
    QTRY_COMPARE_WITH_TIMEOUT(ran, QStringList { QStringLiteral("parked") }, 3000);
    // Longer than the 0.3 second interval, so a dropped action that had been queued after all
    // would show up.
    QTest::qWait(400);
    QCOMPARE(ran, QStringList { QStringLiteral("parked") });
}

void TestHiddenGate::nextPassAfterParkedRunWaitsAgain()
{
    VLHiddenGate gate(0.3);
    gate.pass([] {});
    int parkedRuns = 0;
    gate.pass([&] { ++parkedRuns; });
    QTRY_COMPARE_WITH_TIMEOUT(parkedRuns, 1, 3000);

    int laterRuns = 0;
    // The interval now counts from the parked run, so this pass is early although more than 0.3
    // seconds have gone by since the first one.
    gate.pass([&] { ++laterRuns; });
    QVERIFY(gate.isParked());
    QCOMPARE(laterRuns, 0);
    QTRY_COMPARE_WITH_TIMEOUT(laterRuns, 1, 3000);
}

void TestHiddenGate::resetCancelsParkedCall()
{
    VLHiddenGate gate(0.2);
    // The result tells whether a parked action was withdrawn, so with nothing parked it is false.
    QVERIFY(!gate.reset());
    gate.pass([] {});
    bool ran = false;
    gate.pass([&] { ran = true; });
    QVERIFY(gate.reset());
    QVERIFY(!gate.isParked());
    QVERIFY(!gate.reset());
    QTest::qWait(400);
    QVERIFY(!ran);
}

void TestHiddenGate::resetKeepsLastRun()
{
    VLHiddenGate gate(0.3);
    gate.pass([] {});
    gate.pass([] {});
    QVERIFY(gate.reset());
    bool ran = false;
    // Withdrawing the parked action does not reopen the gate: the first pass still counts as the
    // last run, so this one is parked too.
    gate.pass([&] { ran = true; });
    QVERIFY(!ran);
    QVERIFY(gate.isParked());
    QTRY_VERIFY_WITH_TIMEOUT(ran, 3000);
}

void TestHiddenGate::parkedCallOutlivesGate()
{
    auto gate = std::make_unique<VLHiddenGate>(0.2);
    gate->pass([] {});
    bool ran = false;
    gate->pass([&] { ran = true; });
    // This is the reset of unique_ptr, which destroys the gate. Unlike the gate's own reset, it
    // leaves the parked action scheduled.
    gate.reset();
    QTRY_VERIFY_WITH_TIMEOUT(ran, 3000);
}

void TestHiddenGate::changedIntervalAppliesToNextPass()
{
    VLHiddenGate gate(120);
    gate.pass([] {});
    gate.setEvery(0);
    QCOMPARE(gate.every(), 0.0);
    bool ran = false;
    gate.pass([&] { ran = true; });
    QVERIFY(ran);

    // The action just run counts as the last run, so with the long interval back the next pass is
    // early again.
    gate.setEvery(120);
    bool parked = false;
    gate.pass([&] { parked = true; });
    QVERIFY(gate.isParked());
    QVERIFY(!parked);
    // A parked action outlives its gate, so it is withdrawn here before the local it refers to
    // goes away.
    QVERIFY(gate.reset());
}

QTEST_GUILESS_MAIN(TestHiddenGate)
#include "tst_hiddengate.moc"
