/*
 * Fixes the rules that rate system figures as good, warn or bad. The threshold functions are tried
 * one by one with plain numbers, then worst() is checked on decoded snapshots, where the separate
 * ratings come together and the highest one wins. The remaining tests hold the numeric codes and
 * colours of the levels, and the order, names and JSON form of the items. In the tables a marker
 * stands for an absent figure, and it is turned into an empty optional before the call.
 */
#include "Velmora/operations/StatItem.h"
#include "Velmora/operations/StatLevel.h"
#include "Velmora/operations/SystemStats.h"

#include <QJsonValue>
#include <QTest>

namespace {

// A table column of type double cannot be empty, so NaN marks an absent figure and becomes an
// empty optional here.
std::optional<double> real(double value)
{
    return qIsNaN(value) ? std::nullopt : std::optional<double>(value);
}

// -1 stands for an absent flag.
std::optional<bool> flag(int value)
{
    // Three states are needed because "not on mains" (0) and "not known" (-1) lead to different
    // battery ratings.
    return value < 0 ? std::nullopt : std::optional<bool>(value != 0);
}

} // namespace

class TestStatLevel : public QObject
{
    Q_OBJECT

private slots:
    void levelRawValuesAndOrder();
    void levelColours();
    void thresholds_data();
    void thresholds();
    void battery_data();
    void battery();
    void worst_data();
    void worst();
    void items();
    void itemCoding_data();
    void itemCoding();
};

void TestStatLevel::levelRawValuesAndOrder()
{
    QCOMPARE(VLStatLevels::rawValue(VLStatLevel::good), 0);
    QCOMPARE(VLStatLevels::rawValue(VLStatLevel::warn), 1);
    QCOMPARE(VLStatLevels::rawValue(VLStatLevel::bad), 2);
    QVERIFY(VLStatLevels::fromRaw(0) == VLStatLevel::good);
    QVERIFY(VLStatLevels::fromRaw(1) == VLStatLevel::warn);
    QVERIFY(VLStatLevels::fromRaw(2) == VLStatLevel::bad);
    // Codes next to the valid range give no level; they are not pulled to the nearest one.
    QVERIFY(!VLStatLevels::fromRaw(3));
    QVERIFY(!VLStatLevels::fromRaw(-1));
    // The order carries meaning: the overall rating is the highest of several levels, so bad has
    // to compare greatest.
    QVERIFY(VLStatLevel::good < VLStatLevel::warn);
    QVERIFY(VLStatLevel::warn < VLStatLevel::bad);
}

void TestStatLevel::levelColours()
{
    // The design tokens' plain status colours, opaque sRGB.
    QCOMPARE(VLStatLevels::color(VLStatLevel::good), QColor(QStringLiteral("#34C759")));
    QCOMPARE(VLStatLevels::color(VLStatLevel::warn), QColor(QStringLiteral("#FFCC00")));
    QCOMPARE(VLStatLevels::color(VLStatLevel::bad), QColor(QStringLiteral("#FF3B30")));
    QCOMPARE(VLStatColor::idle(), QColor(QStringLiteral("#8E8E93")));
    QCOMPARE(VLStatColor::good().alpha(), 255);
    // The channel is 0xC7, or 199, and 199 / 255 is 0.78039. Scaling by 10000 and rounding gives
    // 7804 and avoids comparing floating-point numbers for equality.
    QCOMPARE(qRound(VLStatColor::good().greenF() * 10000), 7804);
    QCOMPARE(qRound(VLStatColor::bad().blueF() * 10000), 1882);
    QCOMPARE(qRound(VLStatColor::idle().blueF() * 10000), 5765);
}

