/*
 * Checks how system figures become text and ratings. Most rows hold a JSON fixture, which
 * snapshot() decodes and VLStatFormat then turns into a short value, a level or an explaining
 * sentence; sizes and rates are passed in directly as numbers. The display language is shared
 * state in VLStatStrings, so the tests of text set it before they format, and cleanup() resets it
 * afterwards. The tables sit mostly on the edges where rounding, unit or wording changes, and the
 * last test feeds in figures too large for 64-bit integers.
 */
#include "Velmora/operations/StatFormat.h"
#include "Velmora/operations/StatStrings.h"

#include <QRegularExpression>
#include <QTest>

#include <limits>

namespace {

// Ends the whole program when a fixture does not decode. QVERIFY cannot serve here, because it
// leaves a function with a plain return and this one must give back a value.
VLSystemStats snapshot(const QByteArray &json)
{
    const auto stats = VLSystemStats::decode(json);
    if (!stats)
        qFatal("fixture does not decode: %s", json.constData());
    return *stats;
}

// Sizes use binary units, so one GB in these tables is 1,073,741,824 bytes. The 64-bit type
// matters: products such as 2000 * 1024 * GiB are far beyond 32 bits.
constexpr quint64 GiB = 1ULL << 30;

} // namespace

class TestStatFormat : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void sizes_data();
    void sizes();
    void rates_data();
    void rates();
    void value_data();
    void value();
    void level_data();
    void level();
    void explain_data();
    void explain();
    void hugeFiguresDoNotStopTheProgram();
};

// Qt Test calls this after each data row, also when the row failed, so a language chosen by one
// row cannot reach the next.
void TestStatFormat::cleanup()
{
    VLStatStrings::resetLanguageForTesting();
}

// The third column is a regular expression. Group separators are optional in it, and a decimal
// point is escaped where it must be a real point. The unit names stay Cyrillic in English too; the
// language changes only how the number is written.
void TestStatFormat::sizes_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<QString>("pattern");

    // The step between units is 1024: 1023 still counts as bytes, and one more gives 1 KB.
    QTest::newRow("1023 bytes") << "ru" << quint64(1023) << "1 ?023 Б";
    QTest::newRow("1024 bytes") << "ru" << quint64(1024) << "1 КБ";
    QTest::newRow("zero") << "en" << quint64(0) << "0 Б";
    // 3 * 2^19 is 1,572,864 bytes, exactly 1.5 MB. `\d` allows one digit and no fraction, and
    // leaves open which way the half is rounded.
    QTest::newRow("1.5 MB has no fraction") << "en" << quint64(3 * (1ULL << 19)) << "\\d МБ";
    QTest::newRow("5.5 GB, ru") << "ru" << quint64(5.5 * GiB) << "5,5 ГБ";
    QTest::newRow("5.5 GB, en") << "en" << quint64(5.5 * GiB) << "5\\.5 ГБ";
    // A whole number of GB carries no ".0", while 5.5 GB keeps its one decimal.
    QTest::newRow("exactly 4 GB") << "en" << 4 * GiB << "4 ГБ";
    QTest::newRow("15 GB") << "ru" << 15 * GiB << "15 ГБ";
    QTest::newRow("1.5 TB") << "en" << quint64(1.5 * 1024 * GiB) << "1\\.5 ТБ";
    // TB is the largest unit, so the number grows instead: 2000 * 1024 GB is written as 2000 TB.
    QTest::newRow("2000 TB stays in TB") << "en" << 2000 * 1024 * GiB << "2,?000 ТБ";
    // 2^64 - 1 bytes divided by 2^40 is just under 16,777,216, and rounding brings it up to that
    // number.
    QTest::newRow("largest count") << "en" << std::numeric_limits<quint64>::max() << "16,?777,?216 ТБ";
}

void TestStatFormat::sizes()
{
    QFETCH(QString, language);
    QFETCH(quint64, bytes);
    QFETCH(QString, pattern);
    VLStatStrings::setLanguage(language);
    const QString text = VLStatFormat::gb(bytes);
    // The anchored pattern must match the whole text. Otherwise "4 ГБ" would also be found inside
    // "14 ГБ".
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch(), qPrintable(text));
}

