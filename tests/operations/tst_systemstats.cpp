/*
 * Checks how a JSON snapshot of the machine's state becomes a VLSystemStats value and is written
 * back, and what is derived from it. Text goes through Stats::decode(), directly or by way of
 * snapshot(), and the tests then look at the fields, at the output of toJson() or at values such
 * as freshness and memory share. Two rules recur: an absent field differs from a zero, and a wrong
 * type refuses the whole snapshot, except inside the history series. Further tests cover read()
 * and the location from fileURL(), which is remembered for the rest of the process.
 */
#include "Velmora/operations/SystemStats.h"
#include "platform/Home.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <sys/stat.h>

using Stats = VLSystemStats;

namespace {

std::optional<Stats> decode(const char *json)
{
    return Stats::decode(QByteArray(json));
}

// For fixtures that have to decode. QVERIFY returns without a value and so cannot be used in a
// function that returns Stats; a bad fixture ends the whole program through qFatal() instead of
// failing one test. Tests that expect a refusal call decode() themselves.
Stats snapshot(const char *json)
{
    const auto stats = decode(json);
    if (!stats)
        qFatal("fixture does not decode: %s", json);
    return *stats;
}

// A snapshot with every field set, as the monitor writes it.
const char *full = R"({
  "v": 3, "t": 1765000000.5, "interval": 2, "paused": false, "cpu": 42.5, "cores": [10, 20.5],
  "load1": 3.25, "gpu": 12, "tempCPU": 61.2, "tempCPUMax": 70.4, "tempGPU": 55, "thermal": 0,
  "fans": [{"rpm": 1200, "min": 1000, "max": 4000}, {"rpm": 1500.5, "min": 900, "max": 3900}],
  "memTotal": 17179869184, "memUsed": 8589934592, "memPressure": 1, "swap": 1073741824,
  "diskFree": 12345678901, "netIn": 1500.5, "netOut": 200, "battery": 81, "charging": true,
  "onAC": true, "powerW": 14.5, "claudeBusy": 1, "claudeTotal": 3, "emulators": 1, "simulators": 2,
  "builders": 0, "nimbrelPending": 4, "nimbrelPaused": false,
  "topCPU": [{"name": "Xcode", "cpu": 88.5, "memory": 123456}],
  "topMemory": [{"name": "Simulator", "cpu": 3, "memory": 9876543210}],
  "alerts": ["hot", "swap"],
  "history": {"cpu": [1, null, 3], "temp": [60], "fan": [], "mem": [50.5], "swap": [0], "gpu": [null]}
})";

} // namespace

class TestSystemStats : public QObject
{
    Q_OBJECT

private slots:
    void decodesEveryField();
    void unreadable_data();
    void unreadable();
    void readable_data();
    void readable();
    void nullLeavesOnlyThatFieldAbsent();
    void historyIsReadLeniently();
    void roundTripsThroughJson();
    void jsonLeavesAbsentFieldsOut();
    void equalityComparesEveryField();
    void readsTheFile();
    void readRefusesWhatIsNoRegularFile();
    void fileFollowsTheAccountHomeNotHome();
    void freshness_data();
    void freshness();
    void derivedValues_data();
    void derivedValues();
    void fastestFanIsTheFirstOfEqualSpeeds();
    void studioCountHoldsAtTheLimit();
    void unsignedTop_data();
    void unsignedTop();
};

