/*
 * Checks the permission texts in Russian, English and Indonesian, first as a whole table and then
 * through the lookups built on it. The table tests compare keys and placeholders across the
 * languages, while the lookup tests set a language and read single texts back. The language is
 * process-wide state, held both for the suite and for these texts, so init() and cleanup() reset
 * both around each test.
 */
#include "Velmora/access/AccessTexts.h"
#include "Velmora/core/Strings.h"
#include "platform/PreferredLanguages.h"

#include <QRegularExpression>
#include <QTest>

class TestAccessTexts : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void everyLanguageHoldsTheSameKeys();
    void onlyTwoTextsHavePlaceholders();
    void lookup_data();
    void lookup();
    void composedLookups_data();
    void composedLookups();
    void suiteLanguageSwitchesTheTexts();
};

void TestAccessTexts::init()
{
    // Russian is the starting language, and suiteLanguageSwitchesTheTexts depends on it: it
    // expects a Russian text before it has set any language itself.
    PreferredLanguages::setForTesting(QStringList { QStringLiteral("ru-RU") });
    VL::resetForTesting();
    VLAccess::resetLanguageForTesting();
}

void TestAccessTexts::cleanup()
{
    PreferredLanguages::setForTesting(std::nullopt);
    VL::resetForTesting();
    VLAccess::resetLanguageForTesting();
}

void TestAccessTexts::everyLanguageHoldsTheSameKeys()
{
    const VLAccess::TextTable &table = VLAccess::table();
    QCOMPARE(table.keys().size(), 3);
    const QStringList keys = VLAccess::textKeys();
    QCOMPARE(keys.size(), 56);
    // A set drops duplicates, so the same size again means that no key is listed twice.
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), 56);
    for (const QString &language : { QStringLiteral("ru"), QStringLiteral("en"), QStringLiteral("id") }) {
        QVERIFY2(table.contains(language), qPrintable(language));
        const auto &texts = table.value(language);
        // Exactly 56 texts, together with a non-empty text for each of the 56 distinct keys, means
        // that a language can neither lack a key nor hold an extra one.
        QCOMPARE(texts.size(), 56);
        for (const QString &key : keys)
            QVERIFY2(!texts.value(key).isEmpty(), qPrintable(language + QLatin1Char(' ') + key));
    }
    // Every kind and state has its name, word and reason.
    for (VLAccessKind kind : VLAccess::allKinds()) {
        // Keys are put together from a prefix and the raw value, so a new kind or state needs its
        // texts in the table under exactly that name.
        QVERIFY(keys.contains(QStringLiteral("access.k.") + VLAccess::rawValue(kind)));
        QVERIFY(keys.contains(QStringLiteral("access.why.") + VLAccess::rawValue(kind)));
    }
    for (VLAccessState state :
        { VLAccessState::granted, VLAccessState::denied, VLAccessState::notDetermined, VLAccessState::unknown })
        QVERIFY(keys.contains(QStringLiteral("access.s.") + VLAccess::rawValue(state)));
}

void TestAccessTexts::onlyTwoTextsHavePlaceholders()
{
    // A percent sign counts only when a letter, a digit or @ follows it directly; one followed by
    // a space or ending the text does not.
    const QRegularExpression placeholder(QStringLiteral("%[0-9a-zA-Z@]"));
    for (auto language = VLAccess::table().cbegin(); language != VLAccess::table().cend(); ++language) {
        for (auto text = language->cbegin(); text != language->cend(); ++text) {
            const QString key = text.key();
            // Counting every match, not just looking for the expected one, also catches a second
            // placeholder in the two texts that may have one.
            const int count = int(text.value().count(placeholder));
            if (key == QLatin1String("access.pending"))
                QVERIFY2(text.value().contains(QLatin1String("%d")) && count == 1, qPrintable(language.key()));
            else if (key == QLatin1String("first.intro"))
                QVERIFY2(text.value().contains(QLatin1String("%@")) && count == 1, qPrintable(language.key()));
            else
                QVERIFY2(count == 0, qPrintable(language.key() + QLatin1Char(' ') + key));
        }
    }
}

// Besides one plain hit per language, the rows fix the fallbacks: a language without a table, or
// an empty code, reads English, and a key found nowhere comes back as itself.
void TestAccessTexts::lookup_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("ru") << "ru"
                        << "access.title"
                        << "Доступы среды";
    QTest::newRow("en") << "en"
                        << "first.all"
                        << "All set — ready to work";
    QTest::newRow("id") << "id"
                        << "access.recheck"
                        << "Periksa lagi";
    QTest::newRow("German reads English") << "de"
                                          << "access.title"
                                          << "Environment permissions";
    QTest::newRow("empty code reads English") << ""
                                              << "access.done"
                                              << "Done";
    QTest::newRow("unknown key is itself") << "ru"
                                           << "access.nothing"
                                           << "access.nothing";
    QTest::newRow("unknown key in German") << "de"
                                           << "first.none"
                                           << "first.none";
    // The lookup hands the placeholder back untouched, so putting the number in is left to the
    // caller.
    QTest::newRow("placeholder kept") << "en"
                                      << "access.pending"
                                      << "Left to enable: %d";
}

void TestAccessTexts::lookup()
{
    QFETCH(QString, language);
    QFETCH(QString, key);
    QFETCH(QString, text);
    VLAccess::setLanguage(language);
    QCOMPARE(VLAccess::t(key), text);
}

// The three columns belong to fixed values chosen in the test: the title of automation, the word
// for notDetermined and the reason for the screen.
void TestAccessTexts::composedLookups_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("why");
    QTest::newRow("ru") << "ru"
                        << "Автоматизация"
                        << "не дано"
                        << "снимки экранов для отчётов";
    QTest::newRow("en") << "en"
                        << "Automation"
                        << "not granted"
                        << "screenshots for reports";
    QTest::newRow("id") << "id"
                        << "Otomatisasi"
                        << "belum diberikan"
                        << "tangkapan layar untuk laporan";
}

void TestAccessTexts::composedLookups()
{
    QFETCH(QString, language);
    VLAccess::setLanguage(language);
    // QTEST compares with the named data column directly, so only the language has to be fetched.
    QTEST(VLAccess::title(VLAccessKind::automation), "title");
    QTEST(VLAccess::stateText(VLAccessState::notDetermined), "state");
    QTEST(VLAccess::why(VLAccessKind::screen), "why");
}

// VLAccess::setLanguage is not called here, so the texts have to follow the suite's language, and
// to do so on each switch, not only at the first lookup.
void TestAccessTexts::suiteLanguageSwitchesTheTexts()
{
    QCOMPARE(VLAccess::t(QStringLiteral("access.done")), QStringLiteral("Готово"));
    VL::setLanguage(QStringLiteral("en"));
    QCOMPARE(VLAccess::t(QStringLiteral("access.done")), QStringLiteral("Done"));
    VL::setLanguage(QStringLiteral("ru"));
    QCOMPARE(VLAccess::title(VLAccessKind::fullDisk), QStringLiteral("Полный доступ к диску"));
}

// Texts are only looked up and compared, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestAccessTexts)
#include "tst_accesstexts.moc"
