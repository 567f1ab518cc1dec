/*
 * Pins down the text forms and small helpers of the permission kinds and states, so that a changed
 * spelling, order or address shows as a failed comparison. Table-driven tests take the kinds and
 * states to their raw words and back, and check the icon name, the ok flag and the settings
 * address beside them. Near-miss words must decode to nothing. The last tests build single values
 * by hand to check URL escaping and the identity of an item. The tests share no state, so they can
 * run in any order.
 */
#include "Velmora/access/AccessKind.h"

#include <QTest>

// Qt Test finds the tests through the private slots: a slot ending in _data fills a table, and the
// slot of the same name without the suffix runs once for each row.
class TestAccessKind : public QObject
{
    Q_OBJECT
private slots:
    void kindRawValues_data();
    void kindRawValues();
    void allKindsInDeclarationOrder();
    void onlyExactRawValuesDecode_data();
    void onlyExactRawValuesDecode();
    void stateRawValuesAndOk_data();
    void stateRawValuesAndOk();
    void settingsURL_data();
    void settingsURL();
    void oddBundleStaysOneAddress();
    void itemIdentityIgnoresState();
};

// The words are written out here instead of being read from allKinds(), so a renamed raw value
// cannot change both sides of the comparison. A new kind needs a row here and a place in
// allKindsInDeclarationOrder().
void TestAccessKind::kindRawValues_data()
{
    QTest::addColumn<VLAccessKind>("kind");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("symbol");
    QTest::newRow("fullDisk") << VLAccessKind::fullDisk << "fullDisk"
                              << "internaldrive.fill";
    QTest::newRow("localNetwork") << VLAccessKind::localNetwork << "localNetwork"
                                  << "wifi.router.fill";
    QTest::newRow("notifications") << VLAccessKind::notifications << "notifications"
                                   << "bell.badge.fill";
    QTest::newRow("accessibility") << VLAccessKind::accessibility << "accessibility"
                                   << "keyboard.fill";
    QTest::newRow("screen") << VLAccessKind::screen << "screen"
                            << "rectangle.dashed.badge.record";
    QTest::newRow("microphone") << VLAccessKind::microphone << "microphone"
                                << "mic.fill";
    QTest::newRow("camera") << VLAccessKind::camera << "camera"
                            << "camera.fill";
    QTest::newRow("automation") << VLAccessKind::automation << "automation"
                                << "gearshape.2.fill";
}

void TestAccessKind::kindRawValues()
{
    QFETCH(VLAccessKind, kind);
    QFETCH(QString, raw);
    QFETCH(QString, symbol);
    QCOMPARE(VLAccess::rawValue(kind), raw);
    QCOMPARE(VLAccess::symbol(kind), symbol);
    // The way back, from "camera" to VLAccessKind::camera. Decoding returns an optional, so the
    // expected kind is wrapped as well.
    QCOMPARE(VLAccess::kindFromRaw(raw), std::optional<VLAccessKind>(kind));
}

// Collects the raw words into one list, so a missing, extra, repeated or moved kind fails the same
// comparison.
void TestAccessKind::allKindsInDeclarationOrder()
{
    QStringList raw;
    for (VLAccessKind kind : VLAccess::allKinds())
        raw << VLAccess::rawValue(kind);
    QCOMPARE(raw,
        QStringList({ "fullDisk", "localNetwork", "notifications", "accessibility", "screen", "microphone", "camera",
            "automation" }));
}

// Each row misses a real kind in one way: letter case, a leading space, no text, or a word that
// belongs to a state.
void TestAccessKind::onlyExactRawValuesDecode_data()
{
    QTest::addColumn<QString>("raw");
    QTest::newRow("capitalised") << "FullDisk";
    QTest::newRow("lower case") << "fulldisk";
    QTest::newRow("upper case") << "FULLDISK";
    QTest::newRow("empty") << "";
    QTest::newRow("padded") << " fullDisk";
    QTest::newRow("state word") << "granted";
}

void TestAccessKind::onlyExactRawValuesDecode()
{
    QFETCH(QString, raw);
    // The optional must be empty. A decoder that trimmed its input or ignored case would accept "
    // fullDisk" or "FULLDISK" and fail here.
    QVERIFY(!VLAccess::kindFromRaw(raw));
}

void TestAccessKind::stateRawValuesAndOk_data()
{
    QTest::addColumn<VLAccessState>("state");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<bool>("ok");
    QTest::newRow("granted") << VLAccessState::granted << "granted" << true;
    QTest::newRow("denied") << VLAccessState::denied << "denied" << false;
    QTest::newRow("notDetermined") << VLAccessState::notDetermined << "notDetermined" << false;
    // An unknown state is not ok, just like notDetermined and denied; granted is the one row with
    // true.
    QTest::newRow("unknown") << VLAccessState::unknown << "unknown" << false;
}