void TestSystemStats::decodesEveryField()
{
    const Stats s = snapshot(full);
    // The fields are optionals compared with plain values. An empty optional equals no plain
    // value, so each of these checks also proves that the field is present.
    QVERIFY(s.v == 3);
    QVERIFY(s.t == 1765000000.5);
    QVERIFY(s.interval == 2.0);
    QVERIFY(s.paused == false);
    QVERIFY(s.cpu == 42.5);
    QVERIFY(s.cores == (QList<double> { 10, 20.5 }));
    QVERIFY(s.load1 == 3.25);
    QVERIFY(s.gpu == 12.0);
    QVERIFY(s.tempCPU == 61.2);
    QVERIFY(s.tempCPUMax == 70.4);
    QVERIFY(s.tempGPU == 55.0);
    QVERIFY(s.thermal == 0);
    QCOMPARE(s.fans->size(), 2);
    // The members stand in the order rpm, min, max. The speed also shows that rpm may be a
    // fraction.
    QVERIFY(s.fans->at(1) == (Stats::Fan { 1500.5, 900, 3900 }));
    QVERIFY(s.memTotal == 17179869184ULL);
    QVERIFY(s.memUsed == 8589934592ULL);
    QVERIFY(s.memPressure == 1);
    QVERIFY(s.swap == 1073741824ULL);
    QVERIFY(s.diskFree == 12345678901ULL);
    QVERIFY(s.netIn == 1500.5);
    QVERIFY(s.netOut == 200.0);
    QVERIFY(s.battery == 81);
    QVERIFY(s.charging == true);
    QVERIFY(s.onAC == true);
    QVERIFY(s.powerW == 14.5);
    QVERIFY(s.claudeBusy == 1);
    QVERIFY(s.claudeTotal == 3);
    QVERIFY(s.emulators == 1);
    QVERIFY(s.simulators == 2);
    QVERIFY(s.builders == 0);
    QVERIFY(s.nimbrelPending == 4);
    QVERIFY(s.nimbrelPaused == false);
    QVERIFY(s.topCPU->first() == (Stats::Proc { QStringLiteral("Xcode"), 88.5, 123456 }));
    QVERIFY(s.topMemory->first() == (Stats::Proc { QStringLiteral("Simulator"), 3, 9876543210ULL }));
    QVERIFY(s.alerts == (QStringList { QStringLiteral("hot"), QStringLiteral("swap") }));
    // The null stays as an empty entry, so the 3 keeps its third place in the series.
    QVERIFY(s.history->cpu == (QList<std::optional<double>> { 1.0, std::nullopt, 3.0 }));
    QVERIFY(s.history->gpu == (QList<std::optional<double>> { std::nullopt }));
}

void TestSystemStats::unreadable_data()
{
    QTest::addColumn<QByteArray>("json");

    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("array") << QByteArray("[]");
    QTest::newRow("not json") << QByteArray("{\"cpu\": ");
    QTest::newRow("text for a number") << QByteArray(R"({"cpu": "12"})");
    QTest::newRow("bool for a number") << QByteArray(R"({"netIn": true})");
    QTest::newRow("fraction for a signed integer") << QByteArray(R"({"battery": 55.5})");
    // 1e19 is above the signed limit of about 9.22e18. As an unsigned value the same number is
    // accepted, as readable_data() shows.
    QTest::newRow("signed integer past 64 bits") << QByteArray(R"({"thermal": 1e19})");
    QTest::newRow("negative unsigned") << QByteArray(R"({"swap": -1})");
    QTest::newRow("fractional unsigned") << QByteArray(R"({"memUsed": 1.5})");
    // The unsigned limit is about 1.84e19, so 2e19 is refused and not cut down to the limit.
    QTest::newRow("unsigned past 64 bits") << QByteArray(R"({"memTotal": 2e19})");
    QTest::newRow("number for a bool") << QByteArray(R"({"charging": 1})");
    QTest::newRow("text for a bool") << QByteArray(R"({"onAC": "true"})");
    // A null may stand in place of a field, but not as an element of cores.
    QTest::newRow("null among cores") << QByteArray(R"({"cores": [1, null]})");
    QTest::newRow("text among cores") << QByteArray(R"({"cores": [1, "2"]})");
    // A fan needs all three numbers, and one incomplete entry refuses the snapshot, not just that
    // fan.
    QTest::newRow("fan with rpm alone") << QByteArray(R"({"fans": [{"rpm": 1200}]})");
    QTest::newRow("fan with null max") << QByteArray(R"({"fans": [{"rpm": 1, "min": 0, "max": null}]})");
    QTest::newRow("fan that is a number") << QByteArray(R"({"fans": [3]})");
    QTest::newRow("fans as an object") << QByteArray(R"({"fans": {"rpm": 1, "min": 0, "max": 2}})");
    QTest::newRow("process without memory") << QByteArray(R"({"topCPU": [{"name": "a", "cpu": 1}]})");
    QTest::newRow("process with negative memory")
        << QByteArray(R"({"topMemory": [{"name": "a", "cpu": 1, "memory": -5}]})");
    QTest::newRow("process named by a number") << QByteArray(R"({"topCPU": [{"name": 1, "cpu": 1, "memory": 1}]})");
    QTest::newRow("alert that is a number") << QByteArray(R"({"alerts": ["a", 2]})");
    // The history itself has to be an object. Leniency starts one level down, where a bad series
    // just turns out empty.
    QTest::newRow("history as a number") << QByteArray(R"({"history": 5})");
    QTest::newRow("history as a list") << QByteArray(R"({"history": [1, 2]})");
    QTest::newRow("good fields around one bad") << QByteArray(R"({"cpu": 5, "t": 1, "gpu": "x", "battery": 3})");
}