// The rows stand on both sides of the limits. A limit belongs to the higher level: cpu 79.9 is
// good and 80 is warn, 94.9 is warn and 95 is bad. An absent figure is good, so missing data does
// not raise an alarm.
void TestStatLevel::thresholds_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<double>("value"); // NaN: absent
    QTest::addColumn<VLStatLevel>("level");

    const double none = qQNaN();
    QTest::newRow("cpu absent") << "cpu" << none << VLStatLevel::good;
    QTest::newRow("cpu 79.9") << "cpu" << 79.9 << VLStatLevel::good;
    QTest::newRow("cpu 80") << "cpu" << 80.0 << VLStatLevel::warn;
    QTest::newRow("cpu 94.9") << "cpu" << 94.9 << VLStatLevel::warn;
    QTest::newRow("cpu 95") << "cpu" << 95.0 << VLStatLevel::bad;
    // A load above 100 is accepted as it is and rated bad, not treated as invalid.
    QTest::newRow("cpu over 100") << "cpu" << 250.0 << VLStatLevel::bad;
    QTest::newRow("temp absent") << "temp" << none << VLStatLevel::good;
    QTest::newRow("temp 69.9") << "temp" << 69.9 << VLStatLevel::good;
    QTest::newRow("temp 70") << "temp" << 70.0 << VLStatLevel::warn;
    QTest::newRow("temp 90") << "temp" << 90.0 << VLStatLevel::bad;
    QTest::newRow("temp below zero") << "temp" << -5.0 << VLStatLevel::good;
    QTest::newRow("swap absent") << "swap" << none << VLStatLevel::good;
    // The swap rule takes GB, while the snapshots carry bytes, so a caller has to convert first.
    QTest::newRow("swap 3.99 GB") << "swap" << 3.99 << VLStatLevel::good;
    QTest::newRow("swap 4 GB") << "swap" << 4.0 << VLStatLevel::warn;
    QTest::newRow("swap 16 GB") << "swap" << 16.0 << VLStatLevel::bad;
    QTest::newRow("pressure absent") << "pressure" << none << VLStatLevel::good;
    QTest::newRow("pressure 1") << "pressure" << 1.0 << VLStatLevel::good;
    QTest::newRow("pressure 2") << "pressure" << 2.0 << VLStatLevel::warn;
    // Pressure is a code and not a scale: 2 is warn and 4 is bad, but 3 between them and 8 above
    // them are good. A test with "at least" would get these two rows wrong.
    QTest::newRow("pressure 3") << "pressure" << 3.0 << VLStatLevel::good;
    QTest::newRow("pressure 4") << "pressure" << 4.0 << VLStatLevel::bad;
    QTest::newRow("pressure 8") << "pressure" << 8.0 << VLStatLevel::good;
    QTest::newRow("fan absent") << "fan" << none << VLStatLevel::good;
    QTest::newRow("fan 59.9 %") << "fan" << 59.9 << VLStatLevel::good;
    QTest::newRow("fan 60 %") << "fan" << 60.0 << VLStatLevel::warn;
    QTest::newRow("fan 90 %") << "fan" << 90.0 << VLStatLevel::bad;
    // A negative thermal state is good like zero. From 2 upwards it is bad, so this one does work
    // as a scale.
    QTest::newRow("thermal -1") << "thermal" << -1.0 << VLStatLevel::good;
    QTest::newRow("thermal 0") << "thermal" << 0.0 << VLStatLevel::good;
    QTest::newRow("thermal 1") << "thermal" << 1.0 << VLStatLevel::warn;
    QTest::newRow("thermal 2") << "thermal" << 2.0 << VLStatLevel::bad;
    QTest::newRow("thermal 3") << "thermal" << 3.0 << VLStatLevel::bad;
}

void TestStatLevel::thresholds()
{
    QFETCH(QString, rule);
    QFETCH(double, value);
    QFETCH(VLStatLevel, level);
    const std::optional<double> input = real(value);
    // Pressure and thermal take whole numbers, so the table's double is converted, and an absent
    // figure stays absent. thermal() takes a plain number: a row for it must not use NaN, because
    // the optional is dereferenced below.
    const std::optional<qint64> code = input ? std::optional<qint64>(qint64(*input)) : std::nullopt;
    // This start value cannot hide a misspelt rule name, since the last branch fails the test.
    VLStatLevel got = VLStatLevel::good;
    if (rule == QLatin1String("cpu"))
        got = VLStatThresholds::cpu(input);
    else if (rule == QLatin1String("temp"))
        got = VLStatThresholds::temp(input);
    else if (rule == QLatin1String("swap"))
        got = VLStatThresholds::swap(input);
    else if (rule == QLatin1String("pressure"))
        got = VLStatThresholds::pressure(code);
    else if (rule == QLatin1String("fan"))
        got = VLStatThresholds::fan(input);
    else if (rule == QLatin1String("thermal"))
        got = VLStatThresholds::thermal(*code);
    else
        QFAIL("unknown rule");
    QCOMPARE(got, level);
}

