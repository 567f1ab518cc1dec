/*
 * Pins the conversions between free text, stored words and the three visibility values, without a
 * GUI. Visibility::parse is the lenient way in: it trims, ignores case and falls back to contacts
 * for text it does not recognise. Visibility::fromRawValue is the strict one and accepts only the
 * exact stored words. The titles and hints follow the language set through L, while the stored
 * words do not.
 */
#include "Parcelo/main/engine/Lang.h"
#include "Parcelo/main/engine/Visibility.h"

#include <QTest>

// QTest looks up a column's type in the meta-type system, and the tables below have Visibility
// columns.
Q_DECLARE_METATYPE(Visibility)

class TestVisibility : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every test function and data row, even when a comparison returned early, so the
    // language forced in texts() cannot leak into another test.
    void cleanup() { L::setForTesting(std::nullopt); }
    void parse_data();
    void parse();
    void rawValues_data();
    void rawValues();
    void order();
    void texts();
};

void TestVisibility::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Visibility>("expected");
    QTest::newRow("Everyone + line break") << QStringLiteral("Everyone\n") << Visibility(Visibility::everyone);
    QTest::newRow("everyone prefix, any case")
        << QStringLiteral("EVERYONE (10 min)") << Visibility(Visibility::everyone);
    QTest::newRow("Off with spaces") << QStringLiteral("  Off \n") << Visibility(Visibility::off);
    // "Off" has to be the whole trimmed text, while "everyone" is matched as a prefix. A prefix
    // match for both would turn "Offline" into off.
    QTest::newRow("Offline is not off") << QStringLiteral("Offline") << Visibility(Visibility::contacts);
    QTest::newRow("Contacts Only") << QStringLiteral("Contacts Only\n") << Visibility(Visibility::contacts);
    QTest::newRow("lower-case stored word") << QStringLiteral("everyone") << Visibility(Visibility::everyone);
    QTest::newRow("empty") << QString() << Visibility(Visibility::contacts);
    QTest::newRow("error message") << QStringLiteral(
        "The domain/default pair of (com.apple.sharingd, DiscoverableMode) does not exist\n")
                                   << Visibility(Visibility::contacts);
    // The match starts at the beginning of the text, so a later "Everyone" does not count and the
    // fallback applies.
    QTest::newRow("leading text before everyone")
        << QStringLiteral("mode: Everyone") << Visibility(Visibility::contacts);
}

void TestVisibility::parse()
{
    QFETCH(QString, text);
    QFETCH(Visibility, expected);
    QCOMPARE(Visibility::parse(text), expected);
}

void TestVisibility::rawValues_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<Visibility>("value");
    QTest::newRow("Off") << QStringLiteral("Off") << true << Visibility(Visibility::off);
    QTest::newRow("Contacts Only") << QStringLiteral("Contacts Only") << true << Visibility(Visibility::contacts);
    QTest::newRow("Everyone") << QStringLiteral("Everyone") << true << Visibility(Visibility::everyone);
    // The same word passes parse() above; here case and spaces count.
    QTest::newRow("lower case") << QStringLiteral("everyone") << false << Visibility();
    QTest::newRow("trailing space") << QStringLiteral("Off ") << false << Visibility();
    QTest::newRow("empty") << QString() << false << Visibility();
}

void TestVisibility::rawValues()
{
    QFETCH(QString, word);
    QFETCH(bool, valid);
    QFETCH(Visibility, value);
    // An invalid row has to give an empty optional, not the contacts fallback of parse(). Its
    // value column is a filler that is not compared.
    const std::optional<Visibility> parsed = Visibility::fromRawValue(word);
    QCOMPARE(parsed.has_value(), valid);
    if (valid) {
        QCOMPARE(*parsed, value);
        // The way back gives the same word, so a stored value survives being read and written
        // again.
        QCOMPARE(value.rawValue(), word);
    }
}

void TestVisibility::order()
{
    // The order runs from least to most visible; code that goes through allCases by position
    // depends on it.
    QCOMPARE(Visibility::allCases.size(), size_t(3));
    QCOMPARE(Visibility::allCases[0], Visibility::off);
    QCOMPARE(Visibility::allCases[1], Visibility::contacts);
    QCOMPARE(Visibility::allCases[2], Visibility::everyone);
}

void TestVisibility::texts()
{
    // False selects the English texts, true the Russian ones.
    L::setForTesting(false);
    QCOMPARE(Visibility(Visibility::contacts).title(), QStringLiteral("Contacts Only"));
    QCOMPARE(Visibility(Visibility::everyone).hint(),
        QStringLiteral("Visible to everyone nearby. macOS switches back to Contacts Only after 10 minutes — an "
                       "Apple safety feature."));
    L::setForTesting(true);
    QCOMPARE(Visibility(Visibility::everyone).title(), QStringLiteral("Для всех"));
    QCOMPARE(Visibility(Visibility::contacts).hint(),
        QStringLiteral("Виден только тем, кто у вас в контактах. Если «не видит» — чаще всего дело в этом."));
    // The stored words never change with the language.
    QCOMPARE(Visibility(Visibility::contacts).rawValue(), QStringLiteral("Contacts Only"));
}

QTEST_GUILESS_MAIN(TestVisibility)
#include "tst_visibility.moc"
