#include "Velmora/core/AccessLanguage.h"
#include "Velmora/core/Strings.h"
#include "platform/PreferredLanguages.h"

#include <QTest>
#include <QTimeZone>

class TestStrings : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void tablesHoldEveryKey();
    void lookup_data();
    void lookup();
    void firstLanguage_data();
    void firstLanguage();
    void settingLanguageSetsPermissionLanguage();
    void addCreatesNewLanguage();
    void addReplacesOnlyNamedKeys();
    void setTableReplacesEverything();
    void number_data();
    void number();
    void numberHasOnlyOrdinarySpaces();
    void date_data();
    void date();
};

void TestStrings::init()
{
    PreferredLanguages::setForTesting(QStringList { QStringLiteral("ru-RU") });
    VL::resetForTesting();
    VLAccess::resetLanguageForTesting();
}

void TestStrings::cleanup()
{
    PreferredLanguages::setForTesting(std::nullopt);
    VL::resetForTesting();
    VLAccess::resetLanguageForTesting();
}

void TestStrings::tablesHoldEveryKey()
{
    const VL::Table table = VL::table();
    QCOMPARE(table.size(), 3);
    const auto ru = table.value(QStringLiteral("ru"));
    const auto en = table.value(QStringLiteral("en"));
    QCOMPARE(ru.size(), 91);
    QCOMPARE(en.size(), 91);
    QCOMPARE(QSet<QString>(ru.keyBegin(), ru.keyEnd()), QSet<QString>(en.keyBegin(), en.keyEnd()));
    for (auto it = ru.constBegin(); it != ru.constEnd(); ++it) {
        QVERIFY2(!it.value().isEmpty(), qPrintable(it.key()));
        QVERIFY2(!en.value(it.key()).isEmpty(), qPrintable(it.key()));
    }
    const auto id = table.value(QStringLiteral("id"));
    const QStringList idKeys { "modules.title", "modules.empty", "look.reset", "common.error", "menu.look",
        "menu.look.hint", "menu.search", "menu.search.empty" };
    QCOMPARE(QSet<QString>(id.keyBegin(), id.keyEnd()), QSet<QString>(idKeys.begin(), idKeys.end()));
}

void TestStrings::lookup_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");

    QTest::newRow("unknown key") << "ru"
                                 << "x.y"
                                 << "x.y";
    QTest::newRow("unknown key en") << "en"
                                    << "x.y"
                                    << "x.y";
    QTest::newRow("ru quit") << "ru"
                             << "common.quit"
                             << "Выйти";
    QTest::newRow("en quit") << "en"
                             << "common.quit"
                             << "Quit";
    QTest::newRow("id search") << "id"
                               << "menu.search"
                               << "Cari program";
    QTest::newRow("id falls back to Russian") << "id"
                                              << "look.title"
                                              << "Оформление";
    QTest::newRow("no table falls back to Russian") << "de"
                                                    << "common.open"
                                                    << "Открыть";
    QTest::newRow("about ru") << "ru"
                              << "about.velmora"
                              << "Сделано на основе «Вельмора»";
    QTest::newRow("about en") << "en"
                              << "about.velmora"
                              << "Built on «Velmora»";
    QTest::newRow("settings ellipsis") << "en"
                                       << "common.settings"
                                       << "Settings…";
    QTest::newRow("note") << "en"
                          << "look.together.note"
                          << "The theme changes in every app at once. Turn off to give this app its own look.";
    QTest::newRow("dim ru") << "ru"
                            << "look.pv.dim"
                            << "подпись · 5,9 ГБ";
    QTest::newRow("id error") << "id"
                              << "common.error"
                              << "Kesalahan";
}

void TestStrings::lookup()
{
    QFETCH(QString, language);
    QFETCH(QString, key);
    QFETCH(QString, text);
    VL::setLanguage(language);
    QCOMPARE(VL::t(key), text);
}

void TestStrings::firstLanguage_data()
{
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("access");

    QTest::newRow("ru-RU") << QStringList { "ru-RU", "en-GB" } << "ru"
                           << "ru";
    QTest::newRow("uk-UA") << QStringList { "uk-UA", "ru-RU" } << "en"
                           << "en";
    QTest::newRow("en-GB") << QStringList { "en-GB" } << "en"
                           << "en";
    QTest::newRow("id-ID") << QStringList { "id-ID" } << "en"
                           << "id";
    QTest::newRow("in") << QStringList { "in" } << "en"
                        << "id";
    // The interface shows Russian to a user who names no language; permission texts English.
    QTest::newRow("empty") << QStringList {} << "ru"
                           << "en";
}

void TestStrings::firstLanguage()
{
    QFETCH(QStringList, preferred);
    QFETCH(QString, language);
    QFETCH(QString, access);
    PreferredLanguages::setForTesting(preferred);
    VL::resetForTesting();
    VLAccess::resetLanguageForTesting();
    QCOMPARE(VLAccess::language(), access);
    QCOMPARE(VL::language(), language);
    // Fixed on first use: a later change of the preferences does not move it.
    PreferredLanguages::setForTesting(QStringList { "de-DE" });
    QCOMPARE(VL::language(), language);
    QCOMPARE(VLAccess::language(), access);
}

