#include "Velmora/lab/QueueLive.h"
#include "Velmora/projects/ProjectsScan.h"

#include "ProjectTree.h"
#include "Velmora/core/IcuRegex.h"
#include "support/HostileFiles.h"
#include "support/TimeBound.h"

#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTest>

namespace {

using Text = std::optional<QString>;

// Makes an absent value visible in a QString column and keeps it apart from an empty string, which
// would be a different result.
QString opt(const Text &text)
{
    return text.value_or(QStringLiteral("<none>"));
}

// The byte order mark in front is what tells a reader that the bytes are UTF-16 and which half of
// each unit comes first.
QByteArray utf16(const QString &text)
{
    return QStringEncoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom).encode(text);
}

// Must stay the same text as the fallback in opt(), or rows that expect an absent name could no
// longer match.
const QString none = QStringLiteral("<none>");

} // namespace

class TestProjectInspection : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void clean_data();
    void clean();
    void titleLine_data();
    void titleLine();
    void nameIn_data();
    void nameIn();
    void json();
    void names_data();
    void names();
    void sourceOrder_data();
    void sourceOrder();
    void stringsInUtf16();
    void nameRootsLeaveOutTheFolderAboveItsOwnRoot();
    void inspectFlutterProject();
    void fallbackEnglishNames_data();
    void fallbackEnglishNames();
    void kind_data();
    void kind();
    void readmeCutAtItsLimit_data();
    void readmeCutAtItsLimit();
    void iconOrder_data();
    void iconOrder();
    void hostileFilesDoNotStallInspect_data();
    void hostileFilesDoNotStallInspect();
    void longStringsTablesStayQuick_data();
    void longStringsTablesStayQuick();
    void longGradleFilesStayQuick_data();
    void longGradleFilesStayQuick();
    void stringsNamesFollowThePatterns();
    void androidIdsFollowThePattern();
};

// Qt Test calls this after each test function and after each row of a table, also when a check
// failed. Without it, the folder that kind() declares not to be a game would still be set for the
// rows that follow.
void TestProjectInspection::cleanup()
{
    VLProjectsScan::setGameFoldersForTesting({});
    VLProjectsScan::setNotGamesForTesting({});
}

void TestProjectInspection::clean_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cleaned");
    QTest::newRow("trimmed") << " \n Atlas\t\n"
                             << "Atlas";
    // Text that is blank after trimming becomes absent, not empty, so a search can go on to the
    // next source. Unresolved references, as in the next two rows, are treated the same way.
    QTest::newRow("spaces only") << "   " << none;
    QTest::newRow("build variable") << "$(PRODUCT_NAME)" << none;
    QTest::newRow("android reference") << "@string/app_name" << none;
    QTest::newRow("absent") << none << none;
}

void TestProjectInspection::clean()
{
    QFETCH(QString, text);
    QTEST(opt(VLProjectsScan::clean(text == none ? Text() : Text(text))), "cleaned");
}

void TestProjectInspection::titleLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    // A second-level heading is enough if it comes first, and the later top-level one does not
    // replace it. Stars, backticks and the blanks at the end are removed from the title.
    QTest::newRow("first heading") << "intro\n\n## **Атлас** `app` \t\n# Second"
                                   << "Атлас app";
    // No heading gives an empty string here, not the absent marker, since titleLine() returns a
    // plain string.
    QTest::newRow("none") << "plain\ntext"
                          << "";
    // Fifteen lines of text, each followed by a blank one, put the heading of the first row on the
    // sixteenth line that is not blank.
    QString late;
    for (int i = 0; i < 15; ++i)
        late += QStringLiteral("line\n\n");
    QTest::newRow("past fifteen lines") << late + QStringLiteral("# Late") << "";
    // Taking the text from field 2 on drops one "line" and its blank line. Fourteen remain, so the
    // heading is the fifteenth line with text although it is the 29th in the file: blank lines do
    // not use up the limit.
    QTest::newRow("fifteenth line") << late.section(QLatin1Char('\n'), 2) + QStringLiteral("# Late") << "Late";
}

void TestProjectInspection::titleLine()
{
    QFETCH(QString, text);
    QTEST(VLProjectsScan::titleLine(text), "title");
}

void TestProjectInspection::nameIn_data()
{
    QTest::addColumn<QString>("heading");
    QTest::addColumn<bool>("plain");
    QTest::addColumn<QString>("name");
    QTest::newRow("before dash") << "Атлас — утилита" << true << "Атлас";
    QTest::newRow("spec prefix") << "ТЗ: Атлас" << true << "Атлас";
    // Both ends are cut: the project number in front and the bracketed note behind.
    QTest::newRow("project number prefix") << "p12 Atlas (mac)" << true << "Atlas";
    QTest::newRow("version") << "Версия 2" << true << none;
    // Four words are too long for a plain name. In the next row the heading is just as wordy, but
    // the quoted part is taken instead.
    QTest::newRow("four words") << "Один два три четыре" << true << none;
    QTest::newRow("four words, quoted name") << "Про игру «Атлас» для всех" << true << "Атлас";
    // With plain set to false only a quoted name counts. The row after it has a heading that would
    // pass as plain and gets nothing.
    QTest::newRow("quoted, not plain") << "Задание «Морской бой»" << false << "Морской бой";
    QTest::newRow("unquoted, not plain") << "Атлас" << false << none;
    // Quotes do not save a name that starts in lower case, and the heading around it starts in
    // lower case too, so no candidate is left.
    QTest::newRow("quoted lower case") << "про «атлас» тут" << true << none;
    QTest::newRow("lower case") << "атлас" << true << none;
    QTest::newRow("one letter") << "A" << true << none;
    QTest::newRow("report") << "Отчёт, часть 2" << true << none;
}

