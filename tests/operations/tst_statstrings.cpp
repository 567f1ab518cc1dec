/*
 * Checks the stats texts, the choice of their language and the number format. The language is
 * state that outlives a call: it is worked out from the preferred languages on first use or set
 * directly, and then steers both t() and num(). It would leak from one test into the next, so
 * init() and cleanup() reset it. The tests then pick a language and compare texts, titles and
 * numbers, or read the table directly.
 */
#include "Velmora/core/Strings.h"
#include "Velmora/operations/StatItem.h"
#include "Velmora/operations/StatStrings.h"
#include "platform/PreferredLanguages.h"

#include <QRegularExpression>
#include <QTest>

// QTest runs the private slots as tests, apart from reserved names: init() and cleanup() run
// around each test and each data row, and a slot ending in _data supplies the rows of the slot it
// is named after.
class TestStatStrings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void languageOnFirstUse_data();
    void languageOnFirstUse();
    void languageIsItsOwn();
    void tableHoldsBothLanguagesAlike();
    void textsKeepTheirCodePoints();
    void lookup_data();
    void lookup();
    void itemTitles();
    void number_data();
    void number();
    void numberHasOnlyOrdinarySpaces();
};

void TestStatStrings::init()
{
    // Forgets the language so that the next call works it out again. Otherwise a row of
    // languageOnFirstUse() would see the answer of the row before.
    VLStatStrings::resetLanguageForTesting();
}

void TestStatStrings::cleanup()
{
    // The override is cleared along with the remembered language, so nothing derived from a test's
    // list survives. The language set with VL::setLanguage() stays; tests that depend on it set it
    // first.
    PreferredLanguages::setForTesting(std::nullopt);
    VLStatStrings::resetLanguageForTesting();
}

void TestStatStrings::languageOnFirstUse_data()
{
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QString>("language");

    QTest::newRow("Russian first") << QStringList { "ru-RU", "en-US" } << "ru";
    QTest::newRow("bare ru") << QStringList { "ru" } << "ru";
    QTest::newRow("English first") << QStringList { "en-GB", "ru-RU" } << "en";
    QTest::newRow("German") << QStringList { "de-DE" } << "en";
    // First use gives English here, although setLanguage() with id leads to Russian texts, as
    // lookup_data() shows.
    QTest::newRow("Indonesian") << QStringList { "id" } << "en";
    QTest::newRow("none at all") << QStringList {} << "ru";
}

void TestStatStrings::languageOnFirstUse()
{
    QFETCH(QStringList, preferred);
    QFETCH(QString, language);
    PreferredLanguages::setForTesting(preferred);
    QCOMPARE(VLStatStrings::language(), language);
    // Worked out once: a later change of the preferred languages does not move it.
    PreferredLanguages::setForTesting(QStringList { QStringLiteral("xx") });
    // By the rule of the German row, xx would give English, so the rows that expect ru are the
    // ones that catch a second evaluation.
    QCOMPARE(VLStatStrings::language(), language);
}

void TestStatStrings::languageIsItsOwn()
{
    // The two languages are set to opposite values, so a mix-up shows in the text, in the decimal
    // comma or in the suite's own language.
    VL::setLanguage(QStringLiteral("en"));
    VLStatStrings::setLanguage(QStringLiteral("ru"));
    QCOMPARE(VLStatStrings::t(QStringLiteral("stats.title")), QStringLiteral("Состояние Мака"));
    QCOMPARE(VLStatStrings::num(2.5, 1), QStringLiteral("2,5"));
    QCOMPARE(VL::language(), QStringLiteral("en"));
    VLStatStrings::setLanguage(QStringLiteral("en"));
    QCOMPARE(VLStatStrings::t(QStringLiteral("stats.title")), QStringLiteral("Mac status"));
}

void TestStatStrings::tableHoldsBothLanguagesAlike()
{
    const VLStatStrings::Table &table = VLStatStrings::table();
    QCOMPARE(table.size(), 2);
    const auto ru = table.value(QStringLiteral("ru"));
    const auto en = table.value(QStringLiteral("en"));
    // A new text has to go into both languages, and both counts rise with it.
    QCOMPARE(ru.size(), 42);
    QCOMPARE(en.size(), 42);
    QStringList ruKeys = ru.keys();
    QStringList enKeys = en.keys();
    ruKeys.sort();
    enKeys.sort();
    QCOMPARE(ruKeys, enKeys);
    for (auto it = ru.cbegin(); it != ru.cend(); ++it) {
        QVERIFY2(it.key().startsWith(QLatin1String("stats.")), qPrintable(it.key()));
        QVERIFY2(!it.value().isEmpty() && !en.value(it.key()).isEmpty(), qPrintable(it.key()));
    }
}

void TestStatStrings::textsKeepTheirCodePoints()
{
    const VLStatStrings::Table &table = VLStatStrings::table();
    const QString net = table[QStringLiteral("ru")][QStringLiteral("stats.net.line")];
    // The escape is a non-breaking hyphen, which looks like a plain one in an editor; a silent
    // swap of the two fails here.
    QCOMPARE(net, QStringLiteral("Приём и отдача сейчас (Wi\u2011Fi, Ethernet, модем)."));
    QCOMPARE(table[QStringLiteral("en")][QStringLiteral("stats.swap.ok")],
        QStringLiteral("Swap %@ GB \u2014 fine, memory is enough."));
    QCOMPARE(table[QStringLiteral("ru")][QStringLiteral("stats.launch")], QStringLiteral("Запустить «Гауген»"));
    QCOMPARE(table[QStringLiteral("ru")][QStringLiteral("stats.fan.quiet")],
        QStringLiteral("Вентилятор тихий: %d об/мин (%p% от максимума)."));
    QCOMPARE(table[QStringLiteral("en")][QStringLiteral("stats.studio.line")],
        QStringLiteral("Emulators %e, simulators %s, builds %b, Claude %c."));
    // Every dash in the texts is an em dash; no hyphen-minus stands between spaces.
    for (const auto &language : table) {
        for (const QString &text : language)
            QVERIFY2(!text.contains(QLatin1String(" - ")), qPrintable(text));
    }
}