void TestSystemStats::unreadable()
{
    QFETCH(QByteArray, json);
    QVERIFY(!Stats::decode(json));
}

void TestSystemStats::readable_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("expected"); // the snapshot's own JSON

    QTest::newRow("empty object") << QByteArray("{}") << QByteArray("{}");
    // Unknown keys are skipped whatever their type, and they are gone when the snapshot is
    // written.
    QTest::newRow("unknown keys") << QByteArray(R"({"disk": "x", "fanSpeed": [1], "t": 5})")
                                  << QByteArray(R"({"t": 5})");
    // The value counts, not the spelling: 55.0 is whole and becomes 55, while 55.5 is refused in
    // unreadable_data().
    QTest::newRow("whole real for an integer")
        << QByteArray(R"({"battery": 55.0})") << QByteArray(R"({"battery": 55})");
    QTest::newRow("negative signed") << QByteArray(R"({"thermal": -1})") << QByteArray(R"({"thermal": -1})");
    QTest::newRow("unsigned past 2^63") << QByteArray(R"({"memTotal": 1e19})") << QByteArray(R"({"memTotal": 1e19})");
    // An empty list is present and is written back as one, whereas a null list is absent, as the
    // next row shows.
    QTest::newRow("empty fans") << QByteArray(R"({"fans": []})") << QByteArray(R"({"fans": []})");
    QTest::newRow("every key null") << QByteArray(R"({"v": null, "cpu": null, "fans": null, "history": null})")
                                    << QByteArray("{}");
    // Once there is a history, its six series are written even when they hold nothing.
    QTest::newRow("empty history")
        << QByteArray(R"({"history": {}})")
        << QByteArray(R"({"history": {"cpu": [], "temp": [], "fan": [], "mem": [], "swap": [], "gpu": []}})");
}

void TestSystemStats::readable()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, expected);
    const auto stats = Stats::decode(json);
    QVERIFY(stats);
    QCOMPARE(stats->toJson(), QJsonDocument::fromJson(expected).object());
}

void TestSystemStats::nullLeavesOnlyThatFieldAbsent()
{
    const Stats s = snapshot(R"({"cpu": null, "gpu": 7, "battery": 40, "fans": [{"rpm": 1, "min": 0, "max": 2}]})");
    QVERIFY(!s.cpu);
    QCOMPARE(s.gpu, 7.0);
    QCOMPARE(s.battery, 40);
    QCOMPARE(s.fans->size(), 1);
}

void TestSystemStats::historyIsReadLeniently()
{
    const Stats s = snapshot(R"({"battery": 9,
        "history": {"cpu": [1, null, 3], "temp": "hot", "fan": [1, "x"], "mem": null, "swap": {"a": 1}}})");
    QCOMPARE(s.battery, 9);
    QVERIFY(s.history->cpu == (QList<std::optional<double>> { 1.0, std::nullopt, 3.0 }));
    // A text, a null, an object and a missing key all lead to an empty series, and the battery
    // beside them survives.
    QVERIFY(s.history->temp.isEmpty());
    // One bad element empties its series: the valid 1 before the x is not kept.
    QVERIFY(s.history->fan.isEmpty());
    QVERIFY(s.history->mem.isEmpty());
    QVERIFY(s.history->swap.isEmpty());
    QVERIFY(s.history->gpu.isEmpty());
}

