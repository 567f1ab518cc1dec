/*
 * Table-driven checks of two ways to turn a JSON value into a qint64. Each row's text goes through
 * parsed() to become a QJsonValue, which is handed to the reader under test and compared with an
 * optional, where an empty optional means the value was refused. The integer rows expect refusal
 * for a fraction or anything outside the given bounds. The truncated rows expect the fraction to
 * be dropped and numbers too large to be clamped. Neither reader accepts text or a Boolean as a
 * number.
 */
#include "Velmora/core/hub/JsonFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <limits>

namespace {

// The single value of a JSON text, parsed as the hub's readers parse it.
QJsonValue parsed(const QByteArray &text)
{
    // The brackets make a bare value such as 3 or true a complete array document, from which the
    // first element is taken. Text that does not parse leaves an empty array, whose first() is
    // undefined; the tests check for that before calling a reader.
    return QJsonDocument::fromJson("[" + text + "]").array().first();
}

constexpr qint64 lowest = std::numeric_limits<qint64>::min();
constexpr qint64 highest = std::numeric_limits<qint64>::max();

} // namespace

class TestJsonFields : public QObject
{
    Q_OBJECT

private slots:
    void integer_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("min");
        QTest::addColumn<qint64>("max");
        QTest::addColumn<std::optional<qint64>>("expected");

        QTest::newRow("whole") << QByteArray("3") << qint64(0) << qint64(10) << std::optional<qint64>(3);
        QTest::newRow("whole real") << QByteArray("3.0") << qint64(0) << qint64(10) << std::optional<qint64>(3);
        QTest::newRow("fraction") << QByteArray("3.5") << qint64(0) << qint64(10) << std::optional<qint64>();
        QTest::newRow("above max") << QByteArray("11") << qint64(0) << qint64(10) << std::optional<qint64>();
        // A whole number that fits a qint64 but not the bounds passed here: 10000000000 is above
        // 2147483647, so it is refused rather than wrapped or clamped.
        QTest::newRow("real above an int's range")
            << QByteArray("1e10") << qint64(std::numeric_limits<int>::min()) << qint64(std::numeric_limits<int>::max())
            << std::optional<qint64>();
        // A double cannot hold this value and would round it up to 2^63, so the row passes only if
        // the integer is kept exact from parsing to result.
        QTest::newRow("largest integer") << QByteArray("9223372036854775807") << lowest << highest
                                         << std::optional<qint64>(highest);
        QTest::newRow("smallest integer")
            << QByteArray("-9223372036854775808") << lowest << highest << std::optional<qint64>(lowest);
        // One past the largest integer is a real, and so is everything beyond: none of them
        // converts to a qint64.
        QTest::newRow("2^63") << QByteArray("9223372036854775808") << lowest << highest << std::optional<qint64>();
        QTest::newRow("2^63 as real") << QByteArray("9.223372036854775808e18") << lowest << highest
                                      << std::optional<qint64>();
        QTest::newRow("1e19") << QByteArray("1e19") << lowest << highest << std::optional<qint64>();
        QTest::newRow("-1e19") << QByteArray("-1e19") << lowest << highest << std::optional<qint64>();
        QTest::newRow("1e300") << QByteArray("1e300") << lowest << highest << std::optional<qint64>();
        // Unlike 2^63, -2^63 is exactly a double and also the lowest qint64, so the real form is
        // accepted. The lower limit is inclusive, while a real at the upper limit is already one
        // too far.
        QTest::newRow("-2^63 as real") << QByteArray("-9.223372036854775808e18") << lowest << highest
                                       << std::optional<qint64>(lowest);
        QTest::newRow("Boolean") << QByteArray("true") << lowest << highest << std::optional<qint64>();
        QTest::newRow("text") << QByteArray("\"3\"") << lowest << highest << std::optional<qint64>();
    }

    void integer()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, min);
        QFETCH(qint64, max);
        QFETCH(std::optional<qint64>, expected);
        const QJsonValue value = parsed(json);
        // An undefined value would also give an empty result, so a mistyped row expecting refusal
        // would pass without this check.
        QVERIFY(!value.isUndefined());
        QCOMPARE(VLJsonFields::integer(value, min, max), expected);
    }

    void truncated_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<std::optional<qint64>>("expected");

        QTest::newRow("whole") << QByteArray("12") << std::optional<qint64>(12);
        QTest::newRow("fraction dropped") << QByteArray("12.9") << std::optional<qint64>(12);
        // Flooring would give -13 here; the expected -12 fixes the direction as toward zero on
        // both sides.
        QTest::newRow("toward zero below zero") << QByteArray("-12.9") << std::optional<qint64>(-12);
        QTest::newRow("a fraction of one") << QByteArray("0.99") << std::optional<qint64>(0);
        QTest::newRow("largest integer") << QByteArray("9223372036854775807") << std::optional<qint64>(highest);
        // The same text that integer() refuses is clamped here to the nearest end of the qint64
        // range. Converting such a real directly would be undefined behaviour in C++, so the range
        // has to be settled before any cast.
        QTest::newRow("2^63 clamped") << QByteArray("9223372036854775808") << std::optional<qint64>(highest);
        QTest::newRow("1e300 clamped") << QByteArray("1e300") << std::optional<qint64>(highest);
        QTest::newRow("-1e300 clamped") << QByteArray("-1e300") << std::optional<qint64>(lowest);
        QTest::newRow("-2^63 as real") << QByteArray("-9.223372036854775808e18") << std::optional<qint64>(lowest);
        QTest::newRow("text") << QByteArray("\"12\"") << std::optional<qint64>();
        QTest::newRow("Boolean") << QByteArray("true") << std::optional<qint64>();
        // Null is refused, not read as 0, so a caller can tell a missing number from a real zero
        // such as the one 0.99 gives.
        QTest::newRow("null") << QByteArray("null") << std::optional<qint64>();
    }

    void truncated()
    {
        QFETCH(QByteArray, json);
        QFETCH(std::optional<qint64>, expected);
        const QJsonValue value = parsed(json);
        QVERIFY(!value.isUndefined());
        QCOMPARE(VLJsonFields::truncated(value), expected);
    }
};

QTEST_GUILESS_MAIN(TestJsonFields)
#include "tst_jsonfields.moc"
