#include "Velmora/core/Setting.h"

#include <QTest>

namespace {

VLText words(const QString &word)
{
    return VLText(word, word, word);
}

} // namespace

class TestSetting : public QObject
{
    Q_OBJECT

private slots:
    void valueAccessors()
    {
        QCOMPARE(VLValue::ofBool(true).asBool(), std::optional<bool>(true));
        QCOMPARE(VLValue::ofBool(true).asInt(), std::nullopt);
        QCOMPARE(VLValue::ofInt(-3).asInt(), std::optional<qint64>(-3));
        QCOMPARE(VLValue::ofInt(-3).asString(), std::nullopt);
        QCOMPARE(VLValue::ofString("x").asString(), std::optional<QString>("x"));
        QCOMPARE(VLValue::ofString("x").asBool(), std::nullopt);
        // The same payload in another case is another value.
        QVERIFY(!(VLValue::ofBool(true) == VLValue::ofInt(1)));
        QVERIFY(!(VLValue::ofString("1") == VLValue::ofInt(1)));
        QVERIFY(!(VLValue::ofBool(false) == VLValue::ofInt(0)));
        QVERIFY(qHash(VLValue::ofBool(false)) != qHash(VLValue::ofInt(0)));
    }

    void valueJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<std::optional<VLValue>>("expected");
        QTest::newRow("true") << QByteArray("true") << std::optional(VLValue::ofBool(true));
        QTest::newRow("false") << QByteArray(" false ") << std::optional(VLValue::ofBool(false));
        QTest::newRow("42") << QByteArray("42") << std::optional(VLValue::ofInt(42));
        QTest::newRow("-3") << QByteArray("-3") << std::optional(VLValue::ofInt(-3));
        QTest::newRow("max") << QByteArray("9223372036854775807")
                             << std::optional(VLValue::ofInt(std::numeric_limits<qint64>::max()));
        QTest::newRow("min") << QByteArray("-9223372036854775808")
                             << std::optional(VLValue::ofInt(std::numeric_limits<qint64>::min()));
        QTest::newRow("quoted 42") << QByteArray(R"("42")") << std::optional(VLValue::ofString("42"));
        QTest::newRow("quoted true") << QByteArray(R"("true")") << std::optional(VLValue::ofString("true"));
        QTest::newRow("4.5") << QByteArray("4.5") << std::optional<VLValue>();
        QTest::newRow("3.0") << QByteArray("3.0") << std::optional<VLValue>();
        QTest::newRow("1e2") << QByteArray("1e2") << std::optional<VLValue>();
        QTest::newRow("2^63") << QByteArray("9223372036854775808") << std::optional<VLValue>();
        QTest::newRow("null") << QByteArray("null") << std::optional<VLValue>();
        QTest::newRow("array") << QByteArray("[1]") << std::optional<VLValue>();
        QTest::newRow("object") << QByteArray(R"({"a":1})") << std::optional<VLValue>();
        QTest::newRow("two values") << QByteArray("1, 2") << std::optional<VLValue>();
        QTest::newRow("broken") << QByteArray("tru") << std::optional<VLValue>();
    }

    void valueJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(std::optional<VLValue>, expected);
        QCOMPARE(VLValue::fromJson(json), expected);
    }

    void valueJsonRoundTrip()
    {
        for (const VLValue &value :
            { VLValue::ofBool(false), VLValue::ofInt(-3), VLValue::ofString(""), VLValue::ofString("a/b\"c") }) {
            QCOMPARE(VLValue::fromJson(value.toJsonText()), std::optional(value));
        }
        QCOMPARE(VLValue::ofInt(-3).toJsonText(), QByteArray("-3"));
        QCOMPARE(VLValue::ofBool(false).toJsonText(), QByteArray("false"));
        QCOMPARE(VLValue::ofString("x").toJsonText(), QByteArray(R"("x")"));
    }

    void accepts_data()
    {
        const QList<VLChoice> options { VLChoice("light", words("l")), VLChoice("dark", words("d")) };
        QTest::addColumn<VLSetting>("setting");
        QTest::addColumn<VLValue>("value");
        QTest::addColumn<bool>("accepted");
        const VLSetting sw = VLSetting::ofBool("sw", true, words("t"));
        QTest::newRow("switch: bool") << sw << VLValue::ofBool(false) << true;
        QTest::newRow("switch: int 1") << sw << VLValue::ofInt(1) << false;
        QTest::newRow("switch: text true") << sw << VLValue::ofString("true") << false;
        const VLSetting open = VLSetting::ofInt("n", 0, words("t"));
        QTest::newRow("int without range: negative") << open << VLValue::ofInt(-1000000) << true;
        QTest::newRow("int without range: bool") << open << VLValue::ofBool(true) << false;
        const VLSetting stepped = VLSetting::ofInt("n", 1, words("t"), VLIntRange { 1, 10 }, 5);
        QTest::newRow("7 in 1...10 step 5") << stepped << VLValue::ofInt(7) << true;
        QTest::newRow("lower bound") << stepped << VLValue::ofInt(1) << true;
        QTest::newRow("upper bound") << stepped << VLValue::ofInt(10) << true;
        QTest::newRow("11 outside") << stepped << VLValue::ofInt(11) << false;
        QTest::newRow("0 outside") << stepped << VLValue::ofInt(0) << false;
        const VLSetting zero = VLSetting::ofInt("n", 0, words("t"), VLIntRange { 0, 0 });
        QTest::newRow("0...0: 0") << zero << VLValue::ofInt(0) << true;
        QTest::newRow("0...0: 1") << zero << VLValue::ofInt(1) << false;
        const VLSetting text = VLSetting::ofString("s", "", words("t"));
        QTest::newRow("text: empty") << text << VLValue::ofString("") << true;
        QTest::newRow("text: int") << text << VLValue::ofInt(1) << false;
        const VLSetting choice = VLSetting::ofChoice("c", "light", words("t"), options);
        QTest::newRow("choice: option") << choice << VLValue::ofString("dark") << true;
        QTest::newRow("choice: other case") << choice << VLValue::ofString("Dark") << false;
        QTest::newRow("choice: spaced") << choice << VLValue::ofString("dark ") << false;
        QTest::newRow("choice: label is no value") << choice << VLValue::ofString("d") << false;
        QTest::newRow("choice: bool") << choice << VLValue::ofBool(true) << false;
    }

    void accepts()
    {
        QFETCH(VLSetting, setting);
        QFETCH(VLValue, value);
        QFETCH(bool, accepted);
        QCOMPARE(setting.accepts(value), accepted);
    }

    void safe_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("safe");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("leading dot") << ".hidden" << false;
        QTest::newRow("upper case") << "Mode" << false;
        QTest::newRow("cyrillic") << QStringLiteral("режим") << false;
        QTest::newRow("space") << "a b" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("65 characters") << QString(65, QLatin1Char('a')) << false;
        QTest::newRow("64 characters") << QString(64, QLatin1Char('a')) << true;
        QTest::newRow("every allowed sort") << "a-z_0.9" << true;
        QTest::newRow("dot inside and at the end") << "a.b." << true;
        QTest::newRow("accented latin") << QStringLiteral("caf\u00e9") << false;
    }

    void safe()
    {
        QFETCH(QString, key);
        QFETCH(bool, safe);
        QCOMPARE(VLSetting::safe(key), safe);
    }

    void problems_data()
    {
        QTest::addColumn<QList<VLSetting>>("settings");
        QTest::addColumn<QStringList>("expected");
        const VLSetting sound = VLSetting::ofBool("sound", true, words("Звук"));
        QTest::newRow("empty list") << QList<VLSetting> {} << QStringList {};
        QTest::newRow("sound") << QList<VLSetting> { sound } << QStringList {};
        QTest::newRow("the same setting twice")
            << QList<VLSetting> { sound, sound } << QStringList { QStringLiteral("ключ «sound» повторяется") };
        QTest::newRow("three times: each repeat")
            << QList<VLSetting> { sound, sound, sound }
            << QStringList { QStringLiteral("ключ «sound» повторяется"), QStringLiteral("ключ «sound» повторяется") };
        QTest::newRow("the example Mode")
            << QList<VLSetting> { VLSetting::ofChoice("Mode", "a", VLText(QStringLiteral("Режим"), "", "Mode"), {}) }
            << QStringList {
                   QStringLiteral("ключ «Mode»: только a-z, 0-9, точка, дефис, минус"),
                   QStringLiteral("Mode: нет подписи (en)"),
                   QStringLiteral("Mode: умолчание не подходит к типу"),
                   QStringLiteral("Mode: нет вариантов"),
               };
        QTest::newRow("blank english and missing note")
            << QList<VLSetting> { VLSetting::ofString("s", "", VLText("a", "  ", "a"), VLText("", "b", "")) }
            << QStringList { QStringLiteral("s: нет подписи (en)"), QStringLiteral("s: нет пояснения (ru, id)") };
        QTest::newRow("step 0 and a default outside")
            << QList<VLSetting> { VLSetting::ofInt("n", 20, words("n"), VLIntRange { 1, 10 }, 0) }
            << QStringList { QStringLiteral("n: умолчание не подходит к типу"), QStringLiteral("n: шаг меньше 1") };
        QTest::newRow("negative step") << QList<VLSetting> { VLSetting::ofInt("n", 1, words("n"), std::nullopt, -2) }
                                       << QStringList { QStringLiteral("n: шаг меньше 1") };
        QTest::newRow("repeated options once, then option titles")
            << QList<VLSetting> { VLSetting::ofChoice("c", "a", words("c"),
                   { VLChoice("a", words("a")), VLChoice("a", words("a")), VLChoice("a", VLText("a", "", "a")),
                       VLChoice("b", VLText("", "b", "")) }) }
            << QStringList { QStringLiteral("c: варианты повторяются"), QStringLiteral("c.a: нет подписи (en)"),
                   QStringLiteral("c.b: нет подписи (ru, id)") };
        QTest::newRow("int default on a switch")
            << QList<VLSetting> { VLSetting("b", VLSettingKind::ofBool(), VLValue::ofInt(1), words("b")) }
            << QStringList { QStringLiteral("b: умолчание не подходит к типу") };
        QTest::newRow("problems of several settings in list order")
            << QList<VLSetting> { VLSetting::ofBool("A", true, words("a")), sound,
                   VLSetting::ofBool("sound", true, VLText("", "", "")) }
            << QStringList { QStringLiteral("ключ «A»: только a-z, 0-9, точка, дефис, минус"),
                   QStringLiteral("ключ «sound» повторяется"), QStringLiteral("sound: нет подписи (ru, en, id)") };
    }

    void problems()
    {
        QFETCH(QList<VLSetting>, settings);
        QFETCH(QStringList, expected);
        QCOMPARE(VLSetting::problems(settings), expected);
    }

    void equality()
    {
        const VLSetting a = VLSetting::ofInt("n", 1, words("n"), VLIntRange { 1, 10 }, 1);
        VLSetting b = a;
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        b.kind = VLSettingKind::ofInt(VLIntRange { 1, 10 }, 2);
        QVERIFY(!(a == b));
        b.kind = VLSettingKind::ofInt(std::nullopt, 1);
        QVERIFY(!(a == b));
        b = a;
        b.note = words("x");
        QVERIFY(!(a == b));
        QCOMPARE(a.id(), QStringLiteral("n"));
    }

    void edition()
    {
        QCOMPARE(editionFromRaw("owner"), std::optional(VLEdition::owner));
        QCOMPARE(editionFromRaw("store"), std::optional(VLEdition::store));
        QCOMPARE(editionFromRaw("Owner"), std::nullopt);
        QCOMPARE(editionFromRaw(""), std::nullopt);
        QCOMPARE(rawValue(VLEdition::store), QStringLiteral("store"));
        QCOMPARE(currentEdition, VLEdition::owner);
    }

    void errors()
    {
        QCOMPARE(VLSettingsError::undeclared("a"), VLSettingsError::undeclared("a"));
        QVERIFY(!(VLSettingsError::undeclared("a") == VLSettingsError::wrongValue("a")));
        QVERIFY(!(VLSettingsError::noStore("a") == VLSettingsError::noStore("b")));
        QCOMPARE(VLSettingsError::noStore("s").text(), QStringLiteral("s"));
    }
};

QTEST_GUILESS_MAIN(TestSetting)
#include "tst_setting.moc"