void TestSystemStats::roundTripsThroughJson()
{
    const Stats s = snapshot(full);
    // Goes through JSON text and not just a QJsonObject, so writing and parsing the numbers is
    // covered too.
    const auto again = Stats::decode(QJsonDocument(s.toJson()).toJson());
    QVERIFY(again);
    QVERIFY(*again == s);
    // The gaps of a series are written back as nulls.
    QCOMPARE(s.toJson().value(QLatin1String("history")).toObject().value(QLatin1String("cpu")).toArray().at(1),
        QJsonValue(QJsonValue::Null));
}

void TestSystemStats::jsonLeavesAbsentFieldsOut()
{
    QVERIFY(Stats().toJson().isEmpty());
    Stats s;
    s.history = Stats::Series();
    // Presence decides, not content: false is a value and an empty history is there, so both are
    // written.
    s.onAC = false;
    const QJsonObject json = s.toJson();
    QCOMPARE(json.keys(), (QStringList { QStringLiteral("history"), QStringLiteral("onAC") }));
    QCOMPARE(json.value(QLatin1String("history")).toObject().keys(),
        (QStringList { QStringLiteral("cpu"), QStringLiteral("fan"), QStringLiteral("gpu"), QStringLiteral("mem"),
            QStringLiteral("swap"), QStringLiteral("temp") }));
}

void TestSystemStats::equalityComparesEveryField()
{
    QVERIFY(snapshot(full) == snapshot(full));
    QVERIFY(Stats() == snapshot("{}"));
    // A cpu of 0 is a reading and an absent one is not, so the two snapshots differ.
    QVERIFY(!(Stats() == snapshot(R"({"cpu": 0})")));
    Stats changed = snapshot(full);
    changed.history->mem.append(std::nullopt);
    QVERIFY(!(changed == snapshot(full)));
    changed = snapshot(full);
    changed.topMemory->first().memory += 1;
    QVERIFY(!(changed == snapshot(full)));
}

void TestSystemStats::readsTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stats.json"));
    QVERIFY(!Stats::read(QUrl::fromLocalFile(path)));
    QVERIFY(writeFile(path, R"({"cpu": 12.5})"));
    const auto stats = Stats::read(QUrl::fromLocalFile(path));
    QVERIFY(stats);
    QCOMPARE(stats->cpu, 12.5);
    QVERIFY(!Stats::read(QUrl(QStringLiteral("https://example.invalid/stats.json"))));
}

void TestSystemStats::readRefusesWhatIsNoRegularFile()
{
    // The reload runs on the main thread: a FIFO put in the file's place must not stall it.
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("stats.json"));
    // Nothing opens the other end, so a plain blocking open for reading would wait, and the test
    // would hang instead of failing.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(!Stats::read(QUrl::fromLocalFile(fifo)));
    QVERIFY(!Stats::read(QUrl::fromLocalFile(dir.path())));
}

void TestSystemStats::fileFollowsTheAccountHomeNotHome()
{
    // fileURL() keeps its first answer, so its first call in this process has to happen while this
    // home is in place. The read tests pass their own paths and leave it untouched.
    TestHome account;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", "/nonexistent-elsewhere");
    const QUrl url = Stats::fileURL();
    // Put back before the comparisons, because a failing QCOMPARE leaves the function at once and
    // the wrong HOME would reach later tests.
    qputenv("HOME", oldHome);
    QCOMPARE(
        url, QUrl::fromLocalFile(account.path() + QStringLiteral("/Library/Application Support/Gaugen/stats.json")));
    QVERIFY(url.isLocalFile());
    QCOMPARE(Stats::fileURL(), url); // worked out once
}

