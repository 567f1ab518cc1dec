/*
 * Checks the texts and the page address made from a savings summary, with literal expected values.
 * The amount, count and percent formatters are tested alone first, then the status line and the
 * detail lines that combine them, fed from JSON through decode. The current time is passed in as a
 * number, so staleness is tested without a clock. The page address is resolved from the summary's
 * url and from an index page beside the summary file, for which a temporary folder is used.
 */
#include "Velmora/operations/EconomyWords.h"
#include "support/TestFiles.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

Q_DECLARE_METATYPE(std::optional<QUrl>)

namespace {

// Text that can't be decoded becomes a default summary, so a mistake in a row's JSON shows up as
// wrong words in the comparison and not as a decoding error.
VLEconomySummary decoded(const QByteArray &json)
{
    return VLEconomy::decode(json).value_or(VLEconomySummary());
}

// Two periods and a spend record that use every detail line.
const QByteArray full = R"({"updated":1000,"since":"2026-12-01",
    "before":{"tasks":10,"tokensPerTask":2000,"tokensPerDay":1500000,"usdPerTask":0.5,"usdPerDay":12.345},
    "after":{"tasks":4,"tokensPerTask":1500,"tokensPerDay":1000000,"usdPerTask":0.25,"usdPerDay":9.999},
    "spend":{"day":1.5,"week":7,"month":30.25,"services":[
        {"name":"OpenRouter","left":"$12.00","low":false},{"name":"Anthropic","low":true},
        {"name":"Groq","day":0.2},{"name":"DeepSeek","left":"3 credits","low":true}]}})";

} // namespace

// What a suite app shows of the savings summary: the money, count and percent texts, the status
// line and detail lines in each language, and the board page's address.
class TestEconomyWords : public QObject
{
    Q_OBJECT
private slots:
    void wordsByLanguage_data();
    void wordsByLanguage();
    void usd_data();
    void usd();
    void usdIgnoresTheLocale();
    void tokens_data();
    void tokens();
    void pct_data();
    void pct();
    void line_data();
    void line();
    void details_data();
    void details();
    void pageURL_data();
    void pageURL();
};

// The region is ignored, so en-GB counts as en. An unknown language and an empty one both end at
// Russian, which makes Russian the fallback for every text built from these words.
void TestEconomyWords::wordsByLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("saving");

    QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("Savings");
    QTest::newRow("en-GB") << QStringLiteral("en-GB") << QStringLiteral("Savings");
    QTest::newRow("id") << QStringLiteral("id") << QStringLiteral("Hemat");
    QTest::newRow("ru") << QStringLiteral("ru") << QStringLiteral("Экономия");
    QTest::newRow("de") << QStringLiteral("de") << QStringLiteral("Экономия");
    QTest::newRow("empty") << QString() << QStringLiteral("Экономия");
}

void TestEconomyWords::wordsByLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, saving);

    // One word stands for the whole set here; the line and details tests cover the rest in
    // context.
    QCOMPARE(VLEconomy::words(language).saving, saving);
}

void TestEconomyWords::usd_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");

    QTest::newRow("0.5") << 0.5 << QStringLiteral("$0.50");
    // The number of decimals is chosen from the raw amount, before rounding: 9.999 still gets two
    // decimals and so becomes $10.00, not $10.
    QTest::newRow("9.999") << 9.999 << QStringLiteral("$10.00");
    // Larger amounts lose their cents: 12.345 is shown as $12.
    QTest::newRow("12.345") << 12.345 << QStringLiteral("$12");
    QTest::newRow("99.4") << 99.4 << QStringLiteral("$99");
    QTest::newRow("100") << 100.0 << QStringLiteral("$100");
    // A half rounds up to the next whole dollar, here from 150.5 to 151.
    QTest::newRow("150.5") << 150.5 << QStringLiteral("$151");
    // Thousands are not grouped, whatever the size.
    QTest::newRow("1234567.5") << 1234567.5 << QStringLiteral("$1234568");
    QTest::newRow("zero") << 0.0 << QStringLiteral("$0.00");
    // Amounts below zero are shown as zero. A caller that needs a sign, such as the status line
    // with +$0.50, has to add it to a positive amount.
    QTest::newRow("negative") << -3.0 << QStringLiteral("$0.00");
    // NaN fails every ordinary comparison, so it needs its own row to prove that it ends at zero
    // too.
    QTest::newRow("not a number") << std::nan("") << QStringLiteral("$0.00");
    // Converting a double outside the 64-bit range to an integer is undefined in C++, so the
    // amount is held at the largest signed 64-bit value.
    QTest::newRow("beyond 64 bits") << 1e30 << QStringLiteral("$9223372036854775807");
}