void TestProjectInspection::nameIn()
{
    QFETCH(QString, heading);
    QFETCH(bool, plain);
    QTEST(opt(VLProjectsScan::nameIn(heading, plain)), "name");
}

void TestProjectInspection::json()
{
    ProjectTree tree;
    QVERIFY(tree.add({ QStringLiteral("object.json={\"ru\": \"А\"}"), QStringLiteral("array.json=[1]"),
        QStringLiteral("bad.json={") }));
    QCOMPARE(VLProjectsScan::json(tree.path(QStringLiteral("object.json")))->value(QStringLiteral("ru")).toString(),
        QStringLiteral("А"));
    // The array is valid JSON, but callers look up keys, so anything other than an object is
    // refused just like broken or missing files.
    QVERIFY(!VLProjectsScan::json(tree.path(QStringLiteral("array.json"))));
    QVERIFY(!VLProjectsScan::json(tree.path(QStringLiteral("bad.json"))));
    QVERIFY(!VLProjectsScan::json(tree.path(QStringLiteral("missing.json"))));
}

void TestProjectInspection::names_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("ru");
    QTest::addColumn<QString>("en");

    const QString enStrings
        = QStringLiteral("ios/Runner/en.lproj/InfoPlist.strings=\"CFBundleDisplayName\" = \"Atlas\";");
    // The placeholder takes the app name, so the same file can be made with a Cyrillic or a Latin
    // one; the letters decide which language it counts for.
    const QString values
        = QStringLiteral("android/app/src/main/res/values/strings.xml=<string name=\"app_name\">%1</string>");
    // The two languages are searched separately: the names file gives only the Russian name, and
    // the English search goes on to the strings table.
    QTest::newRow("names file and strings")
        << QStringList { QStringLiteral("names.json={\"ru\": \"Атлас\"}"), enStrings } << "Атлас"
        << "Atlas";
    // A blank value and a build variable do not end the search. Russian falls through to the
    // Android resources and English to the strings table.
    QTest::newRow("names file blank or a variable")
        << QStringList { QStringLiteral("names.json={\"ru\": \"  \", \"en\": \"$(NAME)\"}"), enStrings,
               values.arg(QStringLiteral("Атлас")) }
        << "Атлас"
        << "Atlas";
    QTest::newRow("ru strings") << QStringList {
        QStringLiteral("ios/Runner/ru.lproj/InfoPlist.strings=CFBundleName = \"Атлас\";")
    } << "Атлас" << none;
    // A name in Latin letters is not accepted as Russian just because it lies in the Russian
    // table, and it is not passed on as the English name either.
    QTest::newRow("latin ru strings ignored")
        << QStringList { QStringLiteral("ios/Runner/ru.lproj/InfoPlist.strings=CFBundleName = \"Atlas\";") } << none
        << "Project";
    QTest::newRow("base strings") << QStringList {
        QStringLiteral("macos/Runner/Base.lproj/InfoPlist.strings=CFBundleDisplayName = \"Atlas\";")
    } << none << "Atlas";
    QTest::newRow("strings before android")
        << QStringList { enStrings, values.arg(QStringLiteral("Other")) } << none << "Atlas";
    QTest::newRow("android cyrillic default") << QStringList { values.arg(QStringLiteral("Атлас")) } << "Атлас" << none;
    QTest::newRow("android latin default") << QStringList { values.arg(QStringLiteral("Atlas")) } << none << "Atlas";
    // The default resources hold another Cyrillic name. The Russian folder goes first, and the
    // leftover must not turn up as the English name.
    QTest::newRow("android russian values") << QStringList {
        QStringLiteral("android/app/src/main/res/values-ru/strings.xml=<string name=\"app_name\">Атлас</string>"),
        values.arg(QStringLiteral("Другой"))
    } << "Атлас" << none;
    QTest::newRow("info plist") << QStringList {
        QStringLiteral("ios/Runner/Info.plist=<key>CFBundleDisplayName</key>\n\t<string>Atlas</string>")
    } << none << "Atlas";
    QTest::newRow("manifest label") << QStringList {
        QStringLiteral("android/app/src/main/AndroidManifest.xml=android:label=\"Atlas\"")
    } << none << "Atlas";
    QTest::newRow("manifest label reference")
        << QStringList { QStringLiteral("android/app/src/main/AndroidManifest.xml=android:label=\"@string/x\"") }
        << none << "Project";
    // The title sits under a regional key here, and ru-RU is accepted as well as a bare language
    // code. The app store listing in the next row uses "name" where this one uses "title".
    QTest::newRow("play listing ru-RU") << QStringList { QStringLiteral(
        "store/play/listing.json={\"ru-RU\": {\"title\": \"Атлас\"}, \"en\": {\"title\": \"Atlas\"}}") }
                                        << "Атлас"
                                        << "Atlas";
    // "en" comes first in the file and "en-US" still wins, so the order of preference does not
    // follow the order of the text.
    QTest::newRow("app store en-US first") << QStringList {
        QStringLiteral("store/appstore/listing.json={\"en\": {\"name\": \"Old\"}, \"en-US\": {\"name\": \"Atlas\"}}")
    } << none << "Atlas";
    // A bundle name with a hyphen is not taken as a display name; the same script with a name free
    // of hyphens, in the next row, gives one.
    QTest::newRow("bundle folder with hyphen")
        << QStringList { QStringLiteral("build.sh=cp -r build/Demo-Test.app x") } << none << "Project";
    QTest::newRow("bundle folder") << QStringList { QStringLiteral("build.sh=cp -r build/Atlas.app x") } << none
                                   << "Atlas";
    // In the file itself the quotes have a backslash before them, as in a script that prints the
    // property list from a quoted string. They must be recognised and kept out of the name.
    QTest::newRow("script display name") << QStringList {
        QStringLiteral("mac/make-app.sh=CFBundleDisplayName = \\\"Атлас\\\"")
    } << "Атлас" << none;
    QTest::newRow("readme heading") << QStringList { QStringLiteral("ОТКРОЙ МЕНЯ.md=# Атлас — утилита") } << "Атлас"
                                    << none;
    QTest::newRow("readme version heading")
        << QStringList { QStringLiteral("ОТКРОЙ МЕНЯ.md=# Версия 2") } << none << "Project";
    // The notes file has a quoted name too, so only its file name can exclude it: a versioned spec
    // is read for the name, other specs are not.
    QTest::newRow("only main and versioned specs")
        << QStringList { QStringLiteral("ТЗ-заметки.md=# «Другой»"), QStringLiteral("ТЗ_v2.md=# ТЗ «Атлас»") }
        << "Атлас" << none;
    // The readme heading above gives its name without quotes, but a spec heading needs them,
    // because it often describes the task and not the product.
    QTest::newRow("spec needs quotes") << QStringList { QStringLiteral("ТЗ.md=# Атлас") } << none << "Project";
    // The last step cuts a bracketed project number and a closing "by" part, whatever source the
    // name came from.
    QTest::newRow("final cleaning") << QStringList { QStringLiteral(
        "names.json={\"ru\": \"Атлас (П12)\", \"en\": \"Atlas by Orlin Phone\"}") }
                                    << "Атлас"
                                    << "Atlas";
    // An English name that only repeats the Russian one is dropped.
    QTest::newRow("english equal to russian")
        << QStringList { QStringLiteral("names.json={\"ru\": \"Атлас\", \"en\": \"Атлас\"}") } << "Атлас" << none;
}

