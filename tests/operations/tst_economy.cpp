/*
 * Checks the path from a summary file to what is derived from it: VLEconomy::file() names the
 * file, load() reads it if the feature is enabled, decode() turns the bytes into an optional
 * VLEconomySummary, and the summary works out percentages, staleness and a tone. The decoder is
 * tried without any file, with rows that pair JSON text and the expected summary. Time is always
 * passed in as a number, so no result depends on the clock. Each test has its own HubHome, and
 * cleanup() also removes the one environment variable the tests set.
 */
#include "Velmora/core/VelmoraHub.h"
#include "Velmora/operations/Economy.h"
#include "support/HubHome.h"
#include "support/TestFiles.h"

#include <QJsonDocument>
#include <QTest>

#include <memory>

using Tone = VLEconomySummary::Tone;
// Both types are stored as QVariant in the columns of the data tables, which needs them declared
// as metatypes.
Q_DECLARE_METATYPE(std::optional<VLEconomySummary>)
Q_DECLARE_METATYPE(VLEconomySummary::Tone)

// The savings summary as the suite reads it: the lenient decode, the derived values and tone, and
// where the file is and when it is read at all.
class TestEconomy : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void decode_data();
    void decode();
    void encodeDecodesToTheSame();
    void tone_data();
    void tone();
    void stale_data();
    void stale();
    void derivedValues();
    void toneRawTexts();
    void file_data();
    void file();
    void load_data();
    void load();
    void loadKeepsNoCache();

private:
    std::unique_ptr<HubHome> m_home;
};

namespace {

// Sets just the values the tone rows vary; the rest keeps its defaults. Only the tasks of the
// later period are a parameter, as that count decides whether there is enough to judge.
VLEconomySummary withPeriods(double beforePerTask, double afterPerTask, qint64 afterTasks, double updated)
{
    VLEconomySummary summary;
    summary.before.tokensPerTask = beforePerTask;
    summary.after.tokensPerTask = afterPerTask;
    summary.after.tasks = afterTasks;
    summary.updated = updated;
    return summary;
}

} // namespace

void TestEconomy::init()
{
    m_home = std::make_unique<HubHome>();
}

void TestEconomy::cleanup()
{
    // The environment belongs to the whole process, so a path set by one row of file() would
    // otherwise be used by the tests that run after it.
    qunsetenv("VL_ECONOMY_FILE");
    m_home.reset();
}

