/*
 * Checks the catalogue of which app asks for which permission, the reason texts that go with it,
 * and the decision whether the process runs as an app. The catalogue tests look rows up by bundle
 * and compare whole lists, which guards size, order and exact identifiers. The reason tests follow
 * the choice from an app's own text to the general text of the kind. The language and the main
 * bundle are process-wide, so cleanup() puts both back after each test and each data row.
 */
#include "Velmora/access/AccessNeeds.h"
#include "Velmora/access/AccessTexts.h"
#include "platform/Bundle.h"

#include <QTest>

class TestAccessNeeds : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void catalogueShape();
    void theAppsOwnRowAsksForAutomationOnly();
    void unknownAppNeedsNothing();
    void reason_data();
    void reason();
    void reasonFallsBackWithinTheRow();
    void phoneRowsAndUsageTexts();
    void isApp_data();
    void isApp();
};

void TestAccessNeeds::cleanup()
{
    Bundle::setMain({});
    VLAccess::resetLanguageForTesting();
}

void TestAccessNeeds::catalogueShape()
{
    const QList<VLAccessNeed> &rows = VLAccess::macNeeds();
    QCOMPARE(rows.size(), 36);
    // Addresses are compared here, not contents: needs() must hand out the very list that
    // macNeeds() returns, not a copy and not the phone list.
    QCOMPARE(&VLAccess::needs(), &rows);
    // The place of the agent matters beyond this list, because the overview builds its rows in
    // catalogue order and its first row is the agent's.
    QCOMPARE(rows.first().bundle, QString::fromLatin1(VLAccess::agentBundle));
    QCOMPARE(rows.first().kinds, QList<VLAccessKind> { VLAccessKind::fullDisk });
    QCOMPARE(rows.last().bundle, QStringLiteral("app.orlin.quorra"));
    QSet<QString> bundles;
    for (const VLAccessNeed &row : rows) {
        QVERIFY2(!row.kinds.isEmpty(), qPrintable(row.bundle));
        // Every own reason belongs to a kind the app asks for and speaks all three languages.
        for (auto reason = row.why.cbegin(); reason != row.why.cend(); ++reason) {
            // Reasons are keyed by the raw word of a kind. A misspelt key decodes to nothing, and
            // a valid one must still be among the kinds of its own row, or its text would never be
            // asked for.
            const auto kind = VLAccess::kindFromRaw(reason.key());
            QVERIFY2(kind && row.kinds.contains(*kind), qPrintable(row.bundle + QLatin1Char(' ') + reason.key()));
            QCOMPARE(reason->size(), 3);
        }
        bundles.insert(row.bundle);
    }
    // The set drops repeats, so 36 entries from 36 rows mean that no bundle occurs twice and a
    // lookup has one possible answer.
    QCOMPARE(bundles.size(), 36);
    const auto pevra = VLAccess::need(QStringLiteral("app.orlin.pevra"));
    QVERIFY(pevra);
    QCOMPARE(pevra->kinds,
        QList<VLAccessKind>({ VLAccessKind::camera, VLAccessKind::microphone, VLAccessKind::automation,
            VLAccessKind::notifications, VLAccessKind::accessibility }));
    // Five kinds and five reasons: as the loop above ties each key to a kind of its row, this app
    // has its own text for each kind it asks for.
    QCOMPARE(pevra->why.size(), 5);
    // Short identifiers are matched exactly like the others.
    QVERIFY(VLAccess::need(QStringLiteral("app.semmic")));
    // The lookup adds or strips no prefix, so the longer form of the same name finds no row.
    QVERIFY(!VLAccess::need(QStringLiteral("app.orlin.semmic")));
}

void TestAccessNeeds::theAppsOwnRowAsksForAutomationOnly()
{
    const auto row = VLAccess::need(QStringLiteral("app.orlin.parcelo"));
    QVERIFY(row);
    // indexOf() counts from zero, so this is the fifteenth row; a row added or removed in front of
    // it shifts the number.
    QCOMPARE(VLAccess::macNeeds().indexOf(*row), 14);
    QCOMPARE(row->app, QStringLiteral("Тосслайн"));
    QCOMPARE(VLAccess::kinds(QStringLiteral("app.orlin.parcelo")), QList<VLAccessKind> { VLAccessKind::automation });
}

// A bundle without a row gives an empty list, not an error. A null string ends the same way, and
// so does a known identifier in capitals, because the comparison is exact.
void TestAccessNeeds::unknownAppNeedsNothing()
{
    QVERIFY(VLAccess::kinds(QStringLiteral("org.example.other")).isEmpty());
    QVERIFY(VLAccess::kinds(QString()).isEmpty());
    QVERIFY(VLAccess::kinds(QStringLiteral("APP.ORLIN.PARCELO")).isEmpty());
}

