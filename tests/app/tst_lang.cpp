/*
 * Checks the choice between Russian and English, first as a rule over lists of preferred
 * languages, then through a visible text. The table calls L::ruFor() directly and leaves the
 * forced flag alone; the second test forces the flag both ways and releases it at the end.
 */
#include "Parcelo/main/engine/Lang.h"
#include "Parcelo/main/engine/Visibility.h"

#include <QTest>

// The app's language flag: Russian only when the first preferred language starts with "ru".
class TestLang : public QObject
{
    Q_OBJECT
private slots:
    void rule_data();
    void rule();
    void textsFollowTheFlag();
};

void TestLang::rule_data()
{
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<bool>("russian");
    QTest::newRow("ru") << QStringList { QStringLiteral("ru") } << true;
    QTest::newRow("ru-RU") << QStringList { QStringLiteral("ru-RU"), QStringLiteral("en-US") } << true;
    QTest::newRow("ru-UA") << QStringList { QStringLiteral("ru-UA") } << true;
    // Russian in second place does not count; the row "ru-RU" above holds the same two languages
    // in the opposite order and gives true.
    QTest::newRow("en-US") << QStringList { QStringLiteral("en-US"), QStringLiteral("ru-RU") } << false;
    QTest::newRow("de") << QStringList { QStringLiteral("de-DE") } << false;
    QTest::newRow("empty list is English") << QStringList {} << false;
    QTest::newRow("ru later in the tag") << QStringList { QStringLiteral("en-RU") } << false;
    QTest::newRow("case-sensitive") << QStringList { QStringLiteral("RU") } << false;
}

void TestLang::rule()
{
    QFETCH(QStringList, languages);
    QFETCH(bool, russian);
    QCOMPARE(L::ruFor(languages), russian);
}

void TestLang::textsFollowTheFlag()
{
    L::setForTesting(true);
    // A new Visibility is made after each switch, so the title has to follow the flag as it stands
    // now.
    QCOMPARE(Visibility(Visibility::off).title(), QStringLiteral("Выкл"));
    L::setForTesting(false);
    QCOMPARE(Visibility(Visibility::off).title(), QStringLiteral("Off"));
    L::setForTesting(std::nullopt);
}

QTEST_GUILESS_MAIN(TestLang)
#include "tst_lang.moc"