void TestEconomy::decode_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<std::optional<VLEconomySummary>>("expected");

    // The default summary stands for "accepted, but nothing in it", while an empty optional stands
    // for "refused".
    const VLEconomySummary defaults;
    QTest::newRow("format only") << QByteArray(R"({"format":1})") << std::optional(defaults);
    QTest::newRow("no format counts as 1") << QByteArray("{}") << std::optional(defaults);
    // A format number other than 1 refuses the whole text, even though the other field is fine.
    QTest::newRow("format 2") << QByteArray(R"({"format":2,"updated":5})") << std::optional<VLEconomySummary>();
    // Text in the format field does not count as a number, so it is treated as missing and taken
    // as 1; the "2" inside it has no effect.
    QTest::newRow("format of the wrong kind") << QByteArray(R"({"format":"2"})") << std::optional(defaults);
    QTest::newRow("an array") << QByteArray("[1]") << std::optional<VLEconomySummary>();
    QTest::newRow("no JSON") << QByteArray("summary") << std::optional<VLEconomySummary>();
    QTest::newRow("empty") << QByteArray() << std::optional<VLEconomySummary>();

    // Counts are cut toward zero and not rounded: 4.9 becomes 4 and -2.7 becomes -2. The
    // tokensPerTask given as text keeps its default and does not spoil its neighbours.
    VLEconomySummary truncated;
    truncated.after.tasks = 4;
    truncated.before.tasks = -2;
    truncated.after.usdPerDay = 2;
    QTest::newRow("4.9 tasks, a count as text")
        << QByteArray(R"({"before":{"tasks":-2.7},"after":{"tasks":4.9,"tokensPerTask":"800","usdPerDay":2}})")
        << std::optional(truncated);

    // Used by three rows. One bad service empties the whole list, the valid "A" included, while
    // the day, week and month amounts beside it are kept.
    VLEconomySummary amountsStay;
    amountsStay.spend.day = 1.5;
    amountsStay.spend.week = 7;
    amountsStay.spend.month = 30;
    QTest::newRow("a service without name")
        << QByteArray(R"({"spend":{"day":1.5,"week":7,"month":30,"services":[{"name":"A","low":true},{"day":2}]}})")
        << std::optional(amountsStay);
    QTest::newRow("a service field of the wrong kind")
        << QByteArray(R"({"spend":{"day":1.5,"week":7,"month":30,"services":[{"name":"A","low":"yes"}]}})")
        << std::optional(amountsStay);
    QTest::newRow("a service that is no object")
        << QByteArray(R"({"spend":{"day":1.5,"week":7,"month":30,"services":["A"]}})") << std::optional(amountsStay);

    // A null is the same as a missing field, unlike a value of the wrong kind, so service "A"
    // stays in the list with its month alone.
    VLEconomySummary nulls;
    nulls.spend.services = { VLEconomyService { QStringLiteral("A"), std::nullopt, 3, std::nullopt, std::nullopt } };
    QTest::newRow("null service fields are missing")
        << QByteArray(R"({"spend":{"services":[{"name":"A","day":null,"month":3,"left":null,"low":null}]}})")
        << std::optional(nulls);

    // Each field falls back by itself: an array, a number or a text where an object belongs gives
    // a default period or spend, and the valid since text survives.
    VLEconomySummary wrongKinds;
    wrongKinds.since = QStringLiteral("1 March");
    QTest::newRow("wrong kinds take defaults")
        << QByteArray(R"({"updated":"now","url":5,"since":"1 March","before":[],"after":7,"spend":"x"})")
        << std::optional(wrongKinds);

    VLEconomySummary full;
    full.updated = 1765000000.5;
    full.url = QStringLiteral("http://127.0.0.1:4848/thrifta");
    full.since = QStringLiteral("2026-12-01");
    // Filled by position: tasks, days, tokens per task and per day, then dollars per task and per
    // day.
    full.before = VLEconomyPeriod { 40, 14, 52000, 150000, 0.41, 1.2 };
    full.after = VLEconomyPeriod { 12, 4.5, 34000, 90000, 0.27, 0.72 };
    full.spend.day = 3.4;
    full.spend.week = 12;
    full.spend.month = 48.25;
    // The second service has low set to false, which is not the same as the missing low of other
    // rows. The unknown "extra" key in the text must be ignored.
    full.spend.services = { VLEconomyService { QStringLiteral("OpenRouter"), 1.25, 20, QStringLiteral("$4.10"), true },
        VLEconomyService { QStringLiteral("Anthropic"), std::nullopt, std::nullopt, std::nullopt, false } };
    QTest::newRow("every field") << QByteArray(R"({"format":1,"updated":1765000000.5,
        "url":"http://127.0.0.1:4848/thrifta","since":"2026-12-01",
        "before":{"tasks":40,"days":14,"tokensPerTask":52000,"tokensPerDay":150000,"usdPerTask":0.41,"usdPerDay":1.2},
        "after":{"tasks":12,"days":4.5,"tokensPerTask":34000,"tokensPerDay":90000,"usdPerTask":0.27,"usdPerDay":0.72},
        "spend":{"day":3.4,"week":12,"month":48.25,"services":[
            {"name":"OpenRouter","day":1.25,"month":20,"left":"$4.10","low":true},{"name":"Anthropic","low":false}]},
        "extra":"ignored"})") << std::optional(full);
}

void TestEconomy::decode()
{
    QFETCH(QByteArray, json);
    QFETCH(std::optional<VLEconomySummary>, expected);

    const std::optional<VLEconomySummary> summary = VLEconomy::decode(json);
    QCOMPARE(summary.has_value(), expected.has_value());
    if (expected) {
        QCOMPARE(summary->toJson(), expected->toJson()); // shows which field differs
        // The JSON comparison above gives a readable message; this one also covers a difference
        // that toJson() would not show.
        QVERIFY(*summary == *expected);
    }
}

void TestEconomy::encodeDecodesToTheSame()
{
    VLEconomySummary summary;
    summary.updated = 1800;
    summary.url = QStringLiteral("https://example.org/board");
    summary.after = VLEconomyPeriod { 3, 1.5, 800, 2400, 0.02, 0.06 };
    // Two fields are set and two are left empty, so the encoder has to leave some out.
    summary.spend.services = { VLEconomyService { QStringLiteral("A"), std::nullopt, 2, std::nullopt, true } };

    const QJsonObject json = summary.toJson();
    // Values that are none are left out.
    QVERIFY(!json.contains(QLatin1String("since")));
    // QJsonObject returns its keys sorted, so the expected names are in alphabetical order. "day"
    // and "left" must be absent, not written as null.
    QCOMPARE(json.value(QLatin1String("spend"))[QLatin1String("services")][0].toObject().keys(),
        (QStringList { QStringLiteral("low"), QStringLiteral("month"), QStringLiteral("name") }));
    const std::optional<VLEconomySummary> back = VLEconomy::decode(QJsonDocument(json).toJson());
    QVERIFY(back);
    QVERIFY(*back == summary);
}