// Here the limits work downwards and include their own value: 10 % is bad, 11 to 20 % is warn and
// 21 % is good. This holds only when the Mac is known to be on battery.
void TestStatLevel::battery_data()
{
    QTest::addColumn<int>("charge"); // -1: absent
    QTest::addColumn<int>("onAC"); // -1: absent
    QTest::addColumn<VLStatLevel>("level");

    // With the mains state unknown even 5 % is good; the rating needs a definite "not on mains".
    QTest::newRow("5 %, mains unknown") << 5 << -1 << VLStatLevel::good;
    QTest::newRow("5 %, on battery") << 5 << 0 << VLStatLevel::bad;
    QTest::newRow("10 %, on battery") << 10 << 0 << VLStatLevel::bad;
    QTest::newRow("11 %, on battery") << 11 << 0 << VLStatLevel::warn;
    QTest::newRow("20 %, on battery") << 20 << 0 << VLStatLevel::warn;
    QTest::newRow("21 %, on battery") << 21 << 0 << VLStatLevel::good;
    QTest::newRow("3 %, on mains") << 3 << 1 << VLStatLevel::good;
    QTest::newRow("no charge, on battery") << -1 << 0 << VLStatLevel::good;
}

void TestStatLevel::battery()
{
    QFETCH(int, charge);
    QFETCH(int, onAC);
    QFETCH(VLStatLevel, level);
    const std::optional<qint64> percent = charge < 0 ? std::nullopt : std::optional<qint64>(charge);
    QCOMPARE(VLStatThresholds::battery(percent, flag(onAC)), level);
}

// Each fixture sets few figures, so the result shows which of them count towards the overall
// level.
void TestStatLevel::worst_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<VLStatLevel>("level");

    QTest::newRow("empty") << QByteArray("{}") << VLStatLevel::good;
    // The GPU is left out of the overall level, although VLStatFormat::level rates a GPU at 95 as
    // bad for its own item.
    QTest::newRow("gpu 99 alone") << QByteArray(R"({"gpu": 99})") << VLStatLevel::good;
    QTest::newRow("studio and network never count")
        << QByteArray(R"({"netIn": 1e12, "netOut": 1e12, "emulators": 40, "builders": 9})") << VLStatLevel::good;
    // Thermal state has no item of its own to show, yet it counts here and can decide the result
    // alone.
    QTest::newRow("thermal 3 alone") << QByteArray(R"({"thermal": 3})") << VLStatLevel::bad;
    QTest::newRow("cpu 80") << QByteArray(R"({"cpu": 80})") << VLStatLevel::warn;
    QTest::newRow("hottest is the GPU") << QByteArray(R"({"tempCPU": 50, "tempGPU": 91})") << VLStatLevel::bad;
    // 4294967296 bytes are exactly 4 * 2^30. A conversion with 10^9 would also give warn here, so
    // the exact limit is tested, not the unit.
    QTest::newRow("4 GB swap exactly") << QByteArray(R"({"swap": 4294967296})") << VLStatLevel::warn;
    QTest::newRow("16 GB swap exactly") << QByteArray(R"({"swap": 17179869184})") << VLStatLevel::bad;
    QTest::newRow("pressure red") << QByteArray(R"({"memPressure": 4})") << VLStatLevel::bad;
    QTest::newRow("fan 1200 of 2000") << QByteArray(R"({"fans": [{"rpm": 1200, "min": 0, "max": 2000}]})")
                                      << VLStatLevel::warn;
    QTest::newRow("fan 1800 of 2000") << QByteArray(R"({"fans": [{"rpm": 1800, "min": 0, "max": 2000}]})")
                                      << VLStatLevel::bad;
    QTest::newRow("fan without a highest speed")
        << QByteArray(R"({"fans": [{"rpm": 9000, "min": 0, "max": 0}]})") << VLStatLevel::good;
    // The first fan runs at 100 / 2000, 5 %, and the second at 1900 / 2000, 95 %. Rating just the
    // first one would give good.
    QTest::newRow("slow fan first, fastest rated")
        << QByteArray(R"({"fans": [{"rpm": 100, "min": 0, "max": 2000}, {"rpm": 1900, "min": 0, "max": 2000}]})")
        << VLStatLevel::bad;
    QTest::newRow("battery 15 on battery") << QByteArray(R"({"battery": 15, "onAC": false})") << VLStatLevel::warn;
    QTest::newRow("battery 15, mains unknown") << QByteArray(R"({"battery": 15})") << VLStatLevel::good;
    // Being connected is what counts, not charging: 2 % on mains is good even while the battery is
    // not being filled.
    QTest::newRow("on mains, not charging")
        << QByteArray(R"({"battery": 2, "onAC": true, "charging": false})") << VLStatLevel::good;
    // cpu 85 is warn, thermal 2 is bad and swap 0 is good, so the highest, bad, is the answer.
    QTest::newRow("highest of several") << QByteArray(R"({"cpu": 85, "thermal": 2, "swap": 0})") << VLStatLevel::bad;
}