// Rates step by 1000, unlike sizes, which step by 1024: 1000 bytes a second is already 1 KB/s.
void TestStatFormat::rates_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("pattern");

    // A negative rate is shown as zero, without a sign.
    QTest::newRow("negative") << "ru" << -5.0 << "0 Б/с";
    QTest::newRow("999") << "ru" << 999.0 << "999 Б/с";
    QTest::newRow("fraction of a byte") << "en" << 0.4 << "0 Б/с";
    QTest::newRow("1000") << "en" << 1000.0 << "1 КБ/с";
    QTest::newRow("1500, ru") << "ru" << 1500.0 << "1,5 КБ/с";
    QTest::newRow("1500, en") << "en" << 1500.0 << "1\\.5 КБ/с";
    QTest::newRow("15 000") << "en" << 15000.0 << "15 КБ/с";
    QTest::newRow("2.5 MB/s") << "en" << 2.5e6 << "2\\.5 МБ/с";
    // GB/s is the largest unit for rates, so 5e12 / 1e9 gives 5000 GB/s and there is no step to
    // TB/s.
    QTest::newRow("5e12 stays in GB/s") << "ru" << 5e12 << "5 ?000 ГБ/с";
    // A damaged file's rate is held to the range of 64 bits, as the other figures are.
    QTest::newRow("1e300 is capped") << "en" << 1e300 << "9,?223,?372,?037 ГБ/с";
    // The cap is near 2^63, about 9.223372037e18. Divided by 1e9 and rounded, that is
    // 9,223,372,037 GB/s, and 9.3e18 lies just above it.
    QTest::newRow("the cap") << "en" << 9.3e18 << "9,?223,?372,?037 ГБ/с";
    // 9.2e18 is below the cap and must come through unchanged as 9,200,000,000 GB/s.
    QTest::newRow("just under the cap") << "en" << 9.2e18 << "9,?200,?000,?000 ГБ/с";
    QTest::newRow("infinite is capped") << "ru" << std::numeric_limits<double>::infinity() << "9 ?223 ?372 ?037 ГБ/с";
    // NaN compares false with every number, so a plain range check would not catch it. It is shown
    // as zero, not as the cap.
    QTest::newRow("not a number") << "en" << std::numeric_limits<double>::quiet_NaN() << "0 Б/с";
}

void TestStatFormat::rates()
{
    QFETCH(QString, language);
    QFETCH(double, rate);
    QFETCH(QString, pattern);
    VLStatStrings::setLanguage(language);
    const QString text = VLStatFormat::rate(rate);
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch(), qPrintable(text));
}

