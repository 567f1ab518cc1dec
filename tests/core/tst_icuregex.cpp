#include "Velmora/core/IcuRegex.h"

#include <QTest>

#include <thread>
#include <vector>

class TestIcuRegex : public QObject
{
    Q_OBJECT
private slots:
    void replaceAll_data();
    void replaceAll();
    void matchesGiveGroupsAndPositions();
    void invalidPatternLeavesTextAlone();
    void options();
    void sharedAcrossThreads();
};

void TestIcuRegex::replaceAll_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("result");

    QTest::newRow("look-behind") << "(?<=[0-9])x"
                                 << "1x ax 2x"
                                 << ""
                                 << "1 ax 2";
    QTest::newRow("group reference") << "(\\w+)@(\\w+)"
                                     << "a@b c@d"
                                     << "$2@$1"
                                     << "b@a d@c";
    // ICU's \w and \b know Cyrillic letters.
    QTest::newRow("unicode word") << "\\bжук\\b"
                                  << "жук жуки жук"
                                  << "X"
                                  << "X жуки X";
    QTest::newRow("no match") << "z+"
                              << "abc"
                              << "-"
                              << "abc";
    QTest::newRow("surrogate pair") << "(?<=🙂)a"
                                    << "🙂a b"
                                    << "b"
                                    << "🙂b b";
    QTest::newRow("escaped dollar") << "a"
                                    << "a"
                                    << "\\$1"
                                    << "$1";
}

void TestIcuRegex::replaceAll()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(QString, replacement);
    QFETCH(QString, result);
    const IcuRegex regex(pattern);
    QVERIFY2(regex.isValid(), qPrintable(regex.errorString()));
    QCOMPARE(regex.replaceAll(text, replacement), result);
}

void TestIcuRegex::matchesGiveGroupsAndPositions()
{
    const IcuRegex regex(QStringLiteral("(\\d+)(?:-(\\w+))?"));
    const QList<IcuRegex::Match> found = regex.matches(QStringLiteral("🙂12-ab x 7"));
    QCOMPARE(found.size(), 2);
    QCOMPARE(found[0].start, 2); // the emoji takes two UTF-16 units, as in QString
    QCOMPARE(found[0].length, 5);
    QCOMPARE(found[0].captured, (QStringList { "12-ab", "12", "ab" }));
    QCOMPARE(found[1].captured, (QStringList { "7", "7", QString() }));
    QVERIFY(regex.contains(QStringLiteral("a1")));
    QVERIFY(!regex.contains(QStringLiteral("abc")));
}

void TestIcuRegex::invalidPatternLeavesTextAlone()
{
    const IcuRegex regex(QStringLiteral("(unclosed"));
    QVERIFY(!regex.isValid());
    QVERIFY(!regex.errorString().isEmpty());
    QCOMPARE(regex.replaceAll(QStringLiteral("(unclosed"), QStringLiteral("x")), QStringLiteral("(unclosed"));
    QVERIFY(regex.matches(QStringLiteral("(unclosed")).isEmpty());
    QVERIFY(!regex.contains(QStringLiteral("(unclosed")));
}

void TestIcuRegex::options()
{
    QVERIFY(!IcuRegex(QStringLiteral("abc")).contains(QStringLiteral("ABC")));
    QVERIFY(IcuRegex(QStringLiteral("abc"), IcuRegex::CaseInsensitive).contains(QStringLiteral("ABC")));
    QVERIFY(IcuRegex(QStringLiteral("жук"), IcuRegex::CaseInsensitive).contains(QStringLiteral("ЖУК")));
    QVERIFY(!IcuRegex(QStringLiteral("^b")).contains(QStringLiteral("a\nb")));
    QVERIFY(IcuRegex(QStringLiteral("^b"), IcuRegex::AnchorsMatchLines).contains(QStringLiteral("a\nb")));
    QVERIFY(!IcuRegex(QStringLiteral("a.b")).contains(QStringLiteral("a\nb")));
    QVERIFY(IcuRegex(QStringLiteral("a.b"), IcuRegex::DotMatchesLineSeparators).contains(QStringLiteral("a\nb")));
}

void TestIcuRegex::sharedAcrossThreads()
{
    const IcuRegex regex(QStringLiteral("(?<=[0-9])\\+[0-9]+"));
    QList<QString> results(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&regex, &results, t] {
            QString last;
            for (int i = 0; i < 200; ++i)
                last = regex.replaceAll(QString::number(t * 1000 + i) + QStringLiteral("+7"), QString());
            results[t] = last;
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t)
        QCOMPARE(results[t], QString::number(t * 1000 + 199));
}

QTEST_GUILESS_MAIN(TestIcuRegex)
#include "tst_icuregex.moc"
