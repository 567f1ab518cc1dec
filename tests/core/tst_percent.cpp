/*
 * Checks that percentages are cut down to hundredths instead of rounded, both from a pair of
 * counts and from a ready value. Each table feeds the slot of the same name without _data.
 * QCOMPARE allows doubles a tiny relative error, so the expected decimals need not match bit for
 * bit.
 */
#include "Velmora/core/Percent.h"

#include <QTest>

#include <limits>

class TestPercent : public QObject
{
    Q_OBJECT

private slots:
    void countsAreCutExactly_data()
    {
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<double>("percent"); // -1: none
        QTest::newRow("57 of 100") << qint64(57) << qint64(100) << 57.0;
        QTest::newRow("2 of 3 cut, not rounded") << qint64(2) << qint64(3) << 66.66;
        QTest::newRow("1 of 3") << qint64(1) << qint64(3) << 33.33;
        QTest::newRow("2 of 4") << qint64(2) << qint64(4) << 50.0;
        QTest::newRow("11 of 14") << qint64(11) << qint64(14) << 78.57;
        QTest::newRow("none done") << qint64(0) << qint64(7) << 0.0;
        QTest::newRow("all done") << qint64(7) << qint64(7) << 100.0;
        QTest::newRow("no total") << qint64(0) << qint64(0) << -1.0;
        QTest::newRow("more done than total") << qint64(9) << qint64(4) << 100.0;
        const qint64 huge = std::numeric_limits<qint64>::max();
        // As doubles both counts round to 2^63 and would give 100, and done × 10000 does not fit
        // in 64 bits, so neither short way reaches 99.99.
        QTest::newRow("huge counts") << huge - 1 << huge << 99.99;
    }

    void countsAreCutExactly()
    {
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(double, percent);
        const auto got = VLPercent::ofCounts(done, total);
        // An empty result becomes -1, which lies outside 0 to 100 and cannot be mistaken for a
        // percentage.
        QCOMPARE(got.value_or(-1.0), percent);
    }

    void valuesAreCutWithTolerance_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("cut");
        // 78.57 × 100 is 7856.999… in binary: a plain floor would show 78.56.
        QTest::newRow("78.57") << 78.57 << 78.57;
        QTest::newRow("1.13") << 1.13 << 1.13;
        // 3333.9 hundredths must fall to 3333, so the tolerance that saves 78.57 has to stay below
        // 0.1 of a hundredth.
        QTest::newRow("33.339") << 33.339 << 33.33;
        QTest::newRow("66.666") << 200.0 / 3.0 << 66.66;
        QTest::newRow("12.5") << 12.5 << 12.5;
        QTest::newRow("over 100") << 150.0 << 100.0;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 100.0;
        QTest::newRow("negative") << -1.0 << 0.0;
        // NaN fails ordinary range comparisons, so it needs a result of its own.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0.0;
    }

    void valuesAreCutWithTolerance()
    {
        QFETCH(double, value);
        QFETCH(double, cut);
        QCOMPARE(VLPercent::floorHundredths(value), cut);
    }
};

QTEST_GUILESS_MAIN(TestPercent)
#include "tst_percent.moc"