void TestAccessKind::stateRawValuesAndOk()
{
    QFETCH(VLAccessState, state);
    QFETCH(QString, raw);
    QFETCH(bool, ok);
    QCOMPARE(VLAccess::rawValue(state), raw);
    QCOMPARE(VLAccess::stateFromRaw(raw), std::optional<VLAccessState>(state));
    // State words are case-sensitive too: "granted" decodes and "GRANTED" must not. The four words
    // all contain lower-case letters, so toUpper() gives a different text in each row.
    QVERIFY(!VLAccess::stateFromRaw(raw.toUpper()));
    QCOMPARE(VLAccess::ok(state), ok);
}

void TestAccessKind::settingsURL_data()
{
    QTest::addColumn<VLAccessKind>("kind");
    QTest::addColumn<QString>("withBundle");
    QTest::addColumn<QString>("withoutBundle");
    const QString security = QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_");
    const QString notifications
        = QStringLiteral("x-apple.systempreferences:com.apple.Notifications-Settings.extension");
    // The notifications page takes the bundle as its id parameter, so its two columns differ. The
    // security pages are chosen by their Privacy_ suffix and leave the bundle out.
    QTest::newRow("notifications") << VLAccessKind::notifications << notifications + "?id=app.orlin.parcelo"
                                   << notifications;
    // The suffix is not simply the raw word with a capital: fullDisk opens Privacy_AllFiles and
    // screen opens Privacy_ScreenCapture.
    QTest::newRow("fullDisk") << VLAccessKind::fullDisk << security + "AllFiles" << security + "AllFiles";
    QTest::newRow("localNetwork") << VLAccessKind::localNetwork << security + "LocalNetwork"
                                  << security + "LocalNetwork";
    QTest::newRow("accessibility") << VLAccessKind::accessibility << security + "Accessibility"
                                   << security + "Accessibility";
    QTest::newRow("screen") << VLAccessKind::screen << security + "ScreenCapture" << security + "ScreenCapture";
    QTest::newRow("microphone") << VLAccessKind::microphone << security + "Microphone" << security + "Microphone";
    QTest::newRow("camera") << VLAccessKind::camera << security + "Camera" << security + "Camera";
    QTest::newRow("automation") << VLAccessKind::automation << security + "Automation" << security + "Automation";
}

void TestAccessKind::settingsURL()
{
    QFETCH(VLAccessKind, kind);
    QFETCH(QString, withBundle);
    QFETCH(QString, withoutBundle);
    QCOMPARE(VLAccess::settingsURL(kind, QStringLiteral("app.orlin.parcelo")).toString(), withBundle);
    // Without a bundle the whole query is dropped, so the notifications address ends at
    // ".extension" with no empty id behind it.
    QCOMPARE(VLAccess::settingsURL(kind).toString(), withoutBundle);
}

void TestAccessKind::oddBundleStaysOneAddress()
{
    // These characters have a meaning in a URL: left raw, & would start a second parameter and #
    // would begin a fragment.
    const QUrl url = VLAccess::settingsURL(VLAccessKind::notifications, QStringLiteral("app.x?id=1&y #z"));
    QVERIFY(url.isValid());
    // Read fully encoded so that the escapes themselves are compared: ? becomes %3F, = becomes
    // %3D, & becomes %26, the space %20 and # %23. That leaves id as the single parameter.
    QCOMPARE(url.query(QUrl::FullyEncoded), QStringLiteral("id=app.x%3Fid%3D1%26y%20%23z"));
    QVERIFY(!url.hasFragment());
}

void TestAccessKind::itemIdentityIgnoresState()
{
    const VLAccessItem granted { VLAccessKind::automation, QStringLiteral("app.orlin.parcelo"),
        QStringLiteral("Тосслайн"), VLAccessState::granted, QString() };
    VLAccessItem denied = granted;
    denied.state = VLAccessState::denied;
    // The identity is the raw kind and the bundle joined by |. A row keeps it while its state
    // changes, and operator== still tells the two values apart.
    QCOMPARE(granted.id(), QStringLiteral("automation|app.orlin.parcelo"));
    QCOMPARE(denied.id(), granted.id());
    QVERIFY(!(denied == granted));
    // The detail takes part in equality as well: the same state with a new note is a different
    // value.
    VLAccessItem noted = granted;
    noted.detail = QStringLiteral("note");
    QVERIFY(!(noted == granted));
    QVERIFY(VLAccessItem(granted) == granted);
}

QTEST_GUILESS_MAIN(TestAccessKind)
#include "tst_accesskind.moc"
