/*
 * Checks two-language names: transliteration, filling in missing English, choosing which language
 * to show, JSON, equality and the application's own name. Slots ending in _data build a table, and
 * Qt Test runs the slot they are named after once per row, fetching the columns by name. The
 * language flags, interface language, preferred languages and main bundle outlive a single test,
 * so cleanup puts them back. A flag keeps the value of its first read, so tests set the preferred
 * languages before reading it.
 */
#include "Velmora/core/Names.h"
#include "Velmora/core/Strings.h"
#include "platform/Bundle.h"
#include "platform/PreferredLanguages.h"

#include <QJsonDocument>
#include <QSet>
#include <QTest>

class TestNames : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();

    void latin_data();
    void latin();
    void make_data();
    void make();
    void initFillsEnglish();
    void russianFlag_data();
    void russianFlag();
    void russianFlagIgnoresInterfaceLanguage();
    void textGroupFlagsAreSeparate();
    void both_data();
    void both();
    void json();
    void equalityAndHash();
    void app_data();
    void app();
};

// Qt Test runs this after every test and every data row, even a failed one.
void TestNames::cleanup()
{
    // This must be nullopt and not an empty list, because an empty list is itself a setting and
    // makes the flag Russian.
    PreferredLanguages::setForTesting(std::nullopt);
    VLName::resetRussianForTesting();
    VL::resetForTesting();
    Bundle::setMain({});
}

void TestNames::latin_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("latin");

    QTest::newRow("word") << "Жук"
                          << "Zhuk";
    // Only the first letter of a multi-letter replacement takes the capital, so Ж gives Zh even in
    // a word written all in capitals.
    QTest::newRow("capitals") << "ЖУК"
                              << "ZhUK";
    QTest::newRow("shch") << "Щука"
                          << "Shchuka";
    // Both signs map to nothing, but the space before Ь stays, so the expected text ends in a
    // space.
    QTest::newRow("signs vanish") << "Подъезд Ь"
                                  << "Podezd ";
    QTest::newRow("yo and e") << "Ёлка Эхо"
                              << "Elka Ekho";
    QTest::newRow("mixed") << "Вельмора 2.0 — App!"
                           << "Velmora 2.0 — App!";
    // The accented Greek letter must survive, so marks may not be stripped from text outside
    // Cyrillic.
    QTest::newRow("other scripts stay") << "Ελλάδα 日本"
                                        << "Ελλάδα 日本";
    // The two bytes are the combining breve U+0306. The letter and its mark must be read together
    // as one, or a stray breve would be left in the result.
    QTest::newRow("decomposed short i") << QString::fromUtf8("и\xCC\x86") << "y";
    QTest::newRow("empty") << ""
                           << "";
}

void TestNames::latin()
{
    QFETCH(QString, text);
    QFETCH(QString, latin);
    QCOMPARE(VLName::latin(text), latin);
}

void TestNames::make_data()
{
    QTest::addColumn<QString>("ru");
    // The rows must stream exactly this type, because Qt Test checks each value against its
    // column's type.
    QTest::addColumn<std::optional<QString>>("en");
    QTest::addColumn<QString>("english");

    QTest::newRow("given") << "Почта" << std::optional<QString>(QStringLiteral("Mail")) << "Mail";
    QTest::newRow("absent") << "Почта" << std::optional<QString>() << "Pochta";
    QTest::newRow("empty") << "Почта" << std::optional<QString>(QString()) << "Pochta";
    // Both letters transliterate to nothing, so make falls back to the Russian text instead of
    // leaving the English name empty.
    QTest::newRow("only signs") << "ъь" << std::optional<QString>() << "ъь";
    QTest::newRow("latin ru") << "Parcelo" << std::optional<QString>() << "Parcelo";
}

void TestNames::make()
{
    QFETCH(QString, ru);
    QFETCH(std::optional<QString>, en);
    QFETCH(QString, english);
    const VLName name = VLName::make(ru, en);
    QCOMPARE(name.ru, ru);
    QCOMPARE(name.en, english);
}