// The last column is the short text for an item. Besides the normal cases, the rows fix which
// missing inputs give no value at all and which count as zero.
void TestStatFormat::value_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<VLStatItem>("item");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("value"); // "-": no value

    using I = VLStatItem;
    QTest::newRow("cpu 49.5 rounds up") << "en" << I::cpu << QByteArray(R"({"cpu": 49.5})") << "50%";
    // 2.5 tells the two ways of rounding a half apart: away from zero gives 3, to the nearest even
    // number would give 2.
    QTest::newRow("cpu 2.5 rounds away from zero") << "en" << I::cpu << QByteArray(R"({"cpu": 2.5})") << "3%";
    QTest::newRow("cpu absent") << "en" << I::cpu << QByteArray(R"({"gpu": 5})") << "-";
    // When both are present, tempCPUMax wins over tempCPU: 71.4 is shown and 60 is not.
    QTest::newRow("temp from the hottest sensor")
        << "en" << I::temp << QByteArray(R"({"tempCPUMax": 71.4, "tempCPU": 60})") << "71°";
    // The hotter GPU is ignored here, so 60.5 rounds to 61. The level and the sentence for the
    // same item do take the GPU into account, so the three can rest on different sensors.
    QTest::newRow("temp from the processor")
        << "en" << I::temp << QByteArray(R"({"tempCPU": 60.5, "tempGPU": 99})") << "61°";
    QTest::newRow("temp of the GPU alone") << "en" << I::temp << QByteArray(R"({"tempGPU": 99})") << "-";
    // Fan speed is cut, not rounded: 1234.9 becomes 1234, where rounding would give 1235.
    QTest::newRow("fan is cut") << "en" << I::fan << QByteArray(R"({"fans": [{"rpm": 1234.9, "min": 0, "max": 5000},
                                    {"rpm": 800, "min": 0, "max": 5000}]})")
                                << "1234";
    QTest::newRow("no fans") << "en" << I::fan << QByteArray(R"({"fans": []})") << "-";
    // 3 / 8 is 37.5 %, which rounds up to 38.
    QTest::newRow("memory") << "en" << I::memory << QByteArray(R"({"memUsed": 3, "memTotal": 8})") << "38%";
    // A total of zero gives no value, so there is no division by zero and no made-up percentage.
    QTest::newRow("memory of nothing") << "en" << I::memory << QByteArray(R"({"memUsed": 3, "memTotal": 0})") << "-";
    QTest::newRow("memory without used") << "en" << I::memory << QByteArray(R"({"memTotal": 8})") << "-";
    // 5905580032 is 5.5 * 2^30, so swap follows the 1024 steps of gb() while net below follows the
    // 1000 steps of rate().
    QTest::newRow("swap") << "en" << I::swap << QByteArray(R"({"swap": 5905580032})") << "5.5 ГБ";
    QTest::newRow("swap absent") << "en" << I::swap << QByteArray("{}") << "-";
    QTest::newRow("net") << "en" << I::net << QByteArray(R"({"netIn": 1500, "netOut": 999})") << "↓1.5 КБ/с ↑999 Б/с";
    // Both directions are needed. One alone gives no value, not half a text.
    QTest::newRow("net without netOut") << "en" << I::net << QByteArray(R"({"netIn": 1500})") << "-";
    // U+FE0E after the lightning sign asks for its plain text form instead of the coloured emoji.
    QTest::newRow("battery charging") << "en" << I::battery << QByteArray(R"({"battery": 80, "charging": true})")
                                      << QStringLiteral("80%\u26A1\uFE0E");
    QTest::newRow("battery, charging absent") << "en" << I::battery << QByteArray(R"({"battery": 80})") << "80%";
    QTest::newRow("battery not charging")
        << "en" << I::battery << QByteArray(R"({"battery": 80, "charging": false})") << "80%";
    QTest::newRow("gpu") << "en" << I::gpu << QByteArray(R"({"gpu": 85.2})") << "85%";
    QTest::newRow("swap, ru") << "ru" << I::swap << QByteArray(R"({"swap": 5905580032})") << "5,5 ГБ";
    QTest::newRow("net, ru") << "ru" << I::net << QByteArray(R"({"netIn": 2500000, "netOut": 0})")
                             << "↓2,5 МБ/с ↑0 Б/с";
    QTest::newRow("battery charging, ru")
        << "ru" << I::battery << QByteArray(R"({"battery": 7, "charging": true})") << QStringLiteral("7%\u26A1\uFE0E");
    // Missing counts are taken as zero, so this item has a value even for an empty snapshot,
    // unlike the cpu or swap item.
    QTest::newRow("studio of nothing") << "en" << I::studio << QByteArray("{}") << "0";
    // 2 emulators and 1 build make 3; the 4 busy Claude sessions are not added.
    QTest::newRow("studio") << "en" << I::studio << QByteArray(R"({"emulators": 2, "builders": 1, "claudeBusy": 4})")
                            << "3";
}

void TestStatFormat::value()
{
    QFETCH(QString, language);
    QFETCH(VLStatItem, item);
    QFETCH(QByteArray, json);
    QFETCH(QString, value);
    VLStatStrings::setLanguage(language);
    const std::optional<QString> text = VLStatFormat::value(item, snapshot(json));
    // The result is optional, and "-" in the table stands for an empty one.
    QCOMPARE(text.value_or(QStringLiteral("-")), value);
}

