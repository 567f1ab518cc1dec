/*
 * Checks the project catalogue at three levels: the names and text matching of one project, the
 * JSON text of an export, and the file that save writes and load reads. The tests start mostly
 * from one small fixture, change a copy of it and compare the result with the original, so they
 * lean on the equality operator of the export. Tests that touch the disk pass an explicit path
 * inside their own temporary folder, and so share no file. Only the last test works with the
 * default path, which it replaces at its end.
 */
#include "Velmora/projects/Project.h"

#include "support/TestFiles.h"
#include "support/TestHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// A small project with nine fields left empty, among them kind, version, iosId and light. Tests
// rely on these gaps to see how empty values are matched and written. The percent is a value of
// its own, not derived from the tasks: 2 of 3 done would give 66 or 67, not 57.
VLProject sample()
{
    VLProject p;
    p.id = QStringLiteral("/home/u/projects/atlas");
    p.folder = QStringLiteral("Atlas");
    p.dir = QStringLiteral("/home/u/Projects/Atlas");
    p.nameRu = QStringLiteral("Атлас");
    p.nameEn = QStringLiteral("Atlas");
    p.platforms = { QStringLiteral("ios"), QStringLiteral("android") };
    p.tz = { QStringLiteral("ТЗ.md") };
    p.sources = { QStringLiteral("scan") };
    p.code = QStringLiteral("A1");
    p.percent = 57;
    p.tasksDone = 2;
    p.tasksTotal = 3;
    return p;
}

// A project with every field filled as a real scan fills it.
VLProject fullProject(int i)
{
    // The index goes into the folder, and through it into id, dir and the paths below, so no two
    // projects of a large list are equal.
    const QString folder = QStringLiteral("atlas-mobile-%1").arg(i);
    const QString dir = QStringLiteral("/Users/anna.petrova/Projects/") + folder;
    VLProject p;
    p.id = dir.toLower();
    p.folder = folder;
    p.dir = dir;
    p.nameRu = QStringLiteral("Атлас звёздного неба %1").arg(i);
    p.nameEn = QStringLiteral("Star Atlas %1").arg(i);
    p.kind = QStringLiteral("game");
    p.platforms = { QStringLiteral("ios"), QStringLiteral("android"), QStringLiteral("mac") };
    p.flutterRoot = dir + QStringLiteral("/app");
    p.iosId = QStringLiteral("com.orlin.atlas.mobile%1").arg(i);
    p.androidId = QStringLiteral("com.orlin.atlas.mobile%1").arg(i);
    p.version = QStringLiteral("1.14.2+137");
    p.tz = { QStringLiteral("ТЗ.md"), QStringLiteral("ТЗ-v2.md"), QStringLiteral("ТЗ-экран настроек.md") };
    p.readme = dir + QStringLiteral("/ОТКРОЙМЕНЯ.md");
    p.icon = dir + QStringLiteral("/app/ios/Runner/Assets.xcassets/AppIcon.appiconset/Icon-App-1024x1024@1x.png");
    p.sources = { QStringLiteral("games"), QStringLiteral("scan"), QStringLiteral("queue") };
    p.code = QStringLiteral("ATL%1").arg(i);
    p.light = QStringLiteral("orange");
    p.state = QStringLiteral("работает: Сделать экран настроек с выбором темы и языка");
    p.percent = 57;
    p.tasksDone = 12;
    p.tasksTotal = 31;
    return p;
}

VLProjectsExport sampleExport()
{
    // The time is UTC with whole seconds because that is the form the file holds; it is written as
    // 2026-12-15T00:17:02Z.
    return VLProjectsExport(
        { sample() }, QStringLiteral("/home/u/Projects"), QDateTime(QDate(2026, 12, 15), QTime(0, 17, 2), Qt::UTC));
}

// Parses the encoded bytes with Qt's own reader, so that tests can look at keys, or edit them,
// without going through decode. The result of encode is used unchecked, so pass only an export
// that encodes.
QJsonObject fileObject(const VLProjectsExport &e)
{
    return QJsonDocument::fromJson(*VLProjectsFile::encode(e)).object();
}

// Modification time in nanoseconds, fine enough to notice a second write within the same second.
// For example, 2 s and 5 ns give 2000000005. The cast to 64 bits comes before the multiplication
// so that the product fits.
qint64 modifiedNs(const QString &path)
{
    struct stat st {
    };
    ::stat(QFile::encodeName(path).constData(), &st);
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

} // namespace