void TestEconomy::tone_data()
{
    QTest::addColumn<VLEconomySummary>("summary");
    QTest::addColumn<Tone>("tone");

    // Must be the same number that tone() passes as the current time, or the fresh rows would turn
    // stale.
    const double now = 5000;
    // In doubles (1 − 800 / 1000) × 100 comes out just below 20, and it must still be good.
    QTest::newRow("saves just under 20") << withPeriods(1000, 800, 3, now) << Tone::good;
    QTest::newRow("saves about 5") << withPeriods(1000, 950, 3, now) << Tone::warn;
    // Spending about 10 percent more is bad, while the row with nothing saved is only a warning.
    QTest::newRow("spends about 10 more") << withPeriods(1000, 1100, 3, now) << Tone::bad;
    // The same saving as in the first row, but with two tasks instead of three: too few for good.
    QTest::newRow("two tasks after") << withPeriods(1000, 800, 2, now) << Tone::warn;
    // (1 − 900 / 1000) × 100 in doubles is just under 10.
    QTest::newRow("just under 10") << withPeriods(1000, 900, 3, now) << Tone::warn;
    QTest::newRow("nothing saved") << withPeriods(1000, 1000, 3, now) << Tone::warn;
    // With a zero on either side there is nothing to compare, so the tone is a warning, however
    // many tasks there are.
    QTest::newRow("no before") << withPeriods(0, 800, 5, now) << Tone::warn;
    QTest::newRow("no after") << withPeriods(1000, 0, 5, now) << Tone::warn;
    // Staleness comes before the comparison: a saving of 50 percent is idle once the summary is
    // 1801 seconds old, and so is a doubling when there is no time stamp.
    QTest::newRow("stale good") << withPeriods(1000, 500, 9, now - 1801) << Tone::idle;
    QTest::newRow("stale bad") << withPeriods(1000, 2000, 9, 0) << Tone::idle;
}

void TestEconomy::tone()
{
    QFETCH(VLEconomySummary, summary);
    QFETCH(Tone, tone);

    QCOMPARE(summary.tone(5000), tone);
}

void TestEconomy::stale_data()
{
    QTest::addColumn<double>("updated");
    QTest::addColumn<double>("now");
    QTest::addColumn<bool>("stale");

    // The limit itself still counts as fresh: 2800 − 1000 = 1800 is not stale, one second more is.
    QTest::newRow("exactly 1800 s old") << 1000.0 << 2800.0 << false;
    QTest::newRow("1801 s old") << 1000.0 << 2801.0 << true;
    QTest::newRow("fresh") << 1000.0 << 1000.0 << false;
    // A time stamp ahead of the clock gives a negative age, here −990, and is not stale.
    QTest::newRow("from the future") << 1000.0 << 10.0 << false;
    // A time stamp of zero or less means none, so it is stale although the age works out as 0.
    QTest::newRow("no time stamp") << 0.0 << 0.0 << true;
    QTest::newRow("negative time stamp") << -5.0 << -5.0 << true;
}

void TestEconomy::stale()
{
    QFETCH(double, updated);
    QFETCH(double, now);
    QFETCH(bool, stale);

    VLEconomySummary summary;
    summary.updated = updated;
    QCOMPARE(summary.stale(now), stale);
}

void TestEconomy::derivedValues()
{
    const std::optional<VLEconomySummary> summary = VLEconomy::decode(R"({
        "before":{"tokensPerTask":2000,"tokensPerDay":8000,"usdPerDay":3.5},
        "after":{"tasks":3,"tokensPerTask":500,"tokensPerDay":10000,"usdPerDay":4},
        "spend":{"services":[{"name":"B","low":true},{"name":"A","low":false},{"name":"C"},{"name":"D","low":true}]}})");
    QVERIFY(summary);
    QVERIFY(summary->ready());
    // (1 − 500 / 2000) × 100 = 75. By day it is (1 − 10000 / 8000) × 100 = −25: negative means
    // more is spent than before, as with the dollars, 3.5 − 4 = −0.5.
    QCOMPARE(summary->savedPct(), 75.0);
    QCOMPARE(summary->savedDayPct(), -25.0);
    QCOMPARE(summary->savedUsdPerDay(), -0.5);
    // Only services with low set to true are named, in the order of the file; "C" has no low field
    // and is left out like the false one.
    QCOMPARE(summary->low(), (QStringList { QStringLiteral("B"), QStringLiteral("D") }));

    // Without a before value there is nothing to compare against.
    VLEconomySummary empty;
    QVERIFY(!empty.ready());
    // A zero before value gives 0 percent instead of a division by zero.
    QCOMPARE(empty.savedPct(), 0.0);
    QCOMPARE(empty.savedDayPct(), 0.0);
}