void TestStatFormat::level_data()
{
    QTest::addColumn<VLStatItem>("item");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<VLStatLevel>("level");

    using I = VLStatItem;
    using L = VLStatLevel;
    QTest::newRow("cpu 95") << I::cpu << QByteArray(R"({"cpu": 95})") << L::bad;
    // The level follows the hottest of the sensors: the GPU at 75 gives warn although the
    // processor is at 50.
    QTest::newRow("temp of the hottest") << I::temp << QByteArray(R"({"tempCPU": 50, "tempGPU": 75})") << L::warn;
    QTest::newRow("fan 65 %") << I::fan << QByteArray(R"({"fans": [{"rpm": 1300, "min": 0, "max": 2000}]})") << L::warn;
    // 1700 / 2000 is 85 %, still warn, since bad starts at 90 %. The sentence for this same fan
    // already speaks of full speed, because the wording has its own limits.
    QTest::newRow("fan 85 %") << I::fan << QByteArray(R"({"fans": [{"rpm": 1700, "min": 0, "max": 2000}]})") << L::warn;
    QTest::newRow("fan 90 %") << I::fan << QByteArray(R"({"fans": [{"rpm": 1800, "min": 0, "max": 2000}]})") << L::bad;
    // Without a positive highest speed there is no percentage to judge, so even 5000 rpm is rated
    // good.
    QTest::newRow("fan without a highest speed")
        << I::fan << QByteArray(R"({"fans": [{"rpm": 5000, "min": 0, "max": -1}]})") << L::good;
    QTest::newRow("no fans") << I::fan << QByteArray("{}") << L::good;
    // Memory is rated by the pressure code and not by how full it is: 99 % used with code 2 is
    // warn, and the next row, 100 % used without a code, is good.
    QTest::newRow("memory follows pressure")
        << I::memory << QByteArray(R"({"memUsed": 99, "memTotal": 100, "memPressure": 2})") << L::warn;
    QTest::newRow("full memory, green pressure")
        << I::memory << QByteArray(R"({"memUsed": 100, "memTotal": 100})") << L::good;
    // 17179869184 is 16 * 2^30, exactly on the limit, and the limit itself already counts as bad.
    QTest::newRow("swap 16 GB") << I::swap << QByteArray(R"({"swap": 17179869184})") << L::bad;
    QTest::newRow("battery 8 on battery") << I::battery << QByteArray(R"({"battery": 8, "onAC": false})") << L::bad;
    QTest::newRow("gpu 85") << I::gpu << QByteArray(R"({"gpu": 85})") << L::warn;
    QTest::newRow("gpu 95") << I::gpu << QByteArray(R"({"gpu": 95})") << L::bad;
    // The cpu figure of 99 shows that an item is rated by its own data and does not pick up the
    // state of another.
    QTest::newRow("net is always good") << I::net << QByteArray(R"({"netIn": 1e15, "netOut": 1e15, "cpu": 99})")
                                        << L::good;
    QTest::newRow("studio is always good") << I::studio << QByteArray(R"({"emulators": 50, "thermal": 4})") << L::good;
}

void TestStatFormat::level()
{
    QFETCH(VLStatItem, item);
    QFETCH(QByteArray, json);
    QFETCH(VLStatLevel, level);
    QVERIFY(VLStatFormat::level(item, snapshot(json)) == level);
}