// Qt Test runs each private slot as a test, in the order declared. A slot ending in _data is not a
// test itself: it fills the rows for the slot of the same name, which then runs once per row.
class TestProjectsFile : public QObject
{
    Q_OBJECT

private slots:
    void derivedNames_data();
    void derivedNames();
    void matchesWholeTexts_data();
    void matchesWholeTexts();
    void exportCountsKinds();
    void fileForm();
    void roundTrip();
    void percentNoneAndNull();
    void strictReading_data();
    void strictReading();
    void saveSkipsWhenOnlyBuiltChanged();
    void saveMakesFoldersOwnerOnly();
    void concurrentSavesKeepTheLast();
    void largeCatalogueReadsBack();
    void saveBeyondTheCapWritesNothing();
    void defaultPathFollowsAccountHome();
};

void TestProjectsFile::derivedNames_data()
{
    QTest::addColumn<QString>("ru");
    QTest::addColumn<QString>("en");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("both");
    // Two different names are joined with the Russian one first, while name() gives the Russian
    // one alone.
    QTest::newRow("two names") << "Атлас"
                               << "Atlas"
                               << "Атлас"
                               << "Атлас / Atlas";
    // Names that differ only in case count as one, and the Russian field's spelling is kept:
    // "Shop", not "Shop / SHOP".
    QTest::newRow("same but case") << "Shop"
                                   << "SHOP"
                                   << "Shop"
                                   << "Shop";
    QTest::newRow("english only") << ""
                                  << "Atlas"
                                  << "Atlas"
                                  << "Atlas";
    QTest::newRow("russian only") << "Атлас"
                                  << ""
                                  << "Атлас"
                                  << "Атлас";
    // With both names empty the folder stands in, so a project has something to show in either
    // form.
    QTest::newRow("none") << ""
                          << ""
                          << "folder-name"
                          << "folder-name";
}

void TestProjectsFile::derivedNames()
{
    QFETCH(QString, ru);
    QFETCH(QString, en);
    VLProject p;
    p.folder = QStringLiteral("folder-name");
    p.nameRu = ru;
    p.nameEn = en;
    QTEST(p.name(), "name");
    QTEST(p.both(), "both");
}

void TestProjectsFile::matchesWholeTexts_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("matches");
    QTest::newRow("folder other case") << "ATLAS" << true;
    // Only a whole field counts: "Atl" begins "Atlas" but must not match.
    QTest::newRow("part of folder") << "Atl" << false;
    QTest::newRow("russian name") << "атлас" << true;
    // Here Й is two code points, И and a combining breve, while the stored id has it as one letter
    // in lower case. The row passes only if both normalization and case are evened out before
    // comparing.
    QTest::newRow("decomposed query") << QStringLiteral("ТЗ-ЙОГА").normalized(QString::NormalizationForm_D) << true;
    QTest::newRow("code") << "a1" << true;
    QTest::newRow("empty matches no empty field") << "" << false;
}

void TestProjectsFile::matchesWholeTexts()
{
    QFETCH(QString, query);
    VLProject p = sample();
    // Guarantees an empty field for the empty query to meet; plain equality would report a match
    // here.
    p.iosId.clear();
    p.androidId = QStringLiteral("тз-йога");
    QTEST(p.matches(query), "matches");
}

void TestProjectsFile::exportCountsKinds()
{
    VLProject game, app, other;
    game.kind = QStringLiteral("game");
    app.kind = QStringLiteral("app");
    // A kind that is neither game nor app stays in the list but adds to none of the counts checked
    // below.
    other.kind = QStringLiteral("tool");
    const VLProjectsExport e({ game, app, other }, QStringLiteral("/r"), std::nullopt);
    QCOMPARE(e.games, 1);
    QCOMPARE(e.apps, 1);
    QCOMPARE(e.sites, 0);
    QCOMPARE(e.version, 1);
    QCOMPARE(e.projects.size(), 3);
    QVERIFY(game.isGame() && !app.isGame());
}

void TestProjectsFile::fileForm()
{
    // Checks the raw bytes, since parsing would hide spacing, escaping and key order.
    // QJsonDocument's own output would not pass: it puts no space before the colon and leaves
    // slashes bare.
    const QByteArray bytes = *VLProjectsFile::encode(sampleExport());
    QVERIFY(bytes.contains(R"("built" : "2026-12-15T00:17:02Z")"));
    QVERIFY(bytes.contains(R"("root" : "\/home\/u\/Projects")"));
    QVERIFY(!bytes.contains(R"(u/P)"));
    QVERIFY(bytes.contains(R"("percent" : 57,)"));
    // Keys are in alphabetical order, both at the top level and inside a project.
    QVERIFY(bytes.indexOf("\"apps\"") < bytes.indexOf("\"built\""));
    QVERIFY(bytes.indexOf("\"androidId\"") < bytes.indexOf("\"code\""));
    const QStringList keys
        = fileObject(sampleExport()).value(QStringLiteral("projects")).toArray().at(0).toObject().keys();
    // The fixture sets only 12 fields, yet 21 keys are expected, as many as fullProject() fills. A
    // new field in the file changes this number.
    QCOMPARE(keys.size(), 21);
    // A missing build time leaves the key out altogether; it is not written as null or as empty
    // text.
    QVERIFY(!fileObject(VLProjectsExport()).contains(QStringLiteral("built")));
}

