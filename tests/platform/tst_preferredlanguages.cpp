/*
 * Drives PreferredLanguages::list() through the four locale variables and through the list that
 * setForTesting() can pin over them. Each data row is written to the environment and compared with
 * the tags that should come back, so the environment has to be read anew after it changes: all
 * rows run in one process and expect different answers. The rows rely on init() having cleared
 * both the pinned list and the variables beforehand, and so only set what they are about.
 */
#include "platform/PreferredLanguages.h"

#include <QTest>

namespace {

// The order matters: fromEnvironment() pairs this array by index with its own array of column
// values.
const char *const variables[] = { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" };

} // namespace

// The user's interface languages as the desktop's locale variables give them.
class TestPreferredLanguages : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanupTestCase();
    void fromEnvironment_data();
    void fromEnvironment();
    void fixedListForTests();
};

void TestPreferredLanguages::init()
{
    // With nullopt no list is pinned and the environment decides again. QTest calls init() before
    // each data row too, so no row sees the variables of the one before.
    PreferredLanguages::setForTesting(std::nullopt);
    for (const char *name : variables)
        qunsetenv(name);
}

void TestPreferredLanguages::cleanupTestCase()
{
    // QTest runs init() before a test but not after the last one, whose LANG would otherwise stay
    // set.
    init();
}

void TestPreferredLanguages::fromEnvironment_data()
{
    // A column holding a null text leaves its variable unset; an empty text sets it empty.
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("lcAll");
    QTest::addColumn<QString>("lcMessages");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("expected");
    // A default QString is null, while the "" in other rows becomes an empty text that is not
    // null. fromEnvironment() tells the two apart with isNull().
    const QString unset;
    const QStringList en { QStringLiteral("en") };

    QTest::newRow("nothing set") << unset << unset << unset << unset << en;
    QTest::newRow("all empty") << ""
                               << ""
                               << ""
                               << "" << en;
    QTest::newRow("C.UTF-8") << unset << unset << unset << "C.UTF-8" << en;
    QTest::newRow("C") << unset << unset << unset << "C" << en;
    QTest::newRow("POSIX") << unset << unset << unset << "POSIX" << en;
    QTest::newRow("ru_RU.UTF-8") << unset << unset << unset << "ru_RU.UTF-8" << QStringList { "ru-RU" };
    QTest::newRow("modifier dropped") << unset << unset << unset << "sr_RS.UTF-8@latin" << QStringList { "sr-RS" };
    QTest::newRow("language only") << unset << unset << unset << "uk" << QStringList { "uk" };

    // LANGUAGE orders the languages, but only under a locale that is not C.
    QTest::newRow("LANGUAGE list") << "ru:en_GB::de" << unset << unset << "en_US.UTF-8"
                                   << QStringList { "ru", "en-GB", "de" };
    // Repeats are found after conversion: ru_RU and ru_RU.UTF-8 both give ru-RU, which is listed
    // once, and the C between them adds nothing.
    QTest::newRow("LANGUAGE repeats and C entries")
        << "ru_RU:C:ru_RU.UTF-8" << unset << unset << "en_US.UTF-8" << QStringList { "ru-RU" };
    // Once C and POSIX are dropped no entry is left, so the locale in LANG supplies the language.
    QTest::newRow("LANGUAGE of only C entries")
        << "C:POSIX" << unset << unset << "ru_RU.UTF-8" << QStringList { "ru-RU" };
    QTest::newRow("LANGUAGE empty") << "" << unset << unset << "ru_RU.UTF-8" << QStringList { "ru-RU" };
    QTest::newRow("LANGUAGE under C.UTF-8") << "ru" << unset << unset << "C.UTF-8" << en;
    QTest::newRow("LANGUAGE without a locale") << "ru" << unset << unset << unset << en;
    // LC_ALL decides that the locale is C, so LANGUAGE is ignored although LANG names a real
    // locale.
    QTest::newRow("LANGUAGE under LC_ALL=C") << "ru"
                                             << "C" << unset << "ru_RU.UTF-8" << en;

    // LC_ALL, then LC_MESSAGES, then LANG; an empty one does not count.
    QTest::newRow("LC_ALL over the rest") << unset << "ru_RU.UTF-8"
                                          << "en_GB.UTF-8"
                                          << "en_US.UTF-8" << QStringList { "ru-RU" };
    QTest::newRow("LC_MESSAGES over LANG") << unset << unset << "ru_RU.UTF-8"
                                           << "en_US.UTF-8" << QStringList { "ru-RU" };
    QTest::newRow("LC_MESSAGES=C over LANG") << unset << unset << "C"
                                             << "ru_RU.UTF-8" << en;
    QTest::newRow("empty LC_ALL skipped") << unset << "" << unset << "ru_RU.UTF-8" << QStringList { "ru-RU" };
    QTest::newRow("empty LC_MESSAGES skipped") << unset << unset << ""
                                               << "id_ID.UTF-8" << QStringList { "id-ID" };
}

void TestPreferredLanguages::fromEnvironment()
{
    QFETCH(QString, language);
    QFETCH(QString, lcAll);
    QFETCH(QString, lcMessages);
    QFETCH(QString, lang);
    QFETCH(QStringList, expected);
    const QString values[] = { language, lcAll, lcMessages, lang };
    for (int i = 0; i < 4; ++i) {
        if (!values[i].isNull())
            qputenv(variables[i], values[i].toUtf8());
    }
    QCOMPARE(PreferredLanguages::list(), expected);
}

void TestPreferredLanguages::fixedListForTests()
{
    qputenv("LANG", "ru_RU.UTF-8");
    // A truly empty list stays empty: the language rules decide what it means.
    PreferredLanguages::setForTesting(QStringList {});
    // An empty list is a pinned answer, unlike nullopt: LANG must not show through it.
    QCOMPARE(PreferredLanguages::list(), QStringList {});
    PreferredLanguages::setForTesting(QStringList { QStringLiteral("en-GB") });
    QCOMPARE(PreferredLanguages::list(), QStringList { QStringLiteral("en-GB") });
    PreferredLanguages::setForTesting(std::nullopt);
    // LANG was set before the list was pinned, and counts again as soon as the pin is gone.
    QCOMPARE(PreferredLanguages::list(), QStringList { QStringLiteral("ru-RU") });
}

QTEST_GUILESS_MAIN(TestPreferredLanguages)
#include "tst_preferredlanguages.moc"