void TestProjectInspection::names()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, ru);
    QFETCH(QString, en);
    // The folder is named so that the fallback of inspect() becomes the known text "Project".
    ProjectTree tree(QStringLiteral("project"));
    QVERIFY(tree.add(entries));
    const auto found = VLProjectsScan::names(tree.dir(), QString());
    QCOMPARE(opt(found.ru), ru);
    // "Project" stands for no English name here, and shows the fallback of the inspection.
    QCOMPARE(opt(found.en), en == QLatin1String("Project") ? none : en);
    // names() leaves the English name absent, while inspect() fills it from the folder name, so
    // both results are checked for such a row.
    if (en == QLatin1String("Project") && ru == none)
        QCOMPARE(VLProjectsScan::inspect(tree.dir(), {}).nameEn, en);
}

namespace {

// Every place a project states its English name, each naming a different one, in the order the
// name search consults them.
const QList<QPair<QString, QString>> &namedSources()
{
    // Built on first use and then shared. No two entries write the same path, which is why the
    // script and the bundle use build.sh and mac/build.sh; with one path, the later entry would
    // replace the earlier. A new source belongs at the position where the search reaches it.
    static const QList<QPair<QString, QString>> sources = {
        { QStringLiteral("Names"), QStringLiteral("names.json={\"en\": \"Names\"}") },
        { QStringLiteral("Strings"),
            QStringLiteral("ios/Runner/en.lproj/InfoPlist.strings=\"CFBundleDisplayName\" = \"Strings\";") },
        { QStringLiteral("Android"),
            QStringLiteral("android/app/src/main/res/values/strings.xml=<string name=\"app_name\">Android</string>") },
        { QStringLiteral("Plist"),
            QStringLiteral("ios/Runner/Info.plist=<key>CFBundleDisplayName</key><string>Plist</string>") },
        { QStringLiteral("Label"), QStringLiteral("android/app/src/main/AndroidManifest.xml=android:label=\"Label\"") },
        { QStringLiteral("Play"), QStringLiteral("store/play/listing.json={\"en\": {\"title\": \"Play\"}}") },
        { QStringLiteral("Store"), QStringLiteral("store/appstore/listing.json={\"en-US\": {\"name\": \"Store\"}}") },
        { QStringLiteral("Script"), QStringLiteral("build.sh=CFBundleDisplayName = \"Script\"") },
        { QStringLiteral("Bundle"), QStringLiteral("mac/build.sh=cp -r build/Bundle.app /Applications") },
        { QStringLiteral("Heading"), QStringLiteral("ОТКРОЙ МЕНЯ.md=# Heading") },
        { QStringLiteral("Spec"), QStringLiteral("ТЗ.md=# «Spec»") },
    };
    return sources;
}

} // namespace

void TestProjectInspection::sourceOrder_data()
{
    QTest::addColumn<int>("firstSource");
    for (int i = 0; i < namedSources().size(); ++i)
        QTest::newRow(qPrintable(namedSources().at(i).first)) << i;
}