void TestSystemStats::freshness_data()
{
    QTest::addColumn<QByteArray>("json"); // "%1" stands for t
    QTest::addColumn<double>("age"); // seconds before now; NaN leaves t out
    QTest::addColumn<bool>("fresh");

    const double none = qQNaN();
    // The limit itself already counts as stale: without an interval 19.9 s is fresh and 20 s is
    // not. With an interval of 2 the change comes sooner, with 10.9 s fresh and 11 s stale.
    QTest::newRow("19.9 s, no interval") << QByteArray(R"({"t": %1})") << 19.9 << true;
    QTest::newRow("20 s, no interval") << QByteArray(R"({"t": %1})") << 20.0 << false;
    QTest::newRow("10.9 s, interval 2") << QByteArray(R"({"t": %1, "interval": 2})") << 10.9 << true;
    QTest::newRow("11 s, interval 2") << QByteArray(R"({"t": %1, "interval": 2})") << 11.0 << false;
    QTest::newRow("just now") << QByteArray(R"({"t": %1})") << 0.0 << true;
    QTest::newRow("in the future") << QByteArray(R"({"t": %1})") << -3600.0 << true;
    QTest::newRow("an hour old") << QByteArray(R"({"t": %1, "interval": 600})") << 3600.0 << false;
    QTest::newRow("no time") << QByteArray(R"({"interval": 2, "cpu": 1})") << none << false;
}

void TestSystemStats::freshness()
{
    QFETCH(QByteArray, json);
    QFETCH(double, age);
    QFETCH(bool, fresh);
    // A fixed time handed to isFresh() keeps the result independent of the real clock.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1765000000000LL, Qt::UTC);
    const double t = 1765000000.0 - age;
    // The fixed format with three decimals matters: by default arg() keeps six significant digits
    // and would write 1.765e+09. An age of 19.9 gives 1764999980.100. The row without a time skips
    // arg(), as its JSON has no place to fill.
    const QByteArray filled = qIsNaN(age) ? json : QString::fromLatin1(json).arg(t, 0, 'f', 3).toLatin1();
    const Stats s = snapshot(filled.constData());
    QCOMPARE(s.isFresh(now), fresh);
}

void TestSystemStats::derivedValues_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QVariant>("swapGB"); // invalid: absent
    QTest::addColumn<QVariant>("memPercent");
    QTest::addColumn<QVariant>("hottest");
    QTest::addColumn<qint64>("studioCount");

    QTest::newRow("empty") << QByteArray("{}") << QVariant() << QVariant() << QVariant() << qint64(0);
    // 4294967296 / 1073741824 = 4, so a GB here is 2^30 bytes.
    QTest::newRow("4 GB of swap") << QByteArray(R"({"swap": 4294967296})") << QVariant(4.0) << QVariant() << QVariant()
                                  << qint64(0);
    QTest::newRow("quarter of memory") << QByteArray(R"({"memUsed": 4, "memTotal": 16})") << QVariant()
                                       << QVariant(25.0) << QVariant() << qint64(0);
    // A total of 0 gives no percentage, since it cannot be divided by.
    QTest::newRow("memTotal 0") << QByteArray(R"({"memUsed": 4, "memTotal": 0})") << QVariant() << QVariant()
                                << QVariant() << qint64(0);
    QTest::newRow("memUsed alone") << QByteArray(R"({"memUsed": 4})") << QVariant() << QVariant() << QVariant()
                                   << qint64(0);
    // 3 / 2 gives 150 percent; the result is not capped at 100.
    QTest::newRow("more used than installed")
        << QByteArray(R"({"memUsed": 3, "memTotal": 2})") << QVariant() << QVariant(150.0) << QVariant() << qint64(0);
    QTest::newRow("only tempGPU") << QByteArray(R"({"tempGPU": 48.5})") << QVariant() << QVariant() << QVariant(48.5)
                                  << qint64(0);
    QTest::newRow("hottest of three") << QByteArray(R"({"tempCPU": 60, "tempCPUMax": 71, "tempGPU": 75})") << QVariant()
                                      << QVariant() << QVariant(75.0) << qint64(0);
    // A missing count adds nothing: 2 + 1 = 3. The sum is a plain number, so an empty snapshot
    // gives 0 and not an absent value.
    QTest::newRow("studio with a gap") << QByteArray(R"({"emulators": 2, "builders": 1})") << QVariant() << QVariant()
                                       << QVariant() << qint64(3);
}

void TestSystemStats::derivedValues()
{
    QFETCH(QByteArray, json);
    QFETCH(QVariant, swapGB);
    QFETCH(QVariant, memPercent);
    QFETCH(QVariant, hottest);
    QFETCH(qint64, studioCount);
    const Stats s = snapshot(json.constData());
    // An absent value becomes an invalid QVariant, so that absent and 0 stay different in the
    // comparisons.
    const auto asVariant = [](std::optional<double> value) { return value ? QVariant(*value) : QVariant(); };
    QCOMPARE(asVariant(s.swapGB()), swapGB);
    QCOMPARE(asVariant(s.memPercent()), memPercent);
    QCOMPARE(asVariant(s.hottest()), hottest);
    QCOMPARE(s.studioCount(), studioCount);
}