void TestProjectsFile::roundTrip()
{
    const VLProjectsExport e = sampleExport();
    QCOMPARE(VLProjectsFile::decode(*VLProjectsFile::encode(e)), e);
    // Shows that equality looks as deep as the lists inside a project. Without this, the round
    // trip above could pass while losing data.
    VLProjectsExport changed = e;
    changed.projects[0].tz.append(QStringLiteral("ТЗ-v2.md"));
    QVERIFY(!(changed == e));
}

void TestProjectsFile::percentNoneAndNull()
{
    VLProjectsExport e = sampleExport();
    e.projects[0].percent.reset();
    QVERIFY(!fileObject(e)
                 .value(QStringLiteral("projects"))
                 .toArray()
                 .at(0)
                 .toObject()
                 .contains(QStringLiteral("percent")));
    // No percent is distinct from 0: it is left out on writing and comes back as no value.
    QCOMPARE(VLProjectsFile::decode(*VLProjectsFile::encode(e))->projects.at(0).percent, std::nullopt);

    QJsonObject top = fileObject(sampleExport());
    QJsonArray list = top.value(QStringLiteral("projects")).toArray();
    QJsonObject project = list.at(0).toObject();
    project.insert(QStringLiteral("percent"), QJsonValue::Null);
    // Qt's JSON values are copies, so the edited project has to be put back into the array, and
    // the array into the top object, or the change is lost.
    list[0] = project;
    top.insert(QStringLiteral("projects"), list);
    const auto read = VLProjectsFile::decode(QJsonDocument(top).toJson());
    QVERIFY(read);
    QCOMPARE(read->projects.at(0).percent, std::nullopt);
}

void TestProjectsFile::strictReading_data()
{
    QTest::addColumn<QString>("key"); // "projects.x" edits the first project
    QTest::addColumn<QJsonValue>("value"); // undefined removes the key
    QTest::addColumn<bool>("readable");
    QTest::newRow("no code") << "projects.code" << QJsonValue(QJsonValue::Undefined) << false;
    QTest::newRow("no tz") << "projects.tz" << QJsonValue(QJsonValue::Undefined) << false;
    QTest::newRow("number as text") << "projects.version" << QJsonValue(1) << false;
    // Percent must be a whole number; 57.5 makes the whole file unreadable instead of being
    // rounded.
    QTest::newRow("fractional percent") << "projects.percent" << QJsonValue(57.5) << false;
    QTest::newRow("fractional seconds") << "built" << QJsonValue(QStringLiteral("2026-12-15T00:17:02.250Z")) << false;
    // This is the same instant as the fixture's, 03:17:02 less three hours, so it is refused for
    // its form alone: only the Z form is read.
    QTest::newRow("offset") << "built" << QJsonValue(QStringLiteral("2026-12-15T03:17:02+03:00")) << false;
    // Guards against a pattern ending in $, which also matches just before a final line feed.
    QTest::newRow("line feed after date") << "built" << QJsonValue(QStringLiteral("2026-12-15T00:17:02Z\n")) << false;
    QTest::newRow("no built") << "built" << QJsonValue(QJsonValue::Undefined) << true;
    QTest::newRow("no apps") << "apps" << QJsonValue(QJsonValue::Undefined) << false;
    // Extra keys do not stop reading, unlike missing required ones.
    QTest::newRow("unknown key ignored") << "projects.extra" << QJsonValue(true) << true;
}

void TestProjectsFile::strictReading()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QJsonObject top = fileObject(sampleExport());
    const auto edit = [&value](QJsonObject &o, const QString &k) {
        if (value.isUndefined())
            o.remove(k);
        else
            o.insert(k, value);
    };
    if (key.startsWith(QLatin1String("projects."))) {
        QJsonArray list = top.value(QStringLiteral("projects")).toArray();
        QJsonObject project = list.at(0).toObject();
        // 9 is the length of "projects.", so "projects.code" edits the key "code".
        edit(project, key.mid(9));
        list[0] = project;
        top.insert(QStringLiteral("projects"), list);
    } else {
        edit(top, key);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("projects.json"));
    QVERIFY(writeFile(path, QJsonDocument(top).toJson()));
    QTEST(VLProjectsFile::load(path).has_value(), "readable");
}