void TestEconomyWords::usd()
{
    QFETCH(double, amount);
    QFETCH(QString, text);

    QCOMPARE(VLEconomy::usd(amount), text);
}

void TestEconomyWords::usdIgnoresTheLocale()
{
    // A German default locale writes 3,40; the money text keeps the point.
    const QLocale saved;
    // The default locale is shared by the whole process; the copy taken above is what allows it to
    // be put back.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString text = VLEconomy::usd(3.4);
    // German would also group this number with points, as 1.234.567, so it checks the grouping as
    // well as the decimal sign.
    const QString big = VLEconomy::usd(1234567);
    // Restored before the comparisons, because a failing QCOMPARE returns from the function at
    // once and would leave the German locale to the tests that follow.
    QLocale::setDefault(saved);
    QCOMPARE(text, QStringLiteral("$3.40"));
    QCOMPARE(big, QStringLiteral("$1234567"));
}

void TestEconomyWords::tokens_data()
{
    QTest::addColumn<double>("count");
    QTest::addColumn<QString>("text");

    QTest::newRow("950") << 950.0 << QStringLiteral("950");
    // A decimal of zero is dropped, so this is 1K and not 1.0K.
    QTest::newRow("1000") << 1000.0 << QStringLiteral("1K");
    QTest::newRow("1500") << 1500.0 << QStringLiteral("1.5K");
    // 9960 is 9.96 thousand. That is below ten, so it is rounded to one decimal, giving 10.0, and
    // the zero is then dropped.
    QTest::newRow("9960") << 9960.0 << QStringLiteral("10K");
    // From ten units up there are no decimals: 10.5 thousand rounds to 11K.
    QTest::newRow("10500") << 10500.0 << QStringLiteral("11K");
    QTest::newRow("2500000") << 2500000.0 << QStringLiteral("2.5M");
    QTest::newRow("20 billion") << 2e10 << QStringLiteral("20B");
    // The unit is chosen before rounding. 999.5 is below a thousand, so it gets no K, and rounding
    // then makes it 1000.
    QTest::newRow("999.5") << 999.5 << QStringLiteral("1000");
    QTest::newRow("0.4") << 0.4 << QStringLiteral("0");
    // As with money, a count below zero is shown as zero.
    QTest::newRow("negative") << -5.0 << QStringLiteral("0");
}

void TestEconomyWords::tokens()
{
    QFETCH(double, count);
    QFETCH(QString, text);

    QCOMPARE(VLEconomy::tokens(count), text);
}

void TestEconomyWords::pct_data()
{
    QTest::addColumn<double>("saving");
    QTest::addColumn<QString>("text");

    QTest::newRow("0.4") << 0.4 << QStringLiteral("0%");
    // The sign depends on the rounded value, so a small loss gives a plain 0% and neither +0% nor
    // -0%.
    QTest::newRow("-0.4") << -0.4 << QStringLiteral("0%");
    // The argument is a saving, but the text tells the change in use, so a positive saving is
    // shown with a minus. The half rounds away from zero.
    QTest::newRow("0.5") << 0.5 << QStringLiteral("−1%");
    // A negative saving means more was used: -12.6 rounds to 13 and gets a plus.
    QTest::newRow("-12.6") << -12.6 << QStringLiteral("+13%");
    // The sign is the minus character U+2212, not the hyphen from the keyboard; the two look alike
    // but compare as different.
    QTest::newRow("35.4") << 35.4 << QStringLiteral("\u221235%");
    QTest::newRow("not a number") << std::nan("") << QStringLiteral("0%");
}

