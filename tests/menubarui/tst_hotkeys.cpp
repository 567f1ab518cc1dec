/*
 * Checks the conversion of hot keys between three forms: text such as ⌃⌥K, a key code with a
 * modifier mask, and the code and flags of a key event. Tables pin each direction by itself,
 * including input that has to be refused. The last test then runs through the codes below 128 and
 * sends what text() prints back through parse(). Reading is the lenient side and printing the
 * strict one: parse() takes symbols in any order and any letter case, text() has one fixed form.
 */
#include "Velmora/menubar/HotKeys.h"

#include <QTest>

class TestHotKeys : public QObject
{
    Q_OBJECT
private slots:
    void parseText_data();
    void parseText();
    void printsInTableOrder_data();
    void printsInTableOrder();
    void parseEvent_data();
    void parseEvent();
    void keyNames_data();
    void keyNames();
    void everyTableKeyRoundTrips();
};

void TestHotKeys::parseText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<quint32>("keyCode");
    QTest::addColumn<quint32>("modifiers");

    // The mask is a sum of bits: 0x1000 for ⌃ and 0x800 for ⌥ make 0x1800. ⇧ is 0x200 and ⌘ is
    // 0x100.
    QTest::newRow("⌃⌥K") << QStringLiteral("⌃⌥K") << true << 40u << 0x1800u;
    QTest::newRow("spaces, lower case") << QStringLiteral("⌥ ⌃ k") << true << 40u << 0x1800u;
    QTest::newRow("symbols after the key") << QStringLiteral("k⌥⌃") << true << 40u << 0x1800u;
    // The bits are combined, not added: ⌘ twice stays 0x100, where a sum would give 0x200 and mean
    // ⇧.
    QTest::newRow("repeated symbol") << QStringLiteral("⌘⌘K") << true << 40u << 0x100u;
    // Function keys are accepted without a modifier. K and Space below are refused, as they would
    // take an ordinary typing key away.
    QTest::newRow("F5 alone") << QStringLiteral("F5") << true << 96u << 0u;
    QTest::newRow("f12 lower case alone") << QStringLiteral("f12") << true << 111u << 0u;
    // The letter F passes without a modifier, unlike K in the next row.
    QTest::newRow("letter F alone") << QStringLiteral("F") << true << 3u << 0u;
    QTest::newRow("K alone") << QStringLiteral("K") << false << 0u << 0u;
    QTest::newRow("Space alone") << QStringLiteral("Space") << false << 0u << 0u;
    QTest::newRow("⌘Space") << QStringLiteral("⌘Space") << true << 49u << 0x100u;
    QTest::newRow("⌘ space") << QStringLiteral("⌘ space") << true << 49u << 0x100u;
    // The return key is known by its symbol alone, as the next row shows; the word Enter is no
    // name in the table.
    QTest::newRow("⌘Enter") << QStringLiteral("⌘Enter") << false << 0u << 0u;
    QTest::newRow("⌘⏎") << QStringLiteral("⌘⏎") << true << 36u << 0x100u;
    QTest::newRow("all four") << QStringLiteral("⌘⇧⌥⌃=") << true << 24u << 0x1B00u;
    QTest::newRow("grave") << QStringLiteral("⌃`") << true << 50u << 0x1000u;
    QTest::newRow("PgDn any case") << QStringLiteral("⌥pgdn") << true << 121u << 0x800u;
    // What is left without the modifiers must be one key name as a whole, and "KL" is none.
    QTest::newRow("two keys") << QStringLiteral("⌃KL") << false << 0u << 0u;
    QTest::newRow("modifiers only") << QStringLiteral("⌃⌥") << false << 0u << 0u;
    QTest::newRow("empty") << QString() << false << 0u << 0u;
}

void TestHotKeys::parseText()
{
    QFETCH(QString, text);
    QFETCH(bool, parses);
    QFETCH(quint32, keyCode);
    QFETCH(quint32, modifiers);
    const auto key = VLHotKey::parse(text);
    // Compared before the branch, so a refused text cannot slip by. The zeros in the rows that do
    // not parse are fillers and are not compared.
    QCOMPARE(key.has_value(), parses);
    if (key) {
        QCOMPARE(key->keyCode, keyCode);
        QCOMPARE(key->modifiers, modifiers);
    }
}

void TestHotKeys::printsInTableOrder_data()
{
    QTest::addColumn<quint32>("keyCode");
    QTest::addColumn<quint32>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::newRow("⌃⌥K") << 40u << 0x1800u << QStringLiteral("⌃⌥K");
    // The output order is ⌃⌥⇧⌘, whatever order the text was typed in, so equal hot keys print
    // alike.
    QTest::newRow("all four") << 0u << 0x1B00u << QStringLiteral("⌃⌥⇧⌘A");
    QTest::newRow("F5") << 96u << 0u << QStringLiteral("F5");
    QTest::newRow("⌘Space") << 49u << 0x100u << QStringLiteral("⌘Space");
    // Printing does not fail: a code without a name becomes a question mark.
    QTest::newRow("unknown code") << 10u << 0x100u << QStringLiteral("⌘?");
    // The unknown bit is dropped and leaves a plain K, which parse() would refuse. A printed text
    // reads back only if the hot key was a valid one.
    QTest::newRow("unknown mask bits ignored") << 40u << 0x1u << QStringLiteral("K");
}

void TestHotKeys::printsInTableOrder()
{
    QFETCH(quint32, keyCode);
    QFETCH(quint32, modifiers);
    QFETCH(QString, text);
    // The outer parentheses are needed because the preprocessor would take the comma inside the
    // braces as one between macro arguments.
    QCOMPARE((VLHotKey { keyCode, modifiers }.text()), text);
}