void TestStatStrings::lookup_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");

    QTest::newRow("ru") << "ru"
                        << "stats.notinstalled"
                        << "Гауген не установлен";
    QTest::newRow("en") << "en"
                        << "stats.notinstalled"
                        << "Gaugen is not installed";
    QTest::newRow("en short") << "en"
                              << "stats.notrunning.short"
                              << "Gaugen off";
    // A language without texts of its own falls back to Russian, and so does the empty one below.
    QTest::newRow("id takes Russian") << "id"
                                      << "stats.nodata"
                                      << "нет данных";
    QTest::newRow("empty language takes Russian") << ""
                                                  << "stats.ok"
                                                  << "всё в порядке";
    // The prefix is right but there is no such text. The key comes back as itself, so a gap is
    // visible instead of blank.
    QTest::newRow("unknown key, ru") << "ru"
                                     << "stats.disk"
                                     << "stats.disk";
    QTest::newRow("unknown key, en") << "en"
                                     << "no.such.key"
                                     << "no.such.key";
    QTest::newRow("suite key is not ours") << "en"
                                           << "common.quit"
                                           << "common.quit";
}

void TestStatStrings::lookup()
{
    QFETCH(QString, language);
    QFETCH(QString, key);
    QFETCH(QString, text);
    VLStatStrings::setLanguage(language);
    QCOMPARE(VLStatStrings::t(key), text);
}

void TestStatStrings::itemTitles()
{
    VLStatStrings::setLanguage(QStringLiteral("ru"));
    QCOMPARE(VLStatItems::title(VLStatItem::swap), QStringLiteral("Подкачка"));
    QCOMPARE(VLStatItems::title(VLStatItem::gpu), QStringLiteral("Видеокарта"));
    VLStatStrings::setLanguage(QStringLiteral("en"));
    QStringList titles;
    for (VLStatItem item : VLStatItems::allCases())
        titles << VLStatItems::title(item);
    // Fixes the order of allCases() as well as the names, so a new or moved item changes this
    // list.
    QCOMPARE(
        titles, (QStringList { "CPU", "Temperature", "Fan", "Memory", "Swap", "Network", "Battery", "GPU", "Studio" }));
}

void TestStatStrings::number_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("pattern"); // the whole text

    QTest::newRow("3.0, one digit, ru") << "ru" << 3.0 << 1 << "3";
    QTest::newRow("3.0, one digit, en") << "en" << 3.0 << 1 << "3";
    // 3.25 is exact in binary and lies halfway between 3.2 and 3.3, so the last digit depends on
    // the rounding rule; the pattern accepts both.
    QTest::newRow("3.25, one digit, ru") << "ru" << 3.25 << 1 << "3,[23]";
    QTest::newRow("3.25, one digit, en") << "en" << 3.25 << 1 << "3\\.[23]";
    QTest::newRow("no digits") << "en" << 41.6 << 0 << "42";
    // The digits are an upper limit: 2.5 with three digits is not padded to 2.500.
    QTest::newRow("trailing zero dropped") << "en" << 2.5 << 3 << "2\\.5";
    QTest::newRow("grouped, ru") << "ru" << 1234567.0 << 0 << "1 234 567";
    QTest::newRow("grouped, en") << "en" << 1234567.0 << 0 << "1,234,567";
    // Numbers fall back differently from texts: id gets Russian words, but a decimal point and
    // commas between the groups.
    QTest::newRow("id writes the American way") << "id" << 1234567.5 << 1 << "1,234,567\\.5";
    QTest::newRow("negative") << "en" << -7.5 << 1 << "-7\\.5";
}

void TestStatStrings::number()
{
    QFETCH(QString, language);
    QFETCH(double, value);
    QFETCH(int, digits);
    QFETCH(QString, pattern);
    // The interface language of the suite must not matter.
    VL::setLanguage(language == QLatin1String("ru") ? QStringLiteral("en") : QStringLiteral("ru"));
    VLStatStrings::setLanguage(language);
    const QString text = VLStatStrings::num(value, digits);
    // Anchored at both ends, because a bare 3 would otherwise also match 3.0 or 13.
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch(), qPrintable(text));
}

void TestStatStrings::numberHasOnlyOrdinarySpaces()
{
    VLStatStrings::setLanguage(QStringLiteral("ru"));
    const QString text = VLStatStrings::num(98765432.5, 1);
    // U+00A0 and U+202F are the no-break spaces that locale data may put between groups; the text
    // must use the plain space instead.
    QVERIFY(!text.contains(QChar(0x00A0)));
    QVERIFY(!text.contains(QChar(0x202F)));
    QVERIFY(text.startsWith(QLatin1String("98 765 432")));
}

QTEST_GUILESS_MAIN(TestStatStrings)
#include "tst_statstrings.moc"
