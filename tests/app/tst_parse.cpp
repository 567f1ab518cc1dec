/*
 * Runs three parsers over tables of sample input: the text of a firewall tool, a setting in
 * "Enabled = 1" form, and JSON with assertion records. Each _data function fills a table, and the
 * function of the same name runs once per row. The firewall and focus parsers keep "unknown" apart
 * from "no" by an empty optional, while the sharing parser answers false whenever it finds no
 * match.
 */
#include "Parcelo/main/engine/Parse.h"

#include <QTest>

// Test table columns pass through Qt's meta-type system, so the type is declared for it.
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {
// Rows must be streamed with the exact type of the column; a bare true would be a bool and not fit
// a std::optional<bool> column.
const std::optional<bool> yes = true;
const std::optional<bool> no = false;
const std::optional<bool> absent = std::nullopt;
} // namespace

class TestParse : public QObject
{
    Q_OBJECT
private slots:
    void firewallBlockAll_data();
    void firewallBlockAll();
    void sharingEnabled_data();
    void sharingEnabled();
    void focusActive_data();
    void focusActive();
};

void TestParse::firewallBlockAll_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<bool>>("expected");
    QTest::newRow("tool: enabled") << QStringLiteral("Firewall has block all state set to enabled.\n") << yes;
    QTest::newRow("tool: disabled") << QStringLiteral("Firewall has block all state set to disabled.\n") << no;
    QTest::newRow("capitals") << QStringLiteral("Block all ENABLED! ") << yes;
    QTest::newRow("is on") << QStringLiteral("Block all is on") << yes;
    QTest::newRow("mixed-case is off") << QStringLiteral("Block All Is Off") << no;
    // The "on" wording wins wherever it stands in the text. "disabled" does not contain "enabled",
    // so the two words can be told apart by a plain search.
    QTest::newRow("enabled wins over disabled") << QStringLiteral("disabled, then enabled") << yes;
    QTest::newRow("disabled before is off") << QStringLiteral("is off but disabled") << no;
    QTest::newRow("empty") << QString() << absent;
    // An error message from the tool names no state and must come out as unknown, not as off.
    QTest::newRow("neither state") << QStringLiteral("socketfilterfw: permission denied") << absent;
}

void TestParse::firewallBlockAll()
{
    QFETCH(QString, text);
    QFETCH(std::optional<bool>, expected);
    QCOMPARE(Parse::firewallBlockAll(text), expected);
}

void TestParse::sharingEnabled_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("tool: on") << QStringLiteral("{\n    Enabled = 1;\n}\n") << true;
    QTest::newRow("tool: off") << QStringLiteral("{\n    Enabled = 0;\n}\n") << false;
    QTest::newRow("no spaces") << QStringLiteral("Enabled=1") << true;
    QTest::newRow("tab and newline") << QStringLiteral("Enabled\t=\n1") << true;
    // White space around the equals sign includes Unicode spaces, not just blanks and tabs.
    QTest::newRow("no-break and ideographic spaces") << QStringLiteral("Enabled\u00A0=\u30001") << true;
    QTest::newRow("lower case") << QStringLiteral("enabled = 1") << false;
    // A first "Enabled = 0" does not settle the answer; one match with 1 anywhere is enough.
    QTest::newRow("a later key is on") << QStringLiteral("Enabled = 0; Enabled = 1") << true;
    // There are no word limits on either side: "NATEnabled = 10" contains "Enabled = 1" and
    // therefore counts as on.
    QTest::newRow("inside a longer word") << QStringLiteral("NATEnabled = 10") << true;
    QTest::newRow("other value") << QStringLiteral("Enabled = 2") << false;
    QTest::newRow("no equals sign") << QStringLiteral("Enabled 1") << false;
    QTest::newRow("cut short") << QStringLiteral("Enabled =") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestParse::sharingEnabled()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(Parse::sharingEnabled(text), expected);
}

void TestParse::focusActive_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<std::optional<bool>>("expected");
    QTest::newRow("empty data") << QByteArray(R"({"data": []})") << no;
    QTest::newRow("second element active")
        << QByteArray(R"({"data": [{"storeAssertionRecords": []}, {"storeAssertionRecords": [{"x": 1}]}]})") << yes;
    // Only whether the array is empty matters; its elements are not inspected.
    QTest::newRow("records of any type count") << QByteArray(R"({"data": [{"storeAssertionRecords": [0]}]})") << yes;
    QTest::newRow("no records key") << QByteArray(R"({"data": [{"other": [1]}]})") << no;
    // Records of the wrong type count as none, but "data" of the wrong type, as in the next row,
    // makes the whole answer unknown.
    QTest::newRow("records as object is empty")
        << QByteArray(R"({"data": [{"storeAssertionRecords": {"a": 1}}]})") << no;
    QTest::newRow("data is an object") << QByteArray(R"({"data": {"storeAssertionRecords": [1]}})") << absent;
    QTest::newRow("no data key") << QByteArray(R"({"other": []})") << absent;
    QTest::newRow("top-level array") << QByteArray(R"([{"data": []}])") << absent;
    QTest::newRow("string element") << QByteArray(R"({"data": ["x"]})") << absent;
    // The 3 spoils the result although an active element comes first, so a parser may not return
    // at the first hit.
    QTest::newRow("non-object after an active one")
        << QByteArray(R"({"data": [{"storeAssertionRecords": [1]}, 3]})") << absent;
    QTest::newRow("fragment") << QByteArray("true") << absent;
    QTest::newRow("string fragment") << QByteArray(R"("data")") << absent;
    QTest::newRow("not JSON") << QByteArray("\x01\x02 not json") << absent;
    QTest::newRow("empty file") << QByteArray() << absent;
    QTest::newRow("trailing garbage") << QByteArray(R"({"data": []} x)") << absent;
}

void TestParse::focusActive()
{
    QFETCH(QByteArray, bytes);
    QFETCH(std::optional<bool>, expected);
    QCOMPARE(Parse::focusActive(bytes), expected);
}

QTEST_GUILESS_MAIN(TestParse)
#include "tst_parse.moc"