void TestEconomyWords::pct()
{
    QFETCH(double, saving);
    QFETCH(QString, text);

    QCOMPARE(VLEconomy::pct(saving), text);
}

void TestEconomyWords::line_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("summary");
    QTest::addColumn<double>("now");
    QTest::addColumn<QString>("line");

    // Tokens per task fall from 1000 to 650, a saving of 35%, and the cost per day from 3.0 to
    // 1.8, which leaves $1.20. The spend of 3.4 is a separate figure and plays no part in the
    // saving.
    const QByteArray saving = R"({"updated":1000,"before":{"tokensPerTask":1000,"usdPerDay":3.0},
        "after":{"tasks":5,"tokensPerTask":650,"usdPerDay":1.8},"spend":{"day":3.4}})";
    // The time equals the update time, so the line ends without the note about old data.
    QTest::newRow("ru ready") << QStringLiteral("ru") << saving << 1000.0
                              << QStringLiteral("Экономия \u221235% · $1.20/день · расходы $3.40");
    QTest::newRow("en-GB ready") << QStringLiteral("en-GB") << saving << 1000.0
                                 << QStringLiteral("Savings \u221235% · $1.20/day · spend $3.40");
    // Two finished tasks are one short of three, so the count of tasks replaces the percentage.
    // The spend is shown even so, as $0.00 when it is missing.
    QTest::newRow("ru collecting") << QStringLiteral("ru")
                                   << QByteArray(R"({"updated":1000,"after":{"tasks":2,"tokensPerTask":500}})")
                                   << 1000.0 << QStringLiteral("Экономия: копим данные (2/3) · расходы $0.00");
    // 1200 against 1000 is 20% more, so the line opens with "Tokens" in place of "Savings", and
    // the daily cost, up from 1 to 1.5, gets a plus.
    QTest::newRow("en more tokens and money")
        << QStringLiteral("en") << QByteArray(R"({"updated":1000,"before":{"tokensPerTask":1000,"usdPerDay":1},
            "after":{"tasks":4,"tokensPerTask":1200,"usdPerDay":1.5}})")
        << 1000.0 << QStringLiteral("Tokens +20% · +$0.50/day · spend $0.00");
    // Read 1801 after the update, the data counts as old. Only the services marked low are named:
    // B has no such mark and is left out.
    QTest::newRow("id stale with low services")
        << QStringLiteral("id") << QByteArray(R"({"updated":1000,"spend":{"day":1,"services":[
            {"name":"A","low":true},{"name":"B"},{"name":"C","low":true}]}})")
        << 2801.0 << QStringLiteral("Hemat: mengumpulkan data (0/3) · biaya $1.00 · 💳 A, C · data lama");
    // An update time of 0 means never updated. The age is 0 here as well, yet the line still says
    // the data is old, so the age alone doesn't decide it.
    QTest::newRow("de never updated") << QStringLiteral("de") << QByteArray("{}") << 0.0
                                      << QStringLiteral("Экономия: копим данные (0/3) · расходы $0.00 · данные старые");
}

void TestEconomyWords::line()
{
    QFETCH(QString, language);
    QFETCH(QByteArray, summary);
    QFETCH(double, now);
    QFETCH(QString, line);

    // The same decoding as in the app is used, so a renamed JSON key would fail here too.
    QCOMPARE(decoded(summary).line(language, now), line);
}

