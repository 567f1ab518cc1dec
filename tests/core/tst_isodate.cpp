/*
 * Checks the reading of ISO dates by comparing instants in milliseconds since the epoch, with -1
 * standing for a refusal. By default there are two strict readers, one for whole seconds and one
 * for fractions, and in these rows a text is taken by at most one of them. With Zone::anyOffset
 * both also accept a numeric offset, and the second test tries them one after the other.
 */
#include "Velmora/core/IsoDate.h"

#include <QTest>

class TestIsoDate : public QObject
{
    Q_OBJECT

private slots:
    void readsOnlyTheStrictForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("whole"); // -1: refused
        QTest::addColumn<qint64>("fractional"); // -1: refused
        const qint64 base = QDateTime(QDate(2025, 3, 1), QTime(10, 15, 30), Qt::UTC).toMSecsSinceEpoch();
        QTest::newRow("whole seconds") << "2025-03-01T10:15:30Z" << base << qint64(-1);
        QTest::newRow("milliseconds") << "2025-03-01T10:15:30.250Z" << qint64(-1) << base + 250;
        // The digits are a decimal fraction and not a count of milliseconds: .2 is 200 ms, not 2
        // ms.
        QTest::newRow("one digit") << "2025-03-01T10:15:30.2Z" << qint64(-1) << base + 200;
        // Digits past the third are dropped without rounding, so .123999 gives 123 and not 124.
        QTest::newRow("microseconds cut") << "2025-03-01T10:15:30.123999Z" << qint64(-1) << base + 123;
        QTest::newRow("empty fraction") << "2025-03-01T10:15:30.Z" << qint64(-1) << qint64(-1);
        QTest::newRow("ten digits") << "2025-03-01T10:15:30.1234567890Z" << qint64(-1) << qint64(-1);
        QTest::newRow("offset") << "2025-03-01T10:15:30+00:00" << qint64(-1) << qint64(-1);
        QTest::newRow("fraction and offset") << "2025-03-01T10:15:30.250+03:00" << qint64(-1) << qint64(-1);
        QTest::newRow("no zone") << "2025-03-01T10:15:30" << qint64(-1) << qint64(-1);
        QTest::newRow("no seconds") << "2025-03-01T10:15Z" << qint64(-1) << qint64(-1);
        // February 2024 has 29 days, so the shape is right but the date does not exist. It must be
        // refused, not rolled over into March.
        QTest::newRow("impossible day") << "2024-02-30T10:00:00Z" << qint64(-1) << qint64(-1);
        QTest::newRow("impossible hour") << "2024-02-03T24:00:00.5Z" << qint64(-1) << qint64(-1);
        QTest::newRow("space") << "2025-03-01 10:15:30Z" << qint64(-1) << qint64(-1);
        QTest::newRow("leading blank") << " 2025-03-01T10:15:30Z" << qint64(-1) << qint64(-1);
        // In many pattern languages $ also matches just before a final line feed, so this row and
        // the next make sure that the whole text is checked.
        QTest::newRow("trailing line feed") << "2025-03-01T10:15:30Z\n" << qint64(-1) << qint64(-1);
        QTest::newRow("fraction, trailing line feed") << "2025-03-01T10:15:30.250Z\n" << qint64(-1) << qint64(-1);
        QTest::newRow("lower-case z") << "2025-03-01T10:15:30z" << qint64(-1) << qint64(-1);
    }

    void readsOnlyTheStrictForms()
    {
        QFETCH(QString, text);
        QFETCH(qint64, whole);
        QFETCH(qint64, fractional);
        const auto plain = VLIsoDate::parse(text);
        QCOMPARE(plain ? plain->toMSecsSinceEpoch() : qint64(-1), whole);
        const auto fine = VLIsoDate::parseFractional(text);
        QCOMPARE(fine ? fine->toMSecsSinceEpoch() : qint64(-1), fractional);
    }

    // Other programs' event streams may write an offset; the instant is the same moment.
    void offsetsWhenAsked_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("expected"); // -1: refused
        const qint64 base = QDateTime(QDate(2025, 3, 1), QTime(10, 15, 30), Qt::UTC).toMSecsSinceEpoch();
        QTest::newRow("Z") << "2025-03-01T10:15:30Z" << base;
        QTest::newRow("zero offset") << "2025-03-01T10:15:30+00:00" << base;
        QTest::newRow("east") << "2025-03-01T13:15:30+03:00" << base;
        // A western offset is added to reach UTC: 23:45:30 plus 10:30 is 34:15:30, which is
        // 10:15:30 on the next day, 1 March.
        QTest::newRow("west, over midnight") << "2025-02-28T23:45:30-10:30" << base;
        QTest::newRow("fraction and offset") << "2025-03-01T13:15:30.250+03:00" << base + 250;
        QTest::newRow("hour out of range") << "2025-03-01T10:15:30+24:00" << qint64(-1);
        QTest::newRow("minutes out of range") << "2025-03-01T10:15:30+03:60" << qint64(-1);
        QTest::newRow("no colon") << "2025-03-01T10:15:30+0300" << qint64(-1);
    }

    void offsetsWhenAsked()
    {
        QFETCH(QString, text);
        QFETCH(qint64, expected);
        // The fractional reader goes first and the whole-second reader gets what it refuses, so -1
        // comes out only when both have refused the text.
        auto date = VLIsoDate::parseFractional(text, VLIsoDate::Zone::anyOffset);
        if (!date)
            date = VLIsoDate::parse(text, VLIsoDate::Zone::anyOffset);
        QCOMPARE(date ? date->toMSecsSinceEpoch() : qint64(-1), expected);
    }
};

QTEST_GUILESS_MAIN(TestIsoDate)
#include "tst_isodate.moc"