// Compares whole sentences, in both languages. The rows come in pairs around each limit, so moving
// a limit or changing how a figure is rounded breaks at least one of them.
void TestStatFormat::explain_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<VLStatItem>("item");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("text");

    using I = VLStatItem;
    const QByteArray fan65 = R"({"fans": [{"rpm": 1300, "min": 0, "max": 2000}]})";
    const QByteArray fan85 = R"({"fans": [{"rpm": 1700, "min": 0, "max": 2000}]})";
    // `%1` is filled in by the rows below with the load of the first process. The fan itself turns
    // at 700 / 2000, which is 35 %.
    const QByteArray fanBusy = R"({"fans": [{"rpm": 700, "min": 0, "max": 2000}],
        "topCPU": [{"name": "Xcode", "cpu": %1, "memory": 1}, {"name": "Safari", "cpu": 99, "memory": 1}]})";

    QTest::newRow("cpu 80 is busy") << "en" << I::cpu << QByteArray(R"({"cpu": 80})")
                                    << "CPU at 80% — fully busy, apps wait for each other.";
    QTest::newRow("cpu 79.4, ru") << "ru" << I::cpu << QByteArray(R"({"cpu": 79.4})")
                                  << "Процессор загружен на 79% — есть запас.";
    QTest::newRow("cpu absent, ru") << "ru" << I::cpu << QByteArray("{}") << "нет данных";
    QTest::newRow("cpu absent, en") << "en" << I::cpu << QByteArray("{}") << "no data";
    QTest::newRow("temp 69.4 cool") << "en" << I::temp << QByteArray(R"({"tempCPU": 69.4})")
                                    << "CPU 69 °C — cool, up to 70° is fine.";
    // The sentence uses the hottest sensor, here the GPU at 70, though it speaks of the processor.
    QTest::newRow("temp 70 warm, ru") << "ru" << I::temp << QByteArray(R"({"tempCPU": 40, "tempGPU": 70})")
                                      << "Процессор 70 °C — тепло, это нормально под нагрузкой; выше 90° Мак начнёт "
                                         "сбрасывать частоту.";
    // The number is rounded for display but the wording is chosen from the exact figure: 89.9 is
    // printed as 90 and still called warm.
    QTest::newRow("temp 89.9 warm") << "en" << I::temp << QByteArray(R"({"tempCPUMax": 89.9})")
                                    << "CPU 90 °C — warm, normal under load; above 90° the Mac throttles.";
    QTest::newRow("temp 90 hot") << "en" << I::temp << QByteArray(R"({"tempCPUMax": 90})")
                                 << "CPU 90 °C — hot, the Mac is throttling. Let it cool down.";
    QTest::newRow("temp absent") << "en" << I::temp << QByteArray("{}") << "no data";
    QTest::newRow("fan 65 % is working while rated warn") << "en" << I::fan << fan65
                                                          << "Fan is working: 1300 rpm (65%). Noisy because the Mac "
                                                             "is warm.";
    QTest::newRow("fan 85 % is full while rated warn")
        << "en" << I::fan << fan85 << "Fan at full speed: 1700 rpm (85%). The Mac is very hot.";
    // 1598 / 2000 is 79.9 %. It is cut to 79, so the printed percentage agrees with the wording,
    // which changes at 80.
    QTest::newRow("fan 79.9 % cut to 79")
        << "en" << I::fan << QByteArray(R"({"fans": [{"rpm": 1598, "min": 0, "max": 2000}]})")
        << "Fan is working: 1598 rpm (79%). Noisy because the Mac is warm.";
    QTest::newRow("fan 80 % is full") << "en" << I::fan
                                      << QByteArray(R"({"fans": [{"rpm": 1600, "min": 0, "max": 2000}]})")
                                      << "Fan at full speed: 1600 rpm (80%). The Mac is very hot.";
    // Both figures are cut: 799.9 rpm becomes 799, and 39.995 % becomes 39, still below the 40 %
    // where "working" starts.
    QTest::newRow("fan 39.99 % is quiet, ru")
        << "ru" << I::fan << QByteArray(R"({"fans": [{"rpm": 799.9, "min": 0, "max": 2000}]})")
        << "Вентилятор тихий: 799 об/мин (39% от максимума).";
    QTest::newRow("fan 40 % is working") << "en" << I::fan
                                         << QByteArray(R"({"fans": [{"rpm": 800, "min": 0, "max": 2000}]})")
                                         << "Fan is working: 800 rpm (40%). Noisy because the Mac is warm.";
    // A highest speed of zero gives 0 %, so the fan is called quiet whatever its speed.
    QTest::newRow("fan without a highest speed")
        << "en" << I::fan << QByteArray(R"({"fans": [{"rpm": 3000, "min": 0, "max": 0}]})")
        << "Fan is quiet: 3000 rpm (0% of max).";
    // An empty fan list has its own sentence instead of "no data", since a Mac may have no fans.
    QTest::newRow("no fans, ru") << "ru" << I::fan << QByteArray(R"({"fans": []})") << "Вентиляторов нет.";
    // Only the first process in the list is looked at: it is below 50, so nobody is named,
    // although the second one is at 99.
    QTest::newRow("busiest at 49.9: no blame")
        << "en" << I::fan << QString::fromLatin1(fanBusy).arg(49.9).toUtf8() << "Fan is quiet: 700 rpm (35% of max).";
    QTest::newRow("busiest at 50: blamed") << "en" << I::fan << QString::fromLatin1(fanBusy).arg(50).toUtf8()
                                           << "Fan is quiet: 700 rpm (35% of max). Heating most: Xcode.";
    // A missing pressure code reads as green, where a missing cpu or swap figure gives "no data".
    QTest::newRow("memory without pressure")
        << "en" << I::memory << QByteArray("{}") << "Memory pressure green: the Mac copes, even if a lot is used.";
    QTest::newRow("memory pressure 2, ru")
        << "ru" << I::memory << QByteArray(R"({"memPressure": 2})")
        << "Давление памяти жёлтое: Мак сжимает память и начинает использовать диск. Закройте что-нибудь тяжёлое.";
    QTest::newRow("memory pressure 4")
        << "en" << I::memory << QByteArray(R"({"memPressure": 4})")
        << "Memory pressure red: everything is slow. Close emulators and extra sessions.";
    // 3758096384 is 3.5 * 2^30, below the 4 GB limit, so the process in topMemory is not
    // mentioned.
    QTest::newRow("swap 3.5 GB, ru") << "ru" << I::swap
                                     << QByteArray(R"({"swap": 3758096384, "topMemory": [{"name": "A", "cpu": 0,
                                            "memory": 1}]})")
                                     << "Подкачка 3,5 ГБ — это нормально, памяти хватает.";
    QTest::newRow("swap 3.5 GB, en") << "en" << I::swap << QByteArray(R"({"swap": 3758096384})")
                                     << "Swap 3.5 GB — fine, memory is enough.";
    // At exactly 4 GB the tone changes and the first process in topMemory is named as the biggest
    // user.
    QTest::newRow("swap 4 GB with its user")
        << "en" << I::swap
        << QByteArray(R"({"swap": 4294967296, "topMemory": [{"name": "Simulator", "cpu": 0, "memory": 1}]})")
        << "Swap 4 GB: not enough memory, the Mac uses the disk — that is why it is slow. Biggest user: Simulator — "
           "close it if not needed.";
    // With an empty list the sentence ends after the cause, without the part about the biggest
    // user.
    QTest::newRow("swap 4 GB alone, ru")
        << "ru" << I::swap << QByteArray(R"({"swap": 4294967296, "topMemory": []})")
        << "Подкачка 4 ГБ: памяти не хватает, Мак использует диск — от этого тормозит.";
    QTest::newRow("swap absent") << "en" << I::swap << QByteArray("{}") << "no data";
    // This sentence holds no figures, so an empty snapshot does not turn it into "no data". U+2011
    // is a hyphen that does not break, which keeps "Wi-Fi" on one line.
    QTest::newRow("net") << "ru" << I::net << QByteArray("{}")
                         << QStringLiteral("Приём и отдача сейчас (Wi\u2011Fi, Ethernet, модем).");
    QTest::newRow("gpu") << "en" << I::gpu << QByteArray(R"({"gpu": 99})")
                         << "GPU load. macOS does not tell which app without admin rights.";
    // onAC is missing here and is read as running on battery, and a single emulator is enough to
    // make the studio count as working.
    QTest::newRow("battery 15, studio working")
        << "en" << I::battery << QByteArray(R"({"battery": 15, "emulators": 1})")
        << "On battery (15%) while the studio works — plug in.";
    // Mains power comes first: with onAC true, neither the low charge nor the running emulator
    // matters.
    QTest::newRow("battery on mains") << "en" << I::battery
                                      << QByteArray(R"({"battery": 15, "onAC": true, "emulators": 1})") << "On power.";
    QTest::newRow("battery on battery, ru")
        << "ru" << I::battery << QByteArray(R"({"battery": 50, "onAC": false})") << "Мак на батарее, 50%.";
    // Without a charge there is nothing to say, even when the mains are known to be connected.
    QTest::newRow("battery absent") << "ru" << I::battery << QByteArray(R"({"onAC": true})") << "нет данных";
    QTest::newRow("studio of nothing, ru")
        << "ru" << I::studio << QByteArray("{}") << "Эмуляторов 0, симуляторов 0, сборок 0, Claude 0/0.";
    QTest::newRow("studio") << "en" << I::studio
                            << QByteArray(R"({"emulators": 2, "simulators": 1, "builders": 3, "claudeBusy": 1,
                                   "claudeTotal": 4})")
                            << "Emulators 2, simulators 1, builds 3, Claude 1/4.";
    // A language code without texts of its own here, "id", gets the Russian ones.
    QTest::newRow("id speaks Russian") << "id" << I::cpu << QByteArray(R"({"cpu": 50})")
                                       << "Процессор загружен на 50% — есть запас.";
}