void TestProjectsFile::saveSkipsWhenOnlyBuiltChanged()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("projects.json"));
    const VLProjectsExport first = sampleExport();
    VLProjectsFile::save(first, path);
    const QByteArray written = readFile(path);
    const qint64 time = modifiedNs(path);
    QVERIFY(!written.isEmpty());

    VLProjectsExport later = first;
    // One hour later, 01:17:02, with everything else equal, so save has nothing new to store.
    later.built = first.built->addSecs(3600);
    VLProjectsFile::save(later, path);
    QCOMPARE(readFile(path), written);
    // The time shows that the file was not written again, even with the same bytes.
    QCOMPARE(modifiedNs(path), time);
    QCOMPARE(VLProjectsFile::load(path)->built, first.built);

    later.projects[0].light = QStringLiteral("blue");
    VLProjectsFile::save(later, path);
    // Once a project differs, the whole export is written, including the later build time that was
    // held back before.
    QCOMPARE(VLProjectsFile::load(path), later);
}

void TestProjectsFile::saveMakesFoldersOwnerOnly()
{
    QTemporaryDir dir;
    // Neither a nor b exists yet, so save has to create both before it can write.
    const QString path = dir.filePath(QStringLiteral("a/b/projects.json"));
    VLProjectsFile::save(sampleExport(), path);
    QCOMPARE(VLProjectsFile::load(path), sampleExport());
    QCOMPARE(modeOf(path), 0600);
}

void TestProjectsFile::concurrentSavesKeepTheLast()
{
    // Saves from many threads each see what the one before left, so the file always reads whole
    // and ends as one of the exports saved.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("projects.json"));
    QList<VLProjectsExport> exports;
    for (int i = 0; i < 8; ++i) {
        VLProjectsExport e = sampleExport();
        // The number of done tasks, 0 to 7, is the only difference, which makes each export
        // recognizable in the result.
        e.projects[0].tasksDone = i;
        exports.append(e);
    }
    std::vector<std::thread> savers;
    // Each thread holds references to its list element and to the path, so the list must not
    // change until all are joined below.
    for (const VLProjectsExport &e : exports)
        savers.emplace_back([&e, &path] { VLProjectsFile::save(e, path); });
    for (std::thread &t : savers)
        t.join();
    const auto stored = VLProjectsFile::load(path);
    QVERIFY(stored);
    // Which export wins depends on scheduling, so any of the eight is accepted, but not a mixture.
    QVERIFY(exports.contains(*stored));
}

void TestProjectsFile::largeCatalogueReadsBack()
{
    // A catalogue larger than any real one (and three times what the reader once took) is
    // written and read back whole: the file the catalogue writes is one its reader takes.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("projects.json"));
    QList<VLProject> projects;
    for (int i = 0; i < 10000; ++i)
        projects.append(fullProject(i));
    const VLProjectsExport large(projects, QStringLiteral("/Users/anna.petrova/Projects"),
        QDateTime(QDate(2026, 12, 15), QTime(0, 17, 2), Qt::UTC));
    VLProjectsFile::save(large, path);
    qInfo("10,000 projects: %lld bytes", QFileInfo(path).size());
    // Fails when projects grow so much that 10,000 full ones no longer fit under the cap.
    QVERIFY(QFileInfo(path).size() < VLProjectsFile::readCap);
    QCOMPARE(VLProjectsFile::load(path), std::optional<VLProjectsExport>(large));
}

void TestProjectsFile::saveBeyondTheCapWritesNothing()
{
    // An export beyond what the reader takes is not written: the file keeps the last one that
    // can be read.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("projects.json"));
    VLProjectsFile::save(sampleExport(), path);
    VLProjectsExport beyond = sampleExport();
    // Each x takes one byte in UTF-8, so this field alone fills the cap and the rest of the JSON
    // goes over it. The cast needs a cap that fits an int.
    beyond.projects[0].state = QString(int(VLProjectsFile::readCap), u'x');
    VLProjectsFile::save(beyond, path);
    QCOMPARE(VLProjectsFile::load(path), std::optional<VLProjectsExport>(sampleExport()));
}

void TestProjectsFile::defaultPathFollowsAccountHome()
{
    TestHome home;
    // Points HOME at a folder that does not exist, so a default path built from the variable would
    // show it at once.
    qputenv("HOME", "/nonexistent-environment-home");
    QVERIFY(VLProjectsFile::path().endsWith(QLatin1String("/Library/Application Support/Velmora/projects.json")));
    QVERIFY(!VLProjectsFile::path().startsWith(QLatin1String("/nonexistent-environment-home")));
    // Comes after the default has been checked, because from here on path() returns the path set.
    VLProjectsFile::setPath(home.file(QStringLiteral("p.json")));
    QCOMPARE(VLProjectsFile::path(), home.file(QStringLiteral("p.json")));
}

// Runs the tests without a GUI application, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestProjectsFile)
#include "tst_projectsfile.moc"
