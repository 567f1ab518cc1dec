/*
 * Checks the conversion between dates and seconds counted from the start of 2001 in UTC. Going to
 * a date rounds to the millisecond and gives an empty result for values that are not finite or lie
 * too far out. Going back depends on the instant alone, not on the zone it is written in.
 */
#include "Velmora/core/ReferenceDate.h"

#include <QTest>

#include <cmath>
#include <limits>

class TestReferenceDate : public QObject
{
    Q_OBJECT

private slots:
    void moment_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<std::optional<QDateTime>>("expected");

        const auto at = [](const char *iso) {
            return std::optional<QDateTime>(QDateTime::fromString(QLatin1String(iso), Qt::ISODateWithMs));
        };
        QTest::newRow("the epoch") << 0.0 << at("2001-01-01T00:00:00.000Z");
        // 1970 lies 978307200 seconds before the epoch, so earlier moments are negative.
        QTest::newRow("1970") << -978307200.0 << at("1970-01-01T00:00:00.000Z");
        QTest::newRow("a fraction to the millisecond") << 1.2344 << at("2001-01-01T00:00:01.234Z");
        QTest::newRow("half a millisecond rounds up") << 0.0005 << at("2001-01-01T00:00:00.001Z");
        QTest::newRow("not finite") << std::numeric_limits<double>::infinity() << std::optional<QDateTime>();
        QTest::newRow("not a number") << std::nan("") << std::optional<QDateTime>();
        // 1e14 s is 1e17 ms, which still fits in 64 bits, so the limit is tighter than integer
        // overflow.
        QTest::newRow("too far out") << 1e14 << std::optional<QDateTime>();
        QTest::newRow("too far back") << -1e300 << std::optional<QDateTime>();
    }

    void moment()
    {
        QFETCH(double, seconds);
        QFETCH(std::optional<QDateTime>, expected);
        const std::optional<QDateTime> got = VLReferenceDate::moment(seconds);
        QCOMPARE(got, expected);
        if (got) {
            // QDateTime equality compares instants, so a result in local time would pass the check
            // above.
            QCOMPARE(got->timeSpec(), Qt::UTC);
            QCOMPARE(VLReferenceDate::seconds(*got), std::round(seconds * 1000.0) / 1000.0);
        }
    }

    void secondsInAnyZone()
    {
        const QDateTime utc = QDateTime::fromString(QStringLiteral("2026-12-17T21:00:00.250Z"), Qt::ISODateWithMs);
        // 9481 days since the epoch make 819158400 s; 21 hours add 75600, and 250 ms the .25.
        QCOMPARE(VLReferenceDate::seconds(utc), 819234000.25);
        QCOMPARE(VLReferenceDate::seconds(utc.toOffsetFromUtc(3 * 3600)), 819234000.25);
    }
};

QTEST_GUILESS_MAIN(TestReferenceDate)
#include "tst_referencedate.moc"