void TestStatFormat::explain()
{
    QFETCH(QString, language);
    QFETCH(VLStatItem, item);
    QFETCH(QByteArray, json);
    QFETCH(QString, text);
    VLStatStrings::setLanguage(language);
    QCOMPARE(VLStatFormat::explain(item, snapshot(json)), text);
}

void TestStatFormat::hugeFiguresDoNotStopTheProgram()
{
    // A damaged file may carry figures far past 64 bits; they are written, never converted wildly.
    VLStatStrings::setLanguage(QStringLiteral("en"));
    // Swap and memUsed at 1e19 still fit an unsigned 64-bit number but not a signed one. The fan's
    // 1e300 / 1e-300 overflows to infinity, so the percentage is tested with that as well.
    const VLSystemStats s = snapshot(R"({"cpu": 1e300, "tempCPU": -1e300, "gpu": 1e300, "swap": 1e19,
        "netIn": 1e300, "netOut": 1e300, "memUsed": 1e19, "memTotal": 1,
        "fans": [{"rpm": 1e300, "min": 0, "max": 1e-300}]})");
    // This is 2^63 - 1024, the largest double below 2^63. Converting a double of 2^63 or more to a
    // signed 64-bit integer is undefined in C++, so figures are held at this value first.
    const QString big = QStringLiteral("9223372036854774784");
    QCOMPARE(VLStatFormat::value(VLStatItem::cpu, s), big + QLatin1Char('%'));
    // The bound is symmetric: -1e300 gives the same digits with a minus sign.
    QCOMPARE(VLStatFormat::value(VLStatItem::temp, s), QLatin1Char('-') + big + QStringLiteral("°"));
    QCOMPARE(VLStatFormat::value(VLStatItem::fan, s), big);
    // Only the ending is checked: 1e19 of 1 has no meaningful percentage, but the text must still
    // be complete.
    QVERIFY(VLStatFormat::value(VLStatItem::memory, s)->endsWith(QLatin1Char('%')));
    QVERIFY(VLStatFormat::value(VLStatItem::net, s)->contains(QStringLiteral("ГБ/с")));
    QVERIFY(VLStatFormat::explain(VLStatItem::fan, s).startsWith(QStringLiteral("Fan at full speed: ") + big));
    QVERIFY(VLStatFormat::explain(VLStatItem::cpu, s).contains(big));
    QVERIFY(VLStatFormat::explain(VLStatItem::swap, s).startsWith(QLatin1String("Swap ")));
    // An infinite percentage still compares as above 90, so the fan is rated bad.
    QVERIFY(VLStatFormat::level(VLStatItem::fan, s) == VLStatLevel::bad);
}

QTEST_GUILESS_MAIN(TestStatFormat)
#include "tst_statformat.moc"
