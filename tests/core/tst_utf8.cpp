/*
 * Checks VLUtf8::cutCharacter, which counts the bytes at the end of an array that begin a
 * character without finishing it. Zero covers two cases: the last character is whole, or the tail
 * could not become valid UTF-8 whatever followed.
 */
#include "Velmora/core/Utf8.h"

#include <QTest>

// Where a byte limit cut a UTF-8 character.
class TestUtf8 : public QObject
{
    Q_OBJECT
private slots:
    void cutCharacter_data();
    void cutCharacter();
};

void TestUtf8::cutCharacter_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("cut");
    const QByteArray zhe = QStringLiteral("ж").toUtf8(); // two bytes
    const QByteArray euro = QStringLiteral("€").toUtf8(); // three
    const QByteArray smile = QStringLiteral("😀").toUtf8(); // four
    QTest::newRow("empty") << QByteArray() << qsizetype(0);
    QTest::newRow("ascii") << QByteArray("abc") << qsizetype(0);
    QTest::newRow("whole two-byte letter") << "a" + zhe << qsizetype(0);
    QTest::newRow("two-byte letter, first byte") << "a" + zhe.left(1) << qsizetype(1);
    QTest::newRow("three bytes, one of them") << "a" + euro.left(1) << qsizetype(1);
    // The count covers the lead and the continuation byte already there, not the one byte still to
    // come.
    QTest::newRow("three bytes, two of them") << "a" + euro.left(2) << qsizetype(2);
    QTest::newRow("whole three bytes") << "a" + euro << qsizetype(0);
    QTest::newRow("four bytes, three of them") << smile.left(3) << qsizetype(3);
    QTest::newRow("whole four bytes") << smile << qsizetype(0);
    QTest::newRow("only the cut letter") << zhe.left(1) << qsizetype(1);
    // Continuation bytes with no lead before them begin nothing, so there is no cut to report.
    QTest::newRow("stray continuation bytes") << QByteArray("a\x80\x80") << qsizetype(0);
    QTest::newRow("overlong lead") << QByteArray("a\xC0") << qsizetype(0);
    QTest::newRow("lead past U+10FFFF") << QByteArray("a\xF5\x80") << qsizetype(0);
    // ED followed by A0 would encode a surrogate, which UTF-8 forbids, so this is bad data and not
    // a cut.
    QTest::newRow("surrogate start") << QByteArray("a\xED\xA0") << qsizetype(0);
    QTest::newRow("overlong three-byte start") << QByteArray("a\xE0\x80") << qsizetype(0);
    // After E0 the second byte must be A0 or higher; 80 in the row above would be overlong.
    QTest::newRow("valid three-byte start") << QByteArray("a\xE0\xA0") << qsizetype(2);
}

void TestUtf8::cutCharacter()
{
    QFETCH(QByteArray, bytes);
    QTEST(VLUtf8::cutCharacter(bytes), "cut");
}

QTEST_GUILESS_MAIN(TestUtf8)
#include "tst_utf8.moc"