// Unlike make, the constructor does not transliterate: an empty English name becomes a plain copy
// of the Russian one, "Почта" and not "Pochta".
void TestNames::initFillsEnglish()
{
    const VLName name(QStringLiteral("Почта"), QString());
    QCOMPARE(name.en, QStringLiteral("Почта"));
    QCOMPARE(VLName(QStringLiteral("Почта"), QStringLiteral("Mail")).en, QStringLiteral("Mail"));
}

// Only the first preferred language decides: en-GB followed by ru-RU is not Russian. An empty list
// counts as Russian.
void TestNames::russianFlag_data()
{
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<bool>("russian");

    QTest::newRow("ru") << QStringList { "ru-RU" } << true;
    QTest::newRow("en") << QStringList { "en-GB", "ru-RU" } << false;
    QTest::newRow("uk") << QStringList { "uk-UA" } << false;
    QTest::newRow("empty") << QStringList {} << true;
}

void TestNames::russianFlag()
{
    QFETCH(QStringList, preferred);
    QFETCH(bool, russian);
    PreferredLanguages::setForTesting(preferred);
    VLName::resetRussianForTesting();
    QCOMPARE(VLName::russian(), russian);
    // Switches the list to the opposite language to show that the first read fixed the flag: in
    // the "ru" row the list becomes "en" and the flag stays true.
    PreferredLanguages::setForTesting(QStringList { russian ? "en" : "ru" });
    QCOMPARE(VLName::russian(), russian);
}

void TestNames::russianFlagIgnoresInterfaceLanguage()
{
    PreferredLanguages::setForTesting(QStringList { "ru-RU" });
    VLName::resetRussianForTesting();
    // Interface language and name language are independent both ways: this call must not turn the
    // flag off, and setRussian below must not change the interface language.
    VL::setLanguage(QStringLiteral("en"));
    QVERIFY(VLName::russian());
    VLName::setRussian(false);
    QCOMPARE(VL::language(), QStringLiteral("en"));
    QVERIFY(!VLName::russian());
}

void TestNames::textGroupFlagsAreSeparate()
{
    // In each entry the Russian text comes first and the English one second.
    const VLTextTable table { { QStringLiteral("yes"), { "да", "yes" } } };
    VLRussianFlag first;
    VLRussianFlag second;
    PreferredLanguages::setForTesting(QStringList { "ru-RU" });
    // This first read takes the value from the preferred list and fixes it for this object only.
    QVERIFY(first.get());
    second.set(false);
    QVERIFY(first.get());
    QCOMPARE(first.text(table, QStringLiteral("yes")), QStringLiteral("да"));
    QCOMPARE(second.text(table, QStringLiteral("yes")), QStringLiteral("yes"));
    // A key that is not in the table comes back unchanged.
    QCOMPARE(second.text(table, QStringLiteral("unknown")), QStringLiteral("unknown"));
    // Fixed on first use until reset; VLName's own flag is a third one.
    PreferredLanguages::setForTesting(QStringList { "en-US" });
    QVERIFY(first.get());
    // After the reset the next read looks at the list again, which now starts with en-US.
    first.reset();
    QVERIFY(!first.get());
    VLName::setRussian(true);
    QVERIFY(!first.get());
    QVERIFY(!second.get());
}

void TestNames::both_data()
{
    QTest::addColumn<bool>("russian");
    QTest::addColumn<QString>("ru");
    QTest::addColumn<QString>("en");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("both");

    // When both texts are the same, both() gives one of them alone, without the separator.
    QTest::newRow("equal") << true << "Parcelo"
                           << "Parcelo"
                           << "Parcelo"
                           << "Parcelo"
                           << "Parcelo";
    QTest::newRow("russian") << true << "Почта"
                             << "Mail"
                             << "Почта"
                             << "Mail"
                             << "Почта · Mail";
    QTest::newRow("english") << false << "Почта"
                             << "Mail"
                             << "Mail"
                             << "Почта"
                             << "Mail · Почта";
}