void TestProjectInspection::sourceOrder()
{
    QFETCH(int, firstSource);
    ProjectTree tree;
    // The tree holds the chosen source and those after it, and the chosen one must win. Row 3, for
    // example, has the eight files from Plist to Spec and expects "Plist". Taken together the rows
    // prove the whole order, not just neighbouring pairs.
    for (int i = firstSource; i < namedSources().size(); ++i)
        QVERIFY(tree.add({ namedSources().at(i).second }));
    const auto found = VLProjectsScan::names(tree.dir(), QString());
    QCOMPARE(opt(found.en), namedSources().at(firstSource).first);
    // The names are all in Latin letters, so none of them may be reported as Russian.
    QCOMPARE(opt(found.ru), none);
}

void TestProjectInspection::stringsInUtf16()
{
    ProjectTree tree;
    // The two tables also differ in form: a quoted display name in one, an unquoted bundle name in
    // the other, so both keys are read from UTF-16.
    QVERIFY(writeFile(tree.path(QStringLiteral("ios/Runner/ru.lproj/InfoPlist.strings")),
        utf16(QStringLiteral("\"CFBundleDisplayName\" = \"Атлас\";\n"))));
    QVERIFY(writeFile(tree.path(QStringLiteral("ios/Runner/en.lproj/InfoPlist.strings")),
        utf16(QStringLiteral("CFBundleName = \"Atlas\";\n"))));
    const auto found = VLProjectsScan::names(tree.dir(), QString());
    QCOMPARE(opt(found.ru), QStringLiteral("Атлас"));
    QCOMPARE(opt(found.en), QStringLiteral("Atlas"));
}

void TestProjectInspection::nameRootsLeaveOutTheFolderAboveItsOwnRoot()
{
    ProjectTree tree(QStringLiteral("atlas"));
    // Three manifests compete. With atlas/app as the Flutter root, the label of the top folder is
    // passed over and the root gives the English name, while the mac subfolder is still searched
    // and gives the Russian one.
    QVERIFY(tree.add({ QStringLiteral("android/app/src/main/AndroidManifest.xml=android:label=\"Folder\""),
        QStringLiteral("atlas/app/android/app/src/main/AndroidManifest.xml=android:label=\"Atlas\""),
        QStringLiteral("mac/android/app/src/main/AndroidManifest.xml=android:label=\"Атлас\"") }));
    const auto found = VLProjectsScan::names(tree.dir(), tree.path(QStringLiteral("atlas/app")));
    QCOMPARE(opt(found.en), QStringLiteral("Atlas"));
    QCOMPARE(opt(found.ru), QStringLiteral("Атлас"));
    // With a root elsewhere the folder counts again, and sorts before its own subfolders.
    QCOMPARE(opt(VLProjectsScan::names(tree.dir(), tree.path(QStringLiteral("app"))).en), QStringLiteral("Folder"));
}

void TestProjectInspection::inspectFlutterProject()
{
    ProjectTree tree(QStringLiteral("Shop"));
    // The decoys come first on purpose. The ids of the tests and the extension stand before the
    // app's own, and the older build.gradle holds an id that must lose to the one in
    // build.gradle.kts. index.html adds the web platform without turning the app into a site.
    QVERIFY(
        tree.add({ QStringLiteral("app/pubspec.yaml=name: p3_shop_app\nversion: 1.2.3+4\ndependencies:\n  flutter:\n"),
            QStringLiteral(
                "app/ios/Runner.xcodeproj/project.pbxproj=PRODUCT_BUNDLE_IDENTIFIER = app.shop.RunnerTests;\n"
                "PRODUCT_BUNDLE_IDENTIFIER = app.shop.ShareExtension;\nPRODUCT_BUNDLE_IDENTIFIER = \"app.shop\";\n"),
            QStringLiteral("app/android/app/build.gradle=applicationId \"app.shop.old\""),
            QStringLiteral("app/android/app/build.gradle.kts=applicationId = \"app.shop.android\""),
            QStringLiteral("index.html"), QStringLiteral("ТЗ.md=# Магазин") }));
    const VLProject p = VLProjectsScan::inspect(tree.dir(), { QStringLiteral("scan") });
    // The id is not a fixed text: it must equal what the queue code makes of the same folder, so
    // that a project can be matched by id on both sides.
    QCOMPARE(p.id, VLQueueLive::norm(tree.dir()));
    QCOMPARE(p.folder, QStringLiteral("Shop"));
    QCOMPARE(p.dir, tree.dir());
    QCOMPARE(p.flutterRoot, tree.path(QStringLiteral("app")));
    QCOMPARE(p.version, QStringLiteral("1.2.3+4"));
    QCOMPARE(p.iosId, QStringLiteral("app.shop"));
    QCOMPARE(p.androidId, QStringLiteral("app.shop.android"));
    QCOMPARE(p.platforms, (QStringList { QStringLiteral("ios"), QStringLiteral("android"), QStringLiteral("web") }));
    QCOMPARE(p.kind, QStringLiteral("app"));
    // Specs are listed by file name, without the folder path.
    QCOMPARE(p.tz, QStringList { QStringLiteral("ТЗ.md") });
    // The manifest says p3_shop_app; the number in front and "app" at the end are not part of the
    // name.
    QCOMPARE(p.nameEn, QStringLiteral("Shop"));
    // The spec heading has no quotes, so it gives no Russian name, and the field is left empty.
    QCOMPARE(p.nameRu, QString());
    QCOMPARE(p.sources, QStringList { QStringLiteral("scan") });
    // Inspection alone knows nothing about progress: the light is gray and the percentage stays
    // unset, which is not the same as zero.
    QCOMPARE(p.light, QStringLiteral("gray"));
    QCOMPARE(p.percent, std::nullopt);
}

