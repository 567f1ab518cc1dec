/*
 * Data-driven checks of VLText, a value that holds one text in Russian, English and Indonesian, in
 * that constructor order. The rows fix which of the three comes back for a language code, which of
 * them count as missing, how the value travels to JSON and back, and that equality looks past the
 * Unicode normal form.
 */
#include "Velmora/core/Text.h"

#include <QJsonDocument>
#include <QTest>

class TestText : public QObject
{
    Q_OBJECT

private slots:
    void textByLanguage_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ru") << "ru" << QStringLiteral("Заметки");
        QTest::newRow("en") << "en"
                            << "Notes";
        QTest::newRow("id") << "id"
                            << "Catatan";
        QTest::newRow("de") << "de"
                            << "Notes";
        QTest::newRow("empty") << ""
                               << "Notes";
        // Codes match by exact case, so "RU" gets the English text just as the unknown "de" and
        // the empty code do.
        QTest::newRow("upper-case RU") << "RU"
                                       << "Notes";
    }

    void textByLanguage()
    {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        const VLText text(QStringLiteral("Заметки"), "Notes", "Catatan");
        QCOMPARE(text.text(code), expected);
    }

    void missing_data()
    {
        QTest::addColumn<VLText>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("none") << VLText("а", "a", "a") << QStringList {};
        QTest::newRow("line break is not blank") << VLText("", "   ", "\n") << QStringList { "ru", "en" };
        // The no-break, em and ideographic spaces count as blank together with the tab, so "ru" is
        // listed; the empty third text adds "id".
        QTest::newRow("tab and space separators")
            << VLText(QStringLiteral("\t\u00a0\u2003\u3000"), "x", "") << QStringList { "ru", "id" };
        QTest::newRow("carriage return is not blank") << VLText("\r", " \n ", "x") << QStringList {};
        QTest::newRow("all blank") << VLText(" ", "", "\t") << QStringList { "ru", "en", "id" };
    }

    void missing()
    {
        QFETCH(VLText, text);
        QFETCH(QStringList, expected);
        QCOMPARE(text.missing(), expected);
    }

    void json()
    {
        const VLText text(QStringLiteral("Звук"), "Sound", "Suara");
        QCOMPARE(VLText::fromJson(text.toJson()), std::optional<VLText>(text));
        // QJsonObject sorts its keys, hence en, id, ru here, while missing() lists codes in
        // constructor order.
        QCOMPARE(text.toJson().keys(), (QStringList { "en", "id", "ru" }));

        // All three keys are required, and each must be a text.
        QCOMPARE(VLText::fromJson(QJsonDocument::fromJson(R"({"ru":"a","en":"b"})").object()), std::nullopt);
        // A number is not turned into text: one wrong type makes the whole value nullopt.
        QCOMPARE(VLText::fromJson(QJsonDocument::fromJson(R"({"ru":"a","en":"b","id":1})").object()), std::nullopt);
        QCOMPARE(VLText::fromJson(QJsonValue(QStringLiteral("a"))), std::nullopt);
    }

    void canonicallyEquivalentTextsAreEqual()
    {
        const VLText composed(QStringLiteral("\u00e9"), "a", "a");
        const VLText decomposed(QStringLiteral("e\u0301"), "a", "a");
        QCOMPARE(composed, decomposed);
        // Equal values must hash alike, or a QSet could hold both spellings of é as two entries.
        QCOMPARE(qHash(composed), qHash(decomposed));
        QVERIFY(!(composed == VLText("e", "a", "a")));
    }
};

QTEST_GUILESS_MAIN(TestText)
#include "tst_text.moc"