void TestNames::both()
{
    QFETCH(bool, russian);
    QFETCH(QString, ru);
    QFETCH(QString, en);
    QFETCH(QString, current);
    QFETCH(QString, other);
    QFETCH(QString, both);
    // The flag is set explicitly, so the machine's preferred languages play no part in which text
    // comes first.
    VLName::setRussian(russian);
    const VLName name(ru, en);
    QCOMPARE(name.current(), current);
    QCOMPARE(name.other(), other);
    QCOMPARE(name.both(), both);
}

void TestNames::json()
{
    const VLName name(QStringLiteral("Почта"), QStringLiteral("Mail"));
    // QJsonObject returns its keys sorted, so "en" comes first whatever the order of insertion.
    // The exact list also rules out extra keys.
    QCOMPARE(name.toJson().keys(), (QStringList { "en", "ru" }));
    QCOMPARE(VLName::fromJson(name.toJson()), std::optional<VLName>(name));

    const auto decoded = VLName::fromJson(QJsonDocument::fromJson(R"({"ru":"Почта","en":""})").object());
    QVERIFY(decoded);
    QCOMPARE(decoded->en, QString()); // decoding does not fill an empty English name

    // A missing English key is an error, while an empty one above is accepted. A number is
    // rejected too, not turned into text.
    QVERIFY(!VLName::fromJson(QJsonDocument::fromJson(R"({"ru":"Почта"})").object()));
    QVERIFY(!VLName::fromJson(QJsonDocument::fromJson(R"({"ru":"Почта","en":3})").object()));
}

void TestNames::equalityAndHash()
{
    const VLName a(QStringLiteral("Почта"), QStringLiteral("Mail"));
    const VLName b(QStringLiteral("Почта"), QStringLiteral("Mail"));
    const VLName swapped(QStringLiteral("Mail"), QStringLiteral("Почта"));
    QCOMPARE(a, b);
    QVERIFY(!(a == swapped));
    // QSet relies on equal names having equal hashes. Different names may collide, so the hash of
    // the swapped one is not compared.
    QCOMPARE(qHash(a), qHash(b));
    QCOMPARE(QSet<VLName>({ a, b, swapped }).size(), 2);
}

// The rows walk down the order of sources: localised display name, plain display name, bundle
// name, then process name.
void TestNames::app_data()
{
    QTest::addColumn<QVariantMap>("localized");
    QTest::addColumn<QVariantMap>("info");
    QTest::addColumn<QString>("name");

    const QString display = QStringLiteral("CFBundleDisplayName");
    const QString plain = QStringLiteral("CFBundleName");
    QTest::newRow("localised display name")
        << QVariantMap { { display, "Тосслайн" } } << QVariantMap { { display, "Tossline" }, { plain, "Parcelo" } }
        << "Тосслайн";
    QTest::newRow("display name") << QVariantMap {} << QVariantMap { { display, "Tossline" }, { plain, "Parcelo" } }
                                  << "Tossline";
    QTest::newRow("bundle name") << QVariantMap {} << QVariantMap { { plain, "Parcelo" } } << "Parcelo";
    // A QVariant holding 5 could convert to the text "5", so the type has to be checked before the
    // value is used.
    QTest::newRow("non-text skipped") << QVariantMap { { display, 5 } } << QVariantMap { { plain, "Parcelo" } }
                                      << "Parcelo";
    // With both maps empty the expected text is the name of the test program itself, so renaming
    // that program means changing this row.
    QTest::newRow("process name") << QVariantMap {} << QVariantMap {} << "core_tst_names";
}

void TestNames::app()
{
    QFETCH(QVariantMap, localized);
    QFETCH(QVariantMap, info);
    QFETCH(QString, name);
    Bundle bundle;
    bundle.info = info;
    bundle.localizedInfo = localized;
    Bundle::setMain(bundle);
    QCOMPARE(VLName::app(), name);
}

QTEST_GUILESS_MAIN(TestNames)
#include "tst_names.moc"