void TestSystemStats::fastestFanIsTheFirstOfEqualSpeeds()
{
    const Stats s = snapshot(R"({"fans": [{"rpm": 900, "min": 0, "max": 1}, {"rpm": 1800, "min": 0, "max": 2},
        {"rpm": 1800, "min": 0, "max": 3}]})");
    QVERIFY(s.fastestFan());
    // Two fans turn at 1800. Their max tells them apart, and 2 belongs to the earlier one.
    QCOMPARE(s.fastestFan()->max, 2.0);
    QVERIFY(!snapshot(R"({"fans": []})").fastestFan());
    QVERIFY(!snapshot("{}").fastestFan());
}

void TestSystemStats::studioCountHoldsAtTheLimit()
{
    // A damaged file's counts must not overflow the sum.
    const Stats s = snapshot(R"({"emulators": 9223372036854775807, "simulators": 5, "builders": 1})");
    // The first count is already 2^63 - 1, so adding 5 and 1 has to stop at the limit.
    QCOMPARE(s.studioCount(), std::numeric_limits<qint64>::max());
}

void TestSystemStats::unsignedTop_data()
{
    QTest::addColumn<QByteArray>("digits");
    QTest::addColumn<quint64>("value");
    constexpr quint64 top = std::numeric_limits<quint64>::max();
    // The JSON parser keeps a real: from 2^64 − 1024 up the digits round to 2^64 itself.
    QTest::newRow("2^64 - 1, the monitor's unknown") << QByteArray("18446744073709551615") << top;
    // Reals just below 2^64 are 2048 apart, so this number lies halfway between 2^64 - 2048 and
    // 2^64, and the tie goes to 2^64. That is one more than a quint64 holds, and the expected
    // value is the largest one that fits.
    QTest::newRow("2^64 - 1024") << QByteArray("18446744073709550592") << top;
    // top is 2^64 - 1, so top - 2047 is 2^64 - 2048, the largest real below 2^64.
    QTest::newRow("2^64 - 2048, exact") << QByteArray("18446744073709549568") << top - 2047;
    QTest::newRow("2^63") << QByteArray("9223372036854775808") << (quint64(1) << 63);
    // Fits a signed 64-bit integer and has to come through exactly; as a real it would round up to
    // 2^63, the value of the row above.
    QTest::newRow("2^63 - 1") << QByteArray("9223372036854775807") << quint64(std::numeric_limits<qint64>::max());
}

void TestSystemStats::unsignedTop()
{
    // Every unsigned field takes the whole range, and the snapshot around it stays.
    QFETCH(QByteArray, digits);
    QFETCH(quint64, value);
    const QByteArray json = R"({"cpu": 12, "memTotal": )" + digits + R"(, "memUsed": )" + digits + R"(, "swap": )"
        + digits + R"(, "diskFree": )" + digits + R"(, "topMemory": [{"name": "a", "cpu": 1, "memory": )" + digits
        + "}]}";
    const auto stats = Stats::decode(json);
    QVERIFY(stats);
    QCOMPARE(stats->cpu, 12.0);
    QCOMPARE(stats->memTotal, value);
    QCOMPARE(stats->memUsed, value);
    QCOMPARE(stats->swap, value);
    QCOMPARE(stats->diskFree, value);
    QCOMPARE(stats->topMemory->first().memory, value);
    // Used and total are equal, so the share is 100 percent even at the top of the range.
    QCOMPARE(stats->memPercent(), 100.0);
    // What the snapshot writes, it reads back.
    const auto again = Stats::decode(QJsonDocument(stats->toJson()).toJson());
    QVERIFY(again);
    QCOMPARE(again->memTotal, stats->memTotal);
}

// Runs the tests without a GUI. The moc file below has to be included because the Q_OBJECT class
// is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSystemStats)
#include "tst_systemstats.moc"
