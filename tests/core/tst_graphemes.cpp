/*
 * Checks counting, splitting and cutting of text by user-visible characters instead of UTF-16 code
 * units. Each row gives a text, its expected count, a limit and the text left after cutting to
 * that limit, and one test function puts the row through all three VLGraphemes functions. A limit
 * beyond the end keeps the whole text, and a limit of zero or less gives an empty one.
 */
#include "Velmora/core/Graphemes.h"

#include <QTest>

class TestGraphemes : public QObject
{
    Q_OBJECT

private slots:
    void countAndCut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<QString>("cut");
        QTest::newRow("empty") << QString() << qsizetype(0) << qsizetype(3) << QString();
        QTest::newRow("plain") << QStringLiteral("abcdef") << qsizetype(6) << qsizetype(3) << QStringLiteral("abc");
        // й written as и with a combining breve is one character.
        QTest::newRow("combining mark") << QStringLiteral("и\u0306и\u0306и") << qsizetype(3) << qsizetype(2)
                                        << QStringLiteral("и\u0306и\u0306");
        QTest::newRow("CR LF is one") << QStringLiteral("a\r\nb") << qsizetype(3) << qsizetype(2)
                                      << QStringLiteral("a\r\n");
        // A family emoji joined with zero-width joiners and a flag are one character each.
        QTest::newRow("emoji sequences") << QStringLiteral(
            "\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F1F7\U0001F1FAx")
                                         << qsizetype(3) << qsizetype(1)
                                         << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        QTest::newRow("limit past the end")
            << QStringLiteral("ab") << qsizetype(2) << qsizetype(10) << QStringLiteral("ab");
        QTest::newRow("zero limit") << QStringLiteral("ab") << qsizetype(2) << qsizetype(0) << QString();
        QTest::newRow("negative limit") << QStringLiteral("ab") << qsizetype(2) << qsizetype(-1) << QString();
    }

    void countAndCut()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, count);
        QFETCH(qsizetype, limit);
        QFETCH(QString, cut);
        // In the emoji row 13 code units count as 3: the family takes 8, the flag 4 and the x 1.
        QCOMPARE(VLGraphemes::count(text), count);
        QCOMPARE(VLGraphemes::split(text).size(), count);
        // Joining the pieces must restore the text exactly, so split may neither drop nor
        // normalise anything.
        QCOMPARE(VLGraphemes::split(text).join(QString()), text);
        QCOMPARE(VLGraphemes::cut(text, limit), cut);
    }
};

QTEST_GUILESS_MAIN(TestGraphemes)
#include "tst_graphemes.moc"
