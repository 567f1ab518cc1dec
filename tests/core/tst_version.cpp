/*
 * Checks the four VLVersion functions: one strips build suffixes from a version, one joins version
 * and build into a key, one phrases the step between two versions, and one reads the version out
 * of a bundle with a fallback. The rows also show that the last two return versions stripped in
 * the same way as the first. Each test takes its input from the _data function beside it.
 */
#include "Velmora/core/Version.h"
#include "platform/Bundle.h"

#include <QTest>

class TestVersion : public QObject
{
    Q_OBJECT
private slots:
    void text_data();
    void text();
    void key_data();
    void key();
    void change_data();
    void change();
    void current_data();
    void current();
};

void TestVersion::text_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("text");

    QTest::newRow("build in parentheses") << "2.1 (305)"
                                          << "2.1";
    QTest::newRow("build after plus") << "2.1+305"
                                      << "2.1";
    QTest::newRow("letters and dots") << "2.1 (beta.2)"
                                      << "2.1";
    // Only the parenthesised and plus forms are build suffixes; a hyphen belongs to the version
    // itself.
    QTest::newRow("hyphen stays") << "2.1-beta"
                                  << "2.1-beta";
    QTest::newRow("plain") << "2.1"
                           << "2.1";
    // The parenthesis is cut when a digit stands before its blank; here that character is a
    // letter, so the text stays whole.
    QTest::newRow("not after a digit") << "v (x)"
                                       << "v (x)";
    QTest::newRow("blank inside parentheses") << "1.4.2 (build 87)"
                                              << "1.4.2 (build 87)";
    // Suffixes go wherever they stand, not just at the end, so a phrase with two versions is
    // cleaned in one call.
    QTest::newRow("every suffix") << "1.0 (1) → 1.1+2"
                                  << "1.0 → 1.1";
    // The blank before the parenthesis goes with it and the one after stays, which leaves a single
    // blank before "beta".
    QTest::newRow("suffix then text") << "1.4.2 (87) beta"
                                      << "1.4.2 beta";
    QTest::newRow("empty") << ""
                           << "";
}

void TestVersion::text()
{
    QFETCH(QString, version);
    QFETCH(QString, text);
    QCOMPARE(VLVersion::text(version), text);
}

void TestVersion::key_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("build");
    QTest::addColumn<QString>("key");

    QTest::newRow("with build") << "1.2"
                                << "34"
                                << "1.2 (34)";
    // A build equal to the version adds nothing, so the key stays bare, as it does for an empty
    // build.
    QTest::newRow("same as version") << "1.2"
                                     << "1.2"
                                     << "1.2";
    QTest::newRow("empty build") << "1.2"
                                 << ""
                                 << "1.2";
}

void TestVersion::key()
{
    QFETCH(QString, version);
    QFETCH(QString, build);
    QFETCH(QString, key);
    QCOMPARE(VLVersion::key(version, build), key);
}

void TestVersion::change_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("text");

    // Both sides shorten to 1.3, and "1.3 → 1.3" would tell the reader nothing, so the phrase
    // speaks of a new build.
    QTest::newRow("only the build") << "1.3 (10)"
                                    << "1.3 (11)"
                                    << "1.3 → новая сборка";
    QTest::newRow("new version") << "1.3"
                                 << "1.4 (2)"
                                 << "1.3 → 1.4";
    // Equal input has no answer of its own: it gets the new-build phrase too.
    QTest::newRow("same") << "1.3"
                          << "1.3"
                          << "1.3 → новая сборка";
    QTest::newRow("plus build") << "2.0+7"
                                << "2.1+8"
                                << "2.0 → 2.1";
}

void TestVersion::change()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, text);
    QCOMPARE(VLVersion::change(from, to), text);
}

void TestVersion::current_data()
{
    // A QVariant lets a row stand for a missing entry (invalid) or for one of the wrong type.
    QTest::addColumn<QVariant>("shortVersion");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("text");

    QTest::newRow("from the bundle") << QVariant(QStringLiteral("1.4.2 (87)")) << "1.0"
                                     << "1.4.2";
    QTest::newRow("absent") << QVariant() << "1.0"
                            << "1.0";
    QTest::newRow("fallback cleaned") << QVariant() << "1.0+5"
                                      << "1.0";
    // The number is not converted to "3"; a value that is no text counts as absent.
    QTest::newRow("not a text") << QVariant(3) << "1.0"
                                << "1.0";
}

void TestVersion::current()
{
    QFETCH(QVariant, shortVersion);
    QFETCH(QString, fallback);
    QFETCH(QString, text);
    Bundle bundle;
    bundle.identifier = QStringLiteral("app.orlin.parcelo");
    // An invalid variant leaves the key out of the bundle altogether, which is what the "absent"
    // rows need.
    if (shortVersion.isValid())
        bundle.info.insert(QStringLiteral("CFBundleShortVersionString"), shortVersion);
    QCOMPARE(VLVersion::current(bundle, fallback), text);
}

QTEST_GUILESS_MAIN(TestVersion)
#include "tst_version.moc"