void TestHotKeys::parseEvent_data()
{
    QTest::addColumn<quint16>("keyCode");
    QTest::addColumn<quint64>("flags");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<quint32>("modifiers");
    QTest::newRow("F5, no flags") << quint16(96) << quint64(0) << true << 0u;
    QTest::newRow("K, no flags") << quint16(40) << quint64(0) << false << 0u;
    // Events carry other bits than the mask: 0x40000 is ⌃ and 0x80000 is ⌥, translated to 0x1000
    // and 0x800.
    QTest::newRow("K, control option") << quint16(40) << quint64(0x40000 | 0x80000) << true << 0x1800u;
    // 0x100000 is ⌘ and 0x20000 is ⇧, which give 0x100 + 0x200 = 0x300. The bit 0x10000 has no
    // counterpart and is ignored.
    QTest::newRow("K, command shift, other flags")
        << quint16(40) << quint64(0x100000 | 0x20000 | 0x10000) << true << 0x300u;
    // A code without a name is refused even with ⌘ held, whereas text() would print it with a
    // question mark.
    QTest::newRow("code outside the table") << quint16(10) << quint64(0x100000) << false << 0u;
}

void TestHotKeys::parseEvent()
{
    QFETCH(quint16, keyCode);
    QFETCH(quint64, flags);
    QFETCH(bool, parses);
    QFETCH(quint32, modifiers);
    const auto key = VLHotKey::parse(keyCode, flags);
    QCOMPARE(key.has_value(), parses);
    if (key) {
        QCOMPARE(key->keyCode, quint32(keyCode));
        QCOMPARE(key->modifiers, modifiers);
    }
}

// The codes follow no order that could be computed, for example 122 for F1 but 120 for F2, so a
// slip in the table shows only in rows like these.
void TestHotKeys::keyNames_data()
{
    QTest::addColumn<quint32>("keyCode");
    QTest::addColumn<QString>("name");
    QTest::newRow("A") << 0u << QStringLiteral("A");
    QTest::newRow("S") << 1u << QStringLiteral("S");
    QTest::newRow("B") << 11u << QStringLiteral("B");
    QTest::newRow("=") << 24u << QStringLiteral("=");
    QTest::newRow("grave") << 50u << QStringLiteral("`");
    QTest::newRow("backslash") << 42u << QStringLiteral("\\");
    QTest::newRow("Space") << 49u << QStringLiteral("Space");
    QTest::newRow("return") << 36u << QStringLiteral("⏎");
    QTest::newRow("tab") << 48u << QStringLiteral("⇥");
    QTest::newRow("delete") << 51u << QStringLiteral("⌫");
    QTest::newRow("escape") << 53u << QStringLiteral("⎋");
    QTest::newRow("F1") << 122u << QStringLiteral("F1");
    QTest::newRow("F2") << 120u << QStringLiteral("F2");
    QTest::newRow("F3") << 99u << QStringLiteral("F3");
    QTest::newRow("F4") << 118u << QStringLiteral("F4");
    QTest::newRow("F6") << 97u << QStringLiteral("F6");
    QTest::newRow("F7") << 98u << QStringLiteral("F7");
    QTest::newRow("F8") << 100u << QStringLiteral("F8");
    QTest::newRow("F9") << 101u << QStringLiteral("F9");
    QTest::newRow("F10") << 109u << QStringLiteral("F10");
    QTest::newRow("F11") << 103u << QStringLiteral("F11");
    QTest::newRow("F12") << 111u << QStringLiteral("F12");
    QTest::newRow("left") << 123u << QStringLiteral("←");
    QTest::newRow("right") << 124u << QStringLiteral("→");
    QTest::newRow("down") << 125u << QStringLiteral("↓");
    QTest::newRow("up") << 126u << QStringLiteral("↑");
    QTest::newRow("Home") << 115u << QStringLiteral("Home");
    QTest::newRow("End") << 119u << QStringLiteral("End");
    QTest::newRow("PgUp") << 116u << QStringLiteral("PgUp");
    QTest::newRow("PgDn") << 121u << QStringLiteral("PgDn");
}

void TestHotKeys::keyNames()
{
    QFETCH(quint32, keyCode);
    QFETCH(QString, name);
    QCOMPARE(VLHotKey::keyName(keyCode), std::optional<QString>(name));
    // Most names are refused on their own, so ⌃ is put in front to check every row in the reading
    // direction too.
    QCOMPARE(VLHotKey::parse(QStringLiteral("⌃") + name), std::optional<VLHotKey>(VLHotKey { keyCode, 0x1000 }));
}

// With a modifier, every key of the table prints and reads back to itself: the 72 names are
// distinct and cover distinct codes.
void TestHotKeys::everyTableKeyRoundTrips()
{
    int found = 0;
    for (quint32 code = 0; code < 128; ++code) {
        // Codes without a name are gaps in the table, not failures; the count at the end keeps too
        // many gaps from passing.
        if (!VLHotKey::keyName(code))
            continue;
        ++found;
        const VLHotKey key { code, VLHotKey::option };
        // If two codes shared a name, parse() could return only one of them and the comparison
        // would fail for the other.
        QCOMPARE(VLHotKey::parse(key.text()), std::optional<VLHotKey>(key));
    }
    // This number has to change together with the table whenever a key is added or removed.
    QCOMPARE(found, 72);
}

QTEST_GUILESS_MAIN(TestHotKeys)
#include "tst_hotkeys.moc"