void TestStrings::settingLanguageSetsPermissionLanguage()
{
    QCOMPARE(VLAccess::language(), QStringLiteral("ru"));
    VL::setLanguage(QStringLiteral("en"));
    QCOMPARE(VL::language(), QStringLiteral("en"));
    QCOMPARE(VLAccess::language(), QStringLiteral("en"));
    VL::setLanguage(QStringLiteral("id"));
    QCOMPARE(VLAccess::language(), QStringLiteral("id"));
    // The other way round nothing follows.
    VLAccess::setLanguage(QStringLiteral("ru"));
    QCOMPARE(VL::language(), QStringLiteral("id"));
}

void TestStrings::addCreatesNewLanguage()
{
    VL::add({ { QStringLiteral("de"), { { QStringLiteral("common.quit"), QStringLiteral("Beenden") } } } });
    VL::setLanguage(QStringLiteral("de"));
    QCOMPARE(VL::t(QStringLiteral("common.quit")), QStringLiteral("Beenden"));
    QCOMPARE(VL::t(QStringLiteral("common.open")), QStringLiteral("Открыть"));
    QCOMPARE(VL::table().value(QStringLiteral("de")).size(), 1);
}

void TestStrings::addReplacesOnlyNamedKeys()
{
    VL::add({ { QStringLiteral("en"),
        { { QStringLiteral("common.quit"), QStringLiteral("Leave") },
            { QStringLiteral("x.new"), QStringLiteral("New") } } } });
    VL::setLanguage(QStringLiteral("en"));
    QCOMPARE(VL::t(QStringLiteral("common.quit")), QStringLiteral("Leave"));
    QCOMPARE(VL::t(QStringLiteral("x.new")), QStringLiteral("New"));
    QCOMPARE(VL::t(QStringLiteral("common.open")), QStringLiteral("Open"));
    QCOMPARE(VL::table().value(QStringLiteral("en")).size(), 92);
    QCOMPARE(VL::table().value(QStringLiteral("ru")).size(), 91);
}

void TestStrings::setTableReplacesEverything()
{
    VL::setTable({ { QStringLiteral("ru"), { { QStringLiteral("a"), QStringLiteral("б") } } } });
    VL::setLanguage(QStringLiteral("en"));
    QCOMPARE(VL::t(QStringLiteral("a")), QStringLiteral("б"));
    QCOMPARE(VL::t(QStringLiteral("common.quit")), QStringLiteral("common.quit"));
}

void TestStrings::number_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("text");

    QTest::newRow("ru grouped") << "ru" << 1234567.891 << 2 << "1 234 567,89";
    QTest::newRow("en grouped") << "en" << 1234567.891 << 2 << "1,234,567.89";
    QTest::newRow("ru no digits") << "ru" << 5.9 << 0 << "6";
    QTest::newRow("en no digits") << "en" << 1234.4 << 0 << "1,234";
    QTest::newRow("ru one digit") << "ru" << 5.94 << 1 << "5,9";
    QTest::newRow("no trailing zeros") << "en" << 2.5 << 3 << "2.5";
    QTest::newRow("whole number") << "ru" << 42.0 << 2 << "42";
    QTest::newRow("negative") << "en" << -1500.25 << 1 << "-1,500.2";
    QTest::newRow("id uses English") << "id" << 1234.5 << 1 << "1,234.5";
    QTest::newRow("de uses English") << "de" << 0.5 << 2 << "0.5";
    QTest::newRow("negative digits") << "en" << 3.7 << -1 << "4";
}

void TestStrings::number()
{
    QFETCH(QString, language);
    QFETCH(double, value);
    QFETCH(int, digits);
    QFETCH(QString, text);
    VL::setLanguage(language);
    QCOMPARE(VL::num(value, digits), text);
}

void TestStrings::numberHasOnlyOrdinarySpaces()
{
    VL::setLanguage(QStringLiteral("ru"));
    const QString text = VL::num(98765432.5, 1);
    QVERIFY(!text.contains(QChar(0x00A0)));
    QVERIFY(!text.contains(QChar(0x202F)));
    QCOMPARE(text, QStringLiteral("98 765 432,5"));
}

void TestStrings::date_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("time");
    QTest::addColumn<QString>("text");

    QTest::newRow("ru time") << "ru" << true << "05.03.2024 09:07";
    QTest::newRow("ru day") << "ru" << false << "05.03.2024";
    QTest::newRow("en time") << "en" << true << "05.03.2024 09:07";
    QTest::newRow("en day") << "en" << false << "05.03.2024";
    QTest::newRow("id time") << "id" << true << "05.03.2024 09:07";
}

void TestStrings::date()
{
    QFETCH(QString, language);
    QFETCH(bool, time);
    QFETCH(QString, text);
    VL::setLanguage(language);
    const QDateTime when(QDate(2024, 3, 5), QTime(9, 7, 42), Qt::LocalTime);
    QCOMPARE(VL::date(when, time), text);
    // The same moment given in another zone is shown in the local one.
    QCOMPARE(VL::date(when.toTimeZone(QTimeZone(QByteArrayLiteral("Asia/Tokyo"))), time), text);
}

QTEST_GUILESS_MAIN(TestStrings)
#include "tst_strings.moc"