void TestEconomyWords::details_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("summary");
    QTest::addColumn<QStringList>("lines");

    // 2000 to 1500 is 25% less, and 1.5M to 1M is 33.3%, shown as 33. A service gets a line if it
    // has a remaining amount or is low: Groq has neither and is missing, while Anthropic is low
    // without an amount and gets a dash.
    QTest::newRow("en") << QStringLiteral("en") << full
                        << QStringList { QStringLiteral("Per task: 2K → 1.5K (\u221225%) · $0.50 → $0.25"),
                               QStringLiteral("Per day: 1.5M → 1M (\u221233%) · $12 → $10.00"),
                               QStringLiteral("Tasks: 10 → 4 · after since 2026-12-01"),
                               QStringLiteral("Paid services: $1.50 today · $7.00 week · $30 month"),
                               QStringLiteral("• OpenRouter: left $12.00"), QStringLiteral("💳 Anthropic: left —"),
                               QStringLiteral("💳 DeepSeek: left 3 credits") };
    // The same numbers as in English, since only the words change with the language. What a
    // service reports as left is passed on as it is, so "3 credits" stays untranslated.
    QTest::newRow("ru") << QStringLiteral("ru") << full
                        << QStringList { QStringLiteral("На задачу: 2K → 1.5K (\u221225%) · $0.50 → $0.25"),
                               QStringLiteral("В день: 1.5M → 1M (\u221233%) · $12 → $10.00"),
                               QStringLiteral("Задач: 10 → 4 · «после» с 2026-12-01"),
                               QStringLiteral("Платные сервисы: $1.50 сегодня · $7.00 неделя · $30 месяц"),
                               QStringLiteral("• OpenRouter: осталось $12.00"),
                               QStringLiteral("💳 Anthropic: осталось —"),
                               QStringLiteral("💳 DeepSeek: осталось 3 credits") };
    QTest::newRow("id") << QStringLiteral("id") << full
                        << QStringList { QStringLiteral("Per tugas: 2K → 1.5K (\u221225%) · $0.50 → $0.25"),
                               QStringLiteral("Per hari: 1.5M → 1M (\u221233%) · $12 → $10.00"),
                               QStringLiteral("Tugas: 10 → 4 · sesudah sejak 2026-12-01"),
                               QStringLiteral("Layanan berbayar: $1.50 hari ini · $7.00 minggu · $30 bulan"),
                               QStringLiteral("• OpenRouter: sisa $12.00"), QStringLiteral("💳 Anthropic: sisa —"),
                               QStringLiteral("💳 DeepSeek: sisa 3 credits") };
    // Neither readiness nor age matters; no before value means no saving; no since, no services.
    QTest::newRow("en empty") << QStringLiteral("en")
                              << QByteArray(R"({"after":{"tasks":1,"tokensPerTask":900,"tokensPerDay":12000}})")
                              << QStringList { QStringLiteral("Per task: 0 → 900 (0%) · $0.00 → $0.00"),
                                     QStringLiteral("Per day: 0 → 12K (0%) · $0.00 → $0.00"),
                                     QStringLiteral("Tasks: 0 → 1"),
                                     QStringLiteral("Paid services: $0.00 today · $0.00 week · $0.00 month") };
    // Equal tokens per task give 0% without a sign. Per day, 1126 against 1000 is 12.6% more,
    // shown as +13%, while the count itself is cut to one decimal, 1.1K.
    QTest::newRow("en more per day") << QStringLiteral("en")
                                     << QByteArray(R"({"before":{"tokensPerTask":1000,"tokensPerDay":1000},
            "after":{"tokensPerTask":1000,"tokensPerDay":1126}})")
                                     << QStringList { QStringLiteral("Per task: 1K → 1K (0%) · $0.00 → $0.00"),
                                            QStringLiteral("Per day: 1K → 1.1K (+13%) · $0.00 → $0.00"),
                                            QStringLiteral("Tasks: 0 → 0"),
                                            QStringLiteral("Paid services: $0.00 today · $0.00 week · $0.00 month") };
}

void TestEconomyWords::details()
{
    QFETCH(QString, language);
    QFETCH(QByteArray, summary);
    QFETCH(QStringList, lines);

    // Whole lists are compared, so a line too many, one missing or a changed order fails as well.
    QCOMPARE(decoded(summary).details(language), lines);
}