void TestProjectInspection::fallbackEnglishNames_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("manifestName");
    QTest::addColumn<QString>("en");
    QTest::newRow("folder words") << "my-tool"
                                  << ""
                                  << "My Tool";
    // Manifest names lose their project number and a closing word such as app or client, and each
    // word left gets one capital: word_GAME_client becomes "Word Game".
    QTest::newRow("manifest name") << "shop"
                                   << "p3_shop_app"
                                   << "Shop";
    QTest::newRow("manifest words") << "word-game"
                                    << "word_GAME_client"
                                    << "Word Game";
}

void TestProjectInspection::fallbackEnglishNames()
{
    QFETCH(QString, folder);
    QFETCH(QString, manifestName);
    ProjectTree tree(folder);
    // An empty manifest name means a folder with no manifest at all. Otherwise android/ is needed
    // as well, as the manifest alone does not make a Flutter root.
    if (!manifestName.isEmpty())
        QVERIFY(tree.add({ QStringLiteral("pubspec.yaml=name: ") + manifestName + QStringLiteral("\nflutter:\n"),
            QStringLiteral("android/") }));
    QTEST(VLProjectsScan::inspect(tree.dir(), {}).nameEn, "en");
}

void TestProjectInspection::kind_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QString>("notGame");
    QTest::addColumn<QString>("kind");
    // The template ends inside the dependencies block, so whatever replaces the placeholder
    // becomes the next entry there.
    const QString flutter = QStringLiteral("pubspec.yaml=name: project\ndependencies:\n  flutter:\n%1");
    QTest::newRow("games source") << QStringList() << QStringList { QStringLiteral("games") } << ""
                                  << "game";
    QTest::newRow("game dependency") << QStringList { flutter.arg(QStringLiteral("  flame: ^1.0\n")),
        QStringLiteral("ios/") } << QStringList()
                                     << ""
                                     << "game";
    // Two spaces of indentation make flame a dependency of the project, as in the row above. With
    // four it is nested under another entry and says nothing about the project.
    QTest::newRow("dependency indented four")
        << QStringList { flutter.arg(QStringLiteral("    flame: ^1.0\n")), QStringLiteral("ios/") } << QStringList()
        << ""
        << "app";
    QTest::newRow("unity") << QStringList { QStringLiteral("ProjectSettings/"), QStringLiteral("Assets/") }
                           << QStringList() << ""
                           << "game";
    QTest::newRow("game title") << QStringList { QStringLiteral("ТЗ.md=# Пасьянс «Косынка»") } << QStringList() << ""
                                << "game";
    // Both the heading and the source say game, yet the exclusion list wins. The kind is then
    // decided as for any other folder, and with only a web page it is a site.
    QTest::newRow("not a game despite title and source")
        << QStringList { QStringLiteral("ТЗ.md=# Игра"), QStringLiteral("index.html") }
        << QStringList { QStringLiteral("games") } << "project"
        << "site";
    QTest::newRow("web only") << QStringList { QStringLiteral("index.html") } << QStringList() << ""
                              << "site";
    QTest::newRow("flutter site stays app")
        << QStringList { flutter.arg(QString()), QStringLiteral("ios/"), QStringLiteral("index.html") } << QStringList()
        << ""
        << "app";
    // With no platform found, the heading decides, whatever its letter case. In the next row
    // main.swift supplies a platform and the same word no longer matters.
    QTest::newRow("no platforms, site heading")
        << QStringList { QStringLiteral("ТЗ.md=# СаЙт студии") } << QStringList() << ""
        << "site";
    QTest::newRow("platforms, site heading")
        << QStringList { QStringLiteral("ТЗ.md=# Сайт"), QStringLiteral("main.swift") } << QStringList() << ""
        << "app";
    QTest::newRow("plain") << QStringList { QStringLiteral("ТЗ.md=# Утилита") } << QStringList() << ""
                           << "app";
}

void TestProjectInspection::kind()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, sources);
    QFETCH(QString, notGame);
    // The folder has a capital letter and the exclusion row says "project", so names are compared
    // without regard to case.
    ProjectTree tree(QStringLiteral("Project"));
    QVERIFY(tree.add(entries));
    if (!notGame.isEmpty())
        VLProjectsScan::setNotGamesForTesting({ notGame });
    QTEST(VLProjectsScan::inspect(tree.dir(), sources).kind, "kind");
}

void TestProjectInspection::readmeCutAtItsLimit_data()
{
    // The heading is read from the readme's first 4000 bytes; where byte 4000 falls must not
    // matter to the name or the kind.
    QTest::addColumn<QString>("body");
    // The heading line added in front takes 26 bytes. 4000 - 26 = 3974 is even, so the two-byte
    // letters end exactly at the limit; the extra "a" of the next row makes it odd, and the last
    // letter is split.
    QTest::newRow("limit between letters") << QStringLiteral("ж").repeated(3000);
    QTest::newRow("limit inside a letter") << QStringLiteral("a") + QStringLiteral("ж").repeated(3000);
}