void TestEconomy::toneRawTexts()
{
    for (const Tone tone : { Tone::good, Tone::warn, Tone::bad, Tone::idle })
        QCOMPARE(VLEconomy::toneFromRaw(VLEconomy::toRaw(tone)), tone);
    QCOMPARE(VLEconomy::toRaw(Tone::warn), QStringLiteral("warn"));
    // The texts are matched with their case, so "Good" is no tone, and neither is an empty string.
    QCOMPARE(VLEconomy::toneFromRaw(QStringLiteral("Good")), std::nullopt);
    QCOMPARE(VLEconomy::toneFromRaw(QString()), std::nullopt);
}

void TestEconomy::file_data()
{
    // Optional, so that a variable that is not set and one that is set to nothing are separate
    // cases; both must give the standard path.
    QTest::addColumn<std::optional<QByteArray>>("variable");
    QTest::addColumn<QString>("file"); // relative to the home folder

    const QString standard = QStringLiteral("Projects/thrifta/stats/summary.json");
    QTest::newRow("unset") << std::optional<QByteArray>() << standard;
    QTest::newRow("empty") << std::optional<QByteArray>("") << standard;
    QTest::newRow("set") << std::optional<QByteArray>("/srv/thrifta/summary.json")
                         << QStringLiteral("/srv/thrifta/summary.json");
}

void TestEconomy::file()
{
    QFETCH(std::optional<QByteArray>, variable);
    QFETCH(QString, file);

    // The unset row sets nothing and relies on cleanup() having cleared the variable after the row
    // before.
    if (variable)
        qputenv("VL_ECONOMY_FILE", *variable);
    const QString expected = file.startsWith(QLatin1Char('/')) ? file : m_home->file(file);
    QCOMPARE(VLEconomy::file(), expected);
}

void TestEconomy::load_data()
{
    QTest::addColumn<QByteArray>("settings"); // empty: no settings file
    QTest::addColumn<bool>("present"); // whether the summary file is there
    QTest::addColumn<bool>("loads");

    QTest::newRow("no settings") << QByteArray() << true << true;
    QTest::newRow("others disabled") << QByteArray(R"({"disabled":["ardos"],"oneIcon":true})") << true << true;
    // The summary file is present and valid here, yet nothing is loaded, because the settings
    // switch it off.
    QTest::newRow("thrifta disabled") << QByteArray(R"({"disabled":["ardos","thrifta"]})") << true << false;
    QTest::newRow("no summary") << QByteArray() << false << false;
}

void TestEconomy::load()
{
    QFETCH(QByteArray, settings);
    QFETCH(bool, present);
    QFETCH(bool, loads);

    // The settings have to be in place before enabled() and load() are called below.
    if (!settings.isEmpty())
        QVERIFY(writeFile(VLHub::settingsFile(), settings));
    const QString file = VLEconomy::file();
    if (present)
        QVERIFY(writeFile(file, R"({"format":1,"updated":7,"after":{"tasks":2}})"));

    // A plain search of the bytes will do, as the rows name thrifta only inside the disabled list.
    // A row that mentions it elsewhere would need a column of its own.
    QCOMPARE(VLEconomy::enabled(), !settings.contains("thrifta"));
    const std::optional<VLEconomySummary> summary = VLEconomy::load(file);
    QCOMPARE(summary.has_value(), loads);
    if (loads) {
        QCOMPARE(summary->updated, 7.0);
        QCOMPARE(summary->after.tasks, 2);
    }
}

void TestEconomy::loadKeepsNoCache()
{
    const QString file = m_home->file(QStringLiteral("summary.json"));
    // Starts with a file that is refused, so a remembered "nothing" would show up in the second
    // load just as a remembered summary would.
    QVERIFY(writeFile(file, R"({"format":2})"));
    QVERIFY(!VLEconomy::load(file));
    QVERIFY(writeFile(file, R"({"format":1,"updated":9})"));
    QCOMPARE(VLEconomy::load(file).value_or(VLEconomySummary()).updated, 9.0);
    // A folder in its place is no summary.
    QVERIFY(QFile::remove(file));
    // Makes a folder with the file's own name, which is possible only after the file has been
    // removed. Loading must then give nothing.
    QVERIFY(QDir().mkpath(file));
    QVERIFY(!VLEconomy::load(file));
}

QTEST_GUILESS_MAIN(TestEconomy)
#include "tst_economy.moc"