void TestEconomyWords::pageURL_data()
{
    QTest::addColumn<bool>("hasSummary");
    QTest::addColumn<QString>("url"); // empty: no url key
    QTest::addColumn<bool>("index"); // an index.html beside the summary
    QTest::addColumn<QString>("expected"); // "index": the index file; empty: none

    // The summary's own address wins even though an index page exists.
    QTest::newRow("web address") << true << QStringLiteral("https://board.example/thrifta") << true
                                 << QStringLiteral("https://board.example/thrifta");
    // Schemes are matched without regard to case. The expected text also passes through QUrl,
    // which writes the scheme in small letters, so both sides agree.
    QTest::newRow("scheme in capitals") << true << QStringLiteral("HTTP://127.0.0.1:4848/") << false
                                        << QStringLiteral("HTTP://127.0.0.1:4848/");
    QTest::newRow("file address") << true << QStringLiteral("file:///srv/board/index.html") << false
                                  << QStringLiteral("file:///srv/board/index.html");
    QTest::newRow("no url, index") << true << QString() << true << QStringLiteral("index");
    QTest::newRow("no url, no index") << true << QString() << false << QString();
    // The index page depends on the path of the summary file alone, so it is found even when there
    // is no summary.
    QTest::newRow("no summary, index") << false << QString() << true << QStringLiteral("index");
    // A path without a scheme is not taken as an address, and the search goes on to the index page
    // as if url were missing.
    QTest::newRow("bare path, index") << true << QStringLiteral("/srv/board/index.html") << true
                                      << QStringLiteral("index");
    QTest::newRow("bare path, no index") << true << QStringLiteral("/srv/board/index.html") << false << QString();
    // QUrl reads the part before the colon as a scheme, so this parses as scheme "localhost" and
    // not as a host with a port.
    QTest::newRow("host and port only") << true << QStringLiteral("localhost:4848") << true << QStringLiteral("index");
    // Having a scheme is not enough for an address to be used; this one is passed over for the
    // index page.
    QTest::newRow("script address") << true << QStringLiteral("javascript:alert(1)") << true << QStringLiteral("index");
    // With nothing to fall back on, an address that isn't accepted gives no page at all.
    QTest::newRow("other scheme, no index") << true << QStringLiteral("ftp://board.example/") << false << QString();
}

void TestEconomyWords::pageURL()
{
    QFETCH(bool, hasSummary);
    QFETCH(QString, url);
    QFETCH(bool, index);
    QFETCH(QString, expected);

    QTemporaryDir folder;
    // This file is never written: only its folder matters to the lookup.
    const QString file = folder.filePath(QStringLiteral("stats/summary.json"));
    const QString indexFile = folder.filePath(QStringLiteral("stats/index.html"));
    if (index)
        QVERIFY(writeFile(indexFile, "<html></html>"));
    // Stays empty for the rows without a summary, which is a different case from a summary without
    // a url.
    std::optional<VLEconomySummary> summary;
    if (hasSummary) {
        summary = VLEconomySummary();
        // An empty table cell leaves the field untouched, so the row tests a missing url and not
        // one set to an empty text.
        if (!url.isEmpty())
            summary->url = url;
    }

    const std::optional<QUrl> page = VLEconomy::pageURL(summary, file);
    // An empty cell asks for no page at all. For an address, the last branch turns a missing page
    // into an empty text, so it fails the comparison and does not read an empty optional.
    if (expected.isEmpty())
        QCOMPARE(page, std::nullopt);
    else if (expected == QLatin1String("index"))
        QCOMPARE(page, std::optional(QUrl::fromLocalFile(indexFile)));
    else
        QCOMPARE(page.value_or(QUrl()).toString(), QUrl(expected).toString());
}

// Only texts and addresses are handled, so no GUI application and no display are needed.
QTEST_GUILESS_MAIN(TestEconomyWords)
#include "tst_economywords.moc"