void TestProjectInspection::readmeCutAtItsLimit()
{
    QFETCH(QString, body);
    ProjectTree tree(QStringLiteral("atlas"));
    QVERIFY(tree.add({ QStringLiteral("ОТКРОЙМЕНЯ.md=# Атлас — игра\n") + body }));
    const VLProject p = VLProjectsScan::inspect(tree.dir(), {});
    QCOMPARE(p.nameRu, QStringLiteral("Атлас"));
    QCOMPARE(p.kind, QStringLiteral("game"));
}

void TestProjectInspection::iconOrder_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("icon");
    // The word flutter alone is enough content for a manifest; with a platform folder beside it,
    // app/ becomes the Flutter root.
    const QString flutter = QStringLiteral("app/pubspec.yaml=flutter");
    // The play icon lies under the root and the logo in the folder above it. The order of the icon
    // kinds comes before the question of which folder is nearer.
    QTest::newRow("play icon before logo") << QStringList { flutter, QStringLiteral("app/ios/"),
        QStringLiteral("app/store/play/icon_512.png"), QStringLiteral("логотип.png") }
                                           << "app/store/play/icon_512.png";
    QTest::newRow("logo before launcher") << QStringList { flutter,
        QStringLiteral("app/android/app/src/main/res/mipmap-xxxhdpi/ic_launcher.png"), QStringLiteral("логотип.png") }
                                          << "логотип.png";
    QTest::newRow("pro logo first") << QStringList { QStringLiteral("логотип.png"), QStringLiteral("логотип-pro.png") }
                                    << "логотип-pro.png";
    // Art is looked for in the project folder only, so a logo under the root is not found and no
    // icon is reported.
    QTest::newRow("folder, not root, for art")
        << QStringList { flutter, QStringLiteral("app/ios/"), QStringLiteral("app/art/logo1.png") } << "";
    QTest::newRow("launcher under the folder without root")
        << QStringList { QStringLiteral("android/app/src/main/res/mipmap-xxxhdpi/ic_launcher.png"),
               QStringLiteral("assets/icon/icon.png") }
        << "android/app/src/main/res/mipmap-xxxhdpi/ic_launcher.png";
}

void TestProjectInspection::iconOrder()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, icon);
    ProjectTree tree;
    QVERIFY(tree.add(entries));
    QCOMPARE(VLProjectsScan::inspect(tree.dir(), {}).icon, icon.isEmpty() ? QString() : tree.path(icon));
}

void TestProjectInspection::hostileFilesDoNotStallInspect_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("probed");
    for (const char *kind : { "fifo", "endless device" }) {
        // The probed files are ones that the name, id and version searches may open. Some names
        // are Cyrillic, hence fromUtf8: read as Latin-1 they would become other file names and the
        // rows would test nothing.
        for (const char *probed : { "names.json", "ТЗ.md", "ОТКРОЙ МЕНЯ.md", "build.sh", "app/pubspec.yaml",
                 "app/ios/Runner/en.lproj/InfoPlist.strings", "app/android/app/build.gradle",
                 "store/play/listing.json" })
            QTest::newRow(qPrintable(QLatin1String(kind) + QLatin1Char(' ') + QString::fromUtf8(probed)))
                << QString::fromLatin1(kind) << QString::fromUtf8(probed);
    }
}

void TestProjectInspection::hostileFilesDoNotStallInspect()
{
    QFETCH(QString, kind);
    QFETCH(QString, probed);
    ProjectTree tree;
    // The parent folders are made first, so that the hostile file can be put at its path in any
    // row.
    QVERIFY(tree.add({ QStringLiteral("app/ios/Runner/en.lproj/"), QStringLiteral("app/android/app/"),
        QStringLiteral("store/play/") }));
    // The manifest makes app/ the Flutter root, which brings the files below it into the search.
    // It is left out when it is itself the probed file, since a regular file would then occupy the
    // path.
    if (probed != QLatin1String("app/pubspec.yaml"))
        QVERIFY(tree.add({ QStringLiteral("app/pubspec.yaml=name: project\nflutter:\n") }));
    const QString path = tree.path(probed);
    QVERIFY(HostileFiles::make(kind, path));
    VLProject p;
    QVERIFY(HostileFiles::returnsWithin(
        5000, [&] { p = VLProjectsScan::inspect(tree.dir(), {}); }, [&] { HostileFiles::releaseFifo(path); }));
    // A filled folder field shows that the inspection finished with a usable project, and did not
    // merely return in time.
    QCOMPARE(p.dir, tree.dir());
}