void TestStatLevel::worst()
{
    QFETCH(QByteArray, json);
    QFETCH(VLStatLevel, level);
    const auto stats = VLSystemStats::decode(json);
    // An empty result has to stop the test here, because the next line dereferences it.
    QVERIFY(stats);
    QCOMPARE(stats->worst(), level);
}

void TestStatLevel::items()
{
    using I = VLStatItem;
    // The order is part of the contract: the ids and symbols below are collected in this order and
    // compared as lists, so a new or moved item changes those too.
    QCOMPARE(VLStatItems::allCases(),
        (QList<I> { I::cpu, I::temp, I::fan, I::memory, I::swap, I::net, I::battery, I::gpu, I::studio }));
    QCOMPARE(VLStatItems::defaults(), (QList<I> { I::cpu, I::temp, I::memory, I::swap }));
    QStringList ids;
    QStringList symbols;
    for (I item : VLStatItems::allCases()) {
        ids << VLStatItems::id(item);
        symbols << VLStatItems::symbol(item);
        // The raw value and the id are the same text, and the coding test below expects that text
        // in JSON as well.
        QCOMPARE(VLStatItems::rawValue(item), VLStatItems::id(item));
    }
    QCOMPARE(ids.join(QLatin1Char(' ')), QStringLiteral("cpu temp fan memory swap net battery gpu studio"));
    QCOMPARE(symbols,
        (QStringList { "cpu", "thermometer.medium", "fanblades", "memorychip", "arrow.left.arrow.right",
            "arrow.up.arrow.down", "battery.75percent", "rectangle.3.group", "hammer" }));
}

void TestStatLevel::itemCoding_data()
{
    QTest::addColumn<QJsonValue>("json");
    QTest::addColumn<QString>("item"); // empty: no item

    QTest::newRow("cpu") << QJsonValue(QStringLiteral("cpu")) << "cpu";
    QTest::newRow("studio") << QJsonValue(QStringLiteral("studio")) << "studio";
    QTest::newRow("no such item") << QJsonValue(QStringLiteral("disk")) << "";
    // The match is exact: letter case is not folded, and the space in the next row is not trimmed.
    QTest::newRow("other case") << QJsonValue(QStringLiteral("CPU")) << "";
    QTest::newRow("padded") << QJsonValue(QStringLiteral(" cpu")) << "";
    // A number is not taken as a position in the list of items; a string is required.
    QTest::newRow("number") << QJsonValue(1) << "";
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "";
}

void TestStatLevel::itemCoding()
{
    QFETCH(QJsonValue, json);
    QFETCH(QString, item);
    const auto decoded = VLStatItems::fromJson(json);
    if (item.isEmpty()) {
        QVERIFY(!decoded);
        // Returns before the dereference below, which needs a decoded item.
        return;
    }
    QVERIFY(decoded);
    // Writing the item back must give the same JSON it was read from, so a saved choice survives a
    // round trip.
    QCOMPARE(VLStatItems::toJson(*decoded), json);
    QVERIFY(VLStatItems::fromRaw(item) == decoded);
}

QTEST_GUILESS_MAIN(TestStatLevel)
#include "tst_statlevel.moc"
