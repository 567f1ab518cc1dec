/*
 * Checks how VLVelmoraSettings is written to JSON and read back. The defaults are compared and
 * sent through toJson and fromJson, then a table of JSON texts shows that an absent or wrongly
 * typed field falls back to its own default without spoiling its neighbours. The last test covers
 * the case where decoding gives no settings at all: a JSON value that is not an object.
 */
#include "Velmora/core/VelmoraSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
        const VLVelmoraSettings s;
        QCOMPARE(s.disabled, QStringList {});
        QVERIFY(s.oneIcon);
        QVERIFY(s.autoUpdate);
        QCOMPARE(s.role, QStringLiteral("main"));
        // fromJson returns an optional, so the expected side is wrapped in one too; an empty
        // result would differ from it and could not pass for defaults.
        QCOMPARE(VLVelmoraSettings::fromJson(s.toJson()), std::optional<VLVelmoraSettings>(s));
        // QJsonObject gives its keys in sorted order, so this pins which names are written, not
        // the order in which toJson adds them.
        QCOMPARE(s.toJson().keys(), (QStringList { "autoUpdate", "disabled", "oneIcon", "role" }));
    }

    void lenientFields_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("disabled");
        QTest::addColumn<bool>("oneIcon");
        QTest::addColumn<bool>("autoUpdate");
        QTest::addColumn<QString>("role");
        QTest::newRow("empty object") << QByteArray("{}") << QStringList {} << true << true << "main";
        QTest::newRow("oneIcon false only")
            << QByteArray(R"({"oneIcon":false})") << QStringList {} << false << true << "main";
        // Only a JSON boolean counts: 0 leaves oneIcon true, while the false for autoUpdate in the
        // same object is still read.
        QTest::newRow("oneIcon as 0") << QByteArray(R"({"oneIcon":0,"autoUpdate":false})") << QStringList {} << true
                                      << false << "main";
        QTest::newRow("oneIcon as 1") << QByteArray(R"({"oneIcon":1})") << QStringList {} << true << true << "main";
        QTest::newRow("oneIcon as text") << QByteArray(R"({"oneIcon":"false"})") << QStringList {} << true << true
                                         << "main";
        QTest::newRow("role as 5") << QByteArray(R"({"role":5,"oneIcon":false})") << QStringList {} << false << true
                                   << "main";
        // An empty text is still a text, so it is kept; only a value of another type brings back
        // "main".
        QTest::newRow("role empty stays") << QByteArray(R"({"role":""})") << QStringList {} << true << true << "";
        QTest::newRow("role null") << QByteArray(R"({"role":null})") << QStringList {} << true << true << "main";
        // One element of the wrong type drops the whole list: ["lab",3] gives an empty list, not
        // "lab" alone, yet role is still read.
        QTest::newRow("disabled text and number")
            << QByteArray(R"({"disabled":["lab",3],"role":"second"})") << QStringList {} << true << true << "second";
        QTest::newRow("disabled as text")
            << QByteArray(R"({"disabled":"lab"})") << QStringList {} << true << true << "main";
        QTest::newRow("disabled kept") << QByteArray(R"({"disabled":["lab","zeyn"],"other":1})")
                                       << QStringList { "lab", "zeyn" } << true << true << "main";
        QTest::newRow("autoUpdate null") << QByteArray(R"({"autoUpdate":null})") << QStringList {} << true << true
                                         << "main";
    }

    void lenientFields()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, disabled);
        QFETCH(bool, oneIcon);
        QFETCH(bool, autoUpdate);
        QFETCH(QString, role);
        const auto s = VLVelmoraSettings::fromJson(QJsonDocument::fromJson(json).object());
        QVERIFY(s);
        QCOMPARE(s->disabled, disabled);
        QCOMPARE(s->oneIcon, oneIcon);
        QCOMPARE(s->autoUpdate, autoUpdate);
        QCOMPARE(s->role, role);
    }

    void onlyAnObjectDecodes()
    {
        QVERIFY(!VLVelmoraSettings::fromJson(QJsonArray {}));
        QVERIFY(!VLVelmoraSettings::fromJson(QJsonValue("x")));
        QVERIFY(!VLVelmoraSettings::fromJson(QJsonValue(QJsonValue::Null)));
        QVERIFY(!VLVelmoraSettings::fromJson(QJsonValue(true)));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