// Strings tables up to their 20,000-byte reading cap, full of what the name patterns look for.
void TestProjectInspection::longStringsTablesStayQuick_data()
{
    QTest::addColumn<QString>("table"); // ru or en
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    const QString display = QStringLiteral("CFBundleDisplayName = \"Atlas\";");
    const QString lines(20000, '\n');
    QTest::newRow("20,000 blank lines") << "en" << lines << none;
    // The name comes last and must still fit under the cap: 19950 line ends and 30 bytes of text
    // make 19980. A pattern that starts again at every blank line would take about 200 million
    // steps to get there.
    QTest::newRow("blank lines before the name") << "en" << lines.left(19950) + display << "Atlas";
    // Other line ends end a line too: a line's blanks stop at them.
    QTest::newRow("20,000 vertical tabs") << "en" << QString(20000, '\v') << none;
    // Sizes are counted in bytes: a line separator takes three in UTF-8, so 6600 of them are 19800
    // and leave room for the name.
    QTest::newRow("line separators before the name")
        << "en" << QStringLiteral(u"\u2028").repeated(6600) + display << "Atlas";
    QTest::newRow("blanks of every kind before the name")
        << "en" << QStringLiteral(u" \t\r\n\u2028\u0085\v\f").repeated(1600) + display << "Atlas";
    QTest::newRow("indentation before the name") << "en" << QString(19900, ' ') + "\"CFBundleName\" = \"Atlas\";"
                                                 << "Atlas";
    QTest::newRow("blank lines before the bundle name") << "ru" << lines.left(19950) + "CFBundleName = \"Атлас\";"
                                                        << "Атлас";
    // The quote is never closed, so there is no value, however much text follows it.
    QTest::newRow("value left open") << "en"
                                     << "CFBundleDisplayName = \"" + QString(19900, 'x') << none;
    // After each sign comes another key and not a quote, so every one of the 900 lines starts a
    // match that fails.
    QTest::newRow("keys without values") << "en" << QStringLiteral("CFBundleDisplayName =\n").repeated(900) << none;
    QTest::newRow("blanks before the sign") << "en"
                                            << "CFBundleDisplayName" + QString(19900, ' ') + "= \"Atlas\""
                                            << "Atlas";
}

void TestProjectInspection::longStringsTablesStayQuick()
{
    QFETCH(QString, table);
    QFETCH(QString, text);
    QFETCH(QString, name);
    ProjectTree tree;
    // Guards the rows: a longer text would be cut by the reader, and a name at its end would be
    // lost for a reason unrelated to the test.
    QVERIFY(text.toUtf8().size() <= 20000);
    QVERIFY(writeFile(tree.path("ios/Runner/" + table + ".lproj/InfoPlist.strings"), text.toUtf8()));
    VLProjectsScan::Names found;
    const double took = TimeBound::elapsed([&] { found = VLProjectsScan::names(tree.dir(), QString()); });
    // The name is checked before the time, so a fast but wrong answer is reported as wrong.
    QCOMPARE(opt(table == "ru" ? found.ru : found.en), name);
    QVERIFY2(took < TimeBound::ms(100), qPrintable(QString::number(took)));
}

// build.gradle files of about 100,000 to 200,000 characters of what the id pattern looks for.
void TestProjectInspection::longGradleFilesStayQuick_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("id");
    const QString blanks(100000, ' ');
    QTest::newRow("applicationId and 200,000 blanks") << "applicationId" + QString(200000, ' ') << "";
    QTest::newRow("blanks before the id") << "applicationId" + blanks + "\"app.atlas\""
                                          << "app.atlas";
    // The sign is optional in the id pattern, so blanks can be divided between its two sides in
    // many ways. A search that tries them all gets slow on long runs.
    QTest::newRow("blanks around the sign")
        << "applicationId" + blanks.left(50000) + '=' + blanks.left(50000) + "\"app.atlas\""
        << "app.atlas";
    QTest::newRow("blank lines of every kind")
        << "applicationId" + QStringLiteral(u" \t\r\n\u2028").repeated(20000) + "= \"app.atlas\""
        << "app.atlas";
    QTest::newRow("id left open") << "applicationId \"" + QStringLiteral("a.").repeated(50000) << "";
    // No limit is put on the length of an id: all 100,000 letters come back.
    QTest::newRow("long id") << "applicationId \"" + QString(100000, 'a') + '"' << QString(100000, 'a');
    // Fourteen characters repeated 14,000 times make 196,000, and each key has to be given up
    // quickly because another key follows it instead of a quoted id.
    QTest::newRow("keys without ids") << QStringLiteral("applicationId ").repeated(14000) << "";
    // At most one sign may stand between key and id, so this long run gives no id although a
    // quoted one follows.
    QTest::newRow("signs") << "applicationId " + QString(100000, '=') + "\"app.atlas\""
                           << "";
}

void TestProjectInspection::longGradleFilesStayQuick()
{
    QFETCH(QString, text);
    QFETCH(QString, id);
    ProjectTree tree;
    // Makes app/ the Flutter root; the build file below it would not be looked at otherwise. The
    // time measured covers the whole inspection.
    QVERIFY(tree.add({ QStringLiteral("app/pubspec.yaml=name: atlas\nflutter:\n") }));
    QVERIFY(writeFile(tree.path("app/android/app/build.gradle"), text.toUtf8()));
    VLProject p;
    const double took = TimeBound::elapsed([&] { p = VLProjectsScan::inspect(tree.dir(), {}); });
    QCOMPARE(p.androidId, id);
    QVERIFY2(took < TimeBound::ms(100), qPrintable(QString::number(took)));
}

