/*
 * Checks how an application is found by its bundle identifier in the home folder's Applications
 * folder. Each row builds bundles under a fresh TestHome, asks for one identifier and compares the
 * path, or its absence. A separate test puts a FIFO in place of the information file, since a
 * lookup that opens files it finds must not hang on one. Bundles must be in place before the
 * lookup is made.
 */
#include "platform/Workspace.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"

#include <QTest>

#include <sys/stat.h>

namespace {

// The identifier goes in as raw XML, not escaped text, so a row can choose the element type as
// well as the value.
QByteArray infoPlist(const QString &identifierXml)
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<plist version=\"1.0\">\n<dict>\n"
                            "  <key>CFBundleName</key>\n  <string>Some App</string>\n"
                            "  <key>CFBundleIdentifier</key>\n  ";
    return head + identifierXml.toUtf8() + "\n</dict>\n</plist>\n";
}

} // namespace

class TestWorkspace : public QObject
{
    Q_OBJECT

private slots:
    void applicationPath_data();
    void applicationPath();
    void infoFileThatIsAFifoDoesNotStall();
};

void TestWorkspace::applicationPath_data()
{
    // Bundles in the account's Applications folder: name → the identifier's XML (empty: no Info.plist).
    QTest::addColumn<QStringList>("bundles");
    // Matched to bundles by index, so both lists need the same length.
    QTest::addColumn<QStringList>("identifiers");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QString>("found"); // the bundle's name; empty: none

    const QString gaugen = QStringLiteral("<string>app.orlin.gaugen</string>");
    const QString other = QStringLiteral("<string>app.orlin.other</string>");
    QTest::newRow("found among others") << QStringList { "Other.app", "Gaugen.app" } << QStringList { other, gaugen }
                                        << "app.orlin.gaugen"
                                        << "Gaugen.app";
    QTest::newRow("the name does not matter")
        << QStringList { "Monitor.app" } << QStringList { gaugen } << "app.orlin.gaugen"
        << "Monitor.app";
    // B.app is created first, yet A.app must win: the order comes from the names, not from the
    // order of creation.
    QTest::newRow("first by name of two alike")
        << QStringList { "B.app", "A.app" } << QStringList { gaugen, gaugen } << "app.orlin.gaugen"
        << "A.app";
    QTest::newRow("not there") << QStringList { "Other.app" } << QStringList { other } << "app.orlin.gaugen"
                               << "";
    QTest::newRow("without Info.plist") << QStringList { "Gaugen.app" } << QStringList { "" } << "app.orlin.gaugen"
                                        << "";
    // The integer 5 would match "5" if it were turned into text; an identifier has to be a string
    // element.
    QTest::newRow("identifier that is no text")
        << QStringList { "Gaugen.app" } << QStringList { "<integer>5</integer>" } << "5"
        << "";
    // Identifiers are compared with case, so "gaugen" is not "Gaugen".
    QTest::newRow("identifier differs in case")
        << QStringList { "Gaugen.app" } << QStringList { gaugen } << "app.orlin.Gaugen"
        << "";
    QTest::newRow("folder not named .app") << QStringList { "Gaugen" } << QStringList { gaugen } << "app.orlin.gaugen"
                                           << "";
    // An empty request finds nothing, even though a bundle with an equally empty identifier
    // exists.
    QTest::newRow("empty identifier") << QStringList { "Gaugen.app" } << QStringList { "<string></string>" } << ""
                                      << "";
}

void TestWorkspace::applicationPath()
{
    QFETCH(QStringList, bundles);
    QFETCH(QStringList, identifiers);
    QFETCH(QString, wanted);
    QFETCH(QString, found);
    TestHome home;
    for (int i = 0; i < bundles.size(); ++i) {
        const QString bundle = home.file(QStringLiteral("Applications/") + bundles[i]);
        QVERIFY(QDir().mkpath(bundle + QStringLiteral("/Contents")));
        // Here the Contents folder stays without an information file, while an identifier of
        // "<string></string>" still writes one.
        if (!identifiers[i].isEmpty())
            QVERIFY(writeFile(bundle + QStringLiteral("/Contents/Info.plist"), infoPlist(identifiers[i])));
    }
    // A plain file with an application's name is no bundle.
    QVERIFY(writeFile(
        home.file(QStringLiteral("Applications/Loose.app")), infoPlist(QStringLiteral("<string>x</string>"))));

    // The lookup is repeated in each row under another home, so an answer kept from an earlier row
    // would give a wrong path.
    const std::optional<QString> path = Workspace::shared().applicationPath(wanted);
    // Rows that expect no match end here, before the optional is dereferenced.
    if (found.isEmpty()) {
        QVERIFY(!path);
        return;
    }
    QVERIFY(path);
    QCOMPARE(*path, home.file(QStringLiteral("Applications/") + found));
}

void TestWorkspace::infoFileThatIsAFifoDoesNotStall()
{
    TestHome home;
    const QString contents = home.file(QStringLiteral("Applications/Gaugen.app/Contents"));
    QVERIFY(QDir().mkpath(contents));
    // Nobody writes to this FIFO, so a blocking open would wait on it. No time is measured: coming
    // back at all, with no match, is the result wanted.
    QCOMPARE(::mkfifo(QFile::encodeName(contents + QStringLiteral("/Info.plist")).constData(), 0600), 0);
    QVERIFY(!Workspace::shared().applicationPath(QStringLiteral("app.orlin.gaugen")));
}

QTEST_GUILESS_MAIN(TestWorkspace)
#include "tst_workspace.moc"