// The rows walk through the choice of text: the app's own reason, English for a language the texts
// do not have, then the general text when the kind has no own reason, no bundle is given or the
// bundle is not in the catalogue.
void TestAccessNeeds::reason_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<VLAccessKind>("kind");
    QTest::addColumn<QString>("bundle"); // empty: none
    QTest::addColumn<QString>("reason");
    QTest::newRow("own, en") << "en" << VLAccessKind::accessibility << "app.orlin.dralen"
                             << "Dralen hotkeys from anywhere";
    QTest::newRow("own, ru") << "ru" << VLAccessKind::accessibility << "app.orlin.dralen"
                             << "горячие клавиши Дралена из любого места";
    QTest::newRow("own, id") << "id" << VLAccessKind::microphone << "app.orlin.zeyn"
                             << "suara untuk Zeyn (mendikte tugas)";
    QTest::newRow("own, German reads English") << "de" << VLAccessKind::accessibility << "app.orlin.dralen"
                                               << "Dralen hotkeys from anywhere";
    QTest::newRow("kind without own reason") << "en" << VLAccessKind::screen << "app.orlin.dralen"
                                             << "screenshots for reports";
    QTest::newRow("no bundle") << "en" << VLAccessKind::camera << ""
                               << "phone QR code and video";
    // General texts are translated too: this is the camera text of the row above, in Russian.
    QTest::newRow("bundle outside the catalogue") << "ru" << VLAccessKind::camera << "org.example.other"
                                                  << "QR-код телефона и видео";
}

void TestAccessNeeds::reason()
{
    QFETCH(QString, language);
    QFETCH(VLAccessKind, kind);
    QFETCH(QString, bundle);
    QFETCH(QString, reason);
    VLAccess::setLanguage(language);
    // A table cell always holds a string, so an empty one stands for "no bundle" and becomes
    // nullopt before the call.
    const std::optional<QString> app = bundle.isEmpty() ? std::nullopt : std::optional<QString>(bundle);
    QCOMPARE(VLAccess::reason(kind, app), reason);
}

void TestAccessNeeds::reasonFallsBackWithinTheRow()
{
    VLAccess::setLanguage(QStringLiteral("en"));
    // The row is built by hand because catalogue reasons carry three languages each and would not
    // reach the later fallbacks.
    VLAccessNeed row { QStringLiteral("x"), QStringLiteral("X"), { VLAccessKind::camera, VLAccessKind::screen },
        { { QStringLiteral("camera"), { { QStringLiteral("ru"), QStringLiteral("камера") } } },
            { QStringLiteral("screen"), {} } } };
    // Indonesian is asked for and only Russian is present: the app's own Russian text is preferred
    // to the general one.
    QCOMPARE(row.reason(VLAccessKind::camera, QStringLiteral("id")), QStringLiteral("камера"));
    // An empty set of texts counts as no own reason. The general text then follows the language
    // set above, so it comes out in English although "ru" was passed in.
    QCOMPARE(row.reason(VLAccessKind::screen, QStringLiteral("ru")), QStringLiteral("screenshots for reports"));
    row.why[QStringLiteral("camera")] = { { QStringLiteral("id"), QStringLiteral("kamera") } };
    // Indonesian does not step in for Russian: with "kamera" as the only text, the general reason
    // is used.
    QCOMPARE(row.reason(VLAccessKind::camera, QStringLiteral("ru")), QStringLiteral("phone QR code and video"));
}

void TestAccessNeeds::phoneRowsAndUsageTexts()
{
    QCOMPARE(VLAccess::phoneNeeds().size(), 2);
    QCOMPARE(
        VLAccess::phoneNeeds().at(1).kinds, QList<VLAccessKind>({ VLAccessKind::camera, VLAccessKind::localNetwork }));
    // The phone rows never answer for the Mac app of the same identifier.
    QCOMPARE(VLAccess::need(QStringLiteral("app.orlin.os"))->app, QStringLiteral("Rodor Орлина"));
    const auto &plist = VLAccess::plistTexts();
    // Compared as sets because the order of the keys is of no interest. The set is closed: a text
    // for a further kind, such as screen, fails just like a missing one.
    QCOMPARE(QSet<QString>(plist.keyBegin(), plist.keyEnd()),
        QSet<QString>({ "localNetwork", "microphone", "camera", "automation" }));
    QCOMPARE(plist.value(QStringLiteral("automation")).value(QStringLiteral("en")),
        QStringLiteral("To control other apps for you: open a folder, close a simulator."));
}

// With an identifier, either the flag or a path ending in exactly ".app" makes the process an app.
// The flag without an identifier is not enough.
void TestAccessNeeds::isApp_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<bool>("isApp");
    QTest::newRow("the app") << "app.orlin.parcelo"
                             << "/opt/tossline/bin" << true << true;
    QTest::newRow("bare executable with identifier") << "app.orlin.parcelo"
                                                     << "/opt/tossline/bin" << false << false;
    QTest::newRow("flag without identifier") << ""
                                             << "/opt/tossline/bin" << true << false;
    QTest::newRow("bundle location") << "app.orlin.parcelo"
                                     << "/Applications/Tossline.app" << false << true;
    QTest::newRow("extension is case-sensitive") << "app.orlin.parcelo"
                                                 << "/Applications/Tossline.App" << false << false;
    QTest::newRow("nothing described") << ""
                                       << "" << false << false;
}

void TestAccessNeeds::isApp()
{
    QFETCH(QString, identifier);
    QFETCH(QString, path);
    QFETCH(bool, flag);
    Bundle bundle;
    bundle.identifier = identifier;
    bundle.path = path;
    bundle.app = flag;
    Bundle::setMain(bundle);
    // QTEST fetches the expected value from the column of that name itself, so isApp needs no
    // QFETCH above.
    QTEST(VLAccess::isApp(), "isApp");
}

QTEST_GUILESS_MAIN(TestAccessNeeds)
#include "tst_accessneeds.moc"