// The Russian name from a strings table is the first value the patterns below find, on tables
// made of the pieces that decide them: blanks and line ends of every kind, quotes, keys, signs.
void TestProjectInspection::stringsNamesFollowThePatterns()
{
    // These patterns define the right answer. Blanks before the key may span lines, the quotes
    // around the key are optional, and the value needs at least one character and a closing quote.
    const IcuRegex display(QStringLiteral(R"re((?m)^\s*"?CFBundleDisplayName"?\s*=\s*"([^"]+)")re"));
    const IcuRegex bundle(QStringLiteral(R"re((?m)^\s*"?CFBundleName"?\s*=\s*"([^"]+)")re"));
    // Single pieces break or complete a match depending on their neighbours: a lone quote may open
    // a value or end it early, and the no-break space tests what counts as blank.
    const QStringList pieces { " ", "\t", "\n", "\r\n", "\r", QStringLiteral(u"\u2028"), QStringLiteral(u"\u0085"),
        "\v", QStringLiteral(u"\u00A0"), "\"", "=", " = ", ";", "x", "CFBundleDisplayName", "CFBundleName",
        "\"CFBundleName\"", "\"Бор\"", "\"Атлас Про\"", "\" Дом\t\"" };
    ProjectTree tree;
    const QString path = tree.path("ios/Runner/ru.lproj/InfoPlist.strings");
    // One of these goes into every table, since loose pieces alone would seldom form a key and
    // most rounds would compare nothing with nothing.
    const QStringList keys { "CFBundleDisplayName = \"Бор\"", "CFBundleName = ", "\"CFBundleDisplayName\"",
        "\n CFBundleName =\"" };
    // The fixed seed gives the same tables on each run, so a failure can be repeated.
    QRandomGenerator random(65);
    int named = 0;
    for (int i = 0; i < 400; ++i) {
        QString text;
        // The upper bound is excluded: zero to three pieces come before the key and zero to nine
        // after it. The count is drawn once, when the loop starts.
        for (int k = random.bounded(4); k > 0; --k)
            text += pieces.at(random.bounded(pieces.size()));
        text += keys.at(random.bounded(keys.size()));
        for (int k = random.bounded(10); k > 0; --k)
            text += pieces.at(random.bounded(pieces.size()));
        // value() gives a default when there is no match or group, so a table without a name ends
        // up as an empty capture. The bundle name is asked for only in that case, even if it
        // stands earlier in the text.
        QString capture = display.matches(text).value(0).captured.value(1);
        if (capture.isEmpty())
            capture = bundle.matches(text).value(0).captured.value(1);
        // A value with a Cyrillic letter is the Russian name, its spaces and tabs at the ends cut.
        QString expected = none;
        if (capture.contains(QRegularExpression(QStringLiteral("[А-Яа-яЁё]")))) {
            // Only spaces and tabs are cut: the piece with a space before "Дом" and a tab after it
            // gives "Дом", while a line end or a no-break space at the edge stays in the name.
            static const QRegularExpression ends(QStringLiteral("^[ \t]+|[ \t]+$"));
            expected = capture.remove(ends);
            ++named;
        }
        // The same file is overwritten in each round, so a result kept from an earlier read would
        // show up as a mismatch.
        QVERIFY(writeFile(path, text.toUtf8()));
        QVERIFY2(opt(VLProjectsScan::names(tree.dir(), QString()).ru) == expected,
            qPrintable(QStringLiteral("table «%1»").arg(text)));
    }
    // Of 400 tables, more than a tenth must give a name and more than a tenth must not. Otherwise
    // the comparison could pass while testing only one of the two outcomes.
    QVERIFY(named > 40); // names are found in some of the tables, not all
    QVERIFY(named < 360);
}

// The Android id is the first the pattern below finds, on build files made of the pieces that
// decide it.
void TestProjectInspection::androidIdsFollowThePattern()
{
    // The sign is optional and so are the blanks, so a quote right after the key is enough. An id
    // is made of word characters and dots up to the closing quote; a hyphen inside it means no
    // match.
    const IcuRegex pattern(QStringLiteral(R"re(applicationId\s*=?\s*"([\w.]+)")re"));
    const QStringList pieces { "applicationId", " ", "\t", "\n", QStringLiteral(u"\u2028"), "=", "\"", "app", ".", "x1",
        QStringLiteral(u"é"), "-", QStringLiteral(u"\u00A0"), "\"app.x\"", "\"" };
    ProjectTree tree;
    QVERIFY(tree.add({ QStringLiteral("app/pubspec.yaml=name: atlas\nflutter:\n") }));
    const QString path = tree.path("app/android/app/build.gradle");
    // Each key stops partway through a match, and the random pieces after it decide whether an id
    // is completed.
    const QStringList keys { "applicationId", "applicationId = \"app", "applicationId\"x1" };
    QRandomGenerator random(65);
    int found = 0;
    for (int i = 0; i < 200; ++i) {
        QString text;
        for (int k = random.bounded(3); k > 0; --k)
            text += pieces.at(random.bounded(pieces.size()));
        text += keys.at(random.bounded(keys.size()));
        for (int k = random.bounded(8); k > 0; --k)
            text += pieces.at(random.bounded(pieces.size()));
        // The first match counts even if a later one is longer, and no match gives the empty
        // string that inspect() reports for a missing id.
        const QString expected = pattern.matches(text).value(0).captured.value(1);
        found += expected.isEmpty() ? 0 : 1;
        QVERIFY(writeFile(path, text.toUtf8()));
        QVERIFY2(VLProjectsScan::inspect(tree.dir(), {}).androidId == expected,
            qPrintable(QStringLiteral("build file «%1»").arg(text)));
    }
    // The limits play the same part as in the strings test: of 200 files, more than 40 must have
    // an id and more than 20 must have none.
    QVERIFY(found > 40); // ids are found in some of the files, not all
    QVERIFY(found < 180);
}

QTEST_GUILESS_MAIN(TestProjectInspection)
#include "tst_projectinspection.moc"
