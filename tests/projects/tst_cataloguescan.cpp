/*
 * Checks how the project catalogue is put together: which folders become candidates, how queue
 * tasks and spec entries turn into a light, a state and a percentage, and how the result is
 * sorted. Most tests call one stage directly with made-up paths or small folder trees, and the
 * last one runs the whole scan. The settings files, the cached queue and the game folder names are
 * shared state of the code under test. They are therefore set before the tests run, and the file
 * paths again before each one, together with an emptied temporary folder.
 */
#include "Velmora/lab/QueueLive.h"
#include "Velmora/projects/ProjectsScan.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The id joins folder, status and title, so two tasks share an id when all three are the same.
VLQueueItem task(const QString &dir, const QString &status, const QString &title = QString())
{
    VLQueueItem item;
    item.id = dir + status + title;
    item.dir = dir;
    item.status = status;
    item.title = title;
    return item;
}

// Fills in what a scan would know before any status is applied. "/p/Game 10" gets the folder name
// "Game 10", and the id is the normalised path, the same key that specs are looked up by.
VLProject record(const QString &dir, const QString &light = QStringLiteral("gray"))
{
    VLProject project;
    project.dir = dir;
    project.folder = dir.section(QLatin1Char('/'), -1);
    project.id = VLQueueLive::norm(dir);
    project.light = light;
    return project;
}

} // namespace

class TestCatalogueScan : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void candidatesMergeSourcesInOrder();
    void hiddenAndSkippedFoldersAreNoCandidates();
    void newDirsReportsUnderscoreFolders();
    void projectDir_data();
    void projectDir();
    void status_data();
    void status();
    void specOverrides_data();
    void specOverrides();
    void orderByLightThenName();
    void games_data();
    void games();
    void specsReadsOnlyItsFields();
    void scanFallsBackToCachedQueue();

private:
    // Creates a folder under the root and, unless told otherwise, a configuration file that marks
    // it as a project. Returns an empty string on failure.
    QString make(const QString &name, bool project = true);
    QTemporaryDir m_dir;
    QString m_root;
};

void TestCatalogueScan::initTestCase()
{
    // Fixes the locale so that sorting and number handling don't depend on the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Makes "chess" count as a project by its name alone, without a marker file.
    VLProjectsScan::setGameFoldersForTesting({ QStringLiteral("chess") });
}

// Qt Test runs this before each test and each data row, so nothing is left over from the one
// before.
void TestCatalogueScan::init()
{
    // Removes the temporary folder itself along with its content, so it has to be made again at
    // the same path.
    QDir(m_dir.path()).removeRecursively();
    QDir().mkpath(m_dir.path());
    m_root = m_dir.filePath(QStringLiteral("Projects"));
    QDir().mkpath(m_root);
    // These files don't exist yet; a test that needs one writes it at the path given here.
    VLProjectsScan::setGamesFile(m_dir.filePath(QStringLiteral("external.json")));
    VLProjectsScan::setSpecsFile(m_dir.filePath(QStringLiteral("specs.json")));
    VLQueueLive::shared().cacheFile = m_dir.filePath(QStringLiteral("queue-status.json"));
}

QString TestCatalogueScan::make(const QString &name, bool project)
{
    const QString dir = m_root + QLatin1Char('/') + name;
    if (!QDir().mkpath(dir))
        return {};
    if (project && !writeFile(dir + QStringLiteral("/next.config.ts"), "export default {}\n"))
        return {};
    return dir;
}

void TestCatalogueScan::candidatesMergeSourcesInOrder()
{
    const QString outside = m_dir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(outside));
    const QString both = make(QStringLiteral("Both"));
    const QString alpha = make(QStringLiteral("alpha"));
    make(QStringLiteral("chess"), false);
    make(QStringLiteral("plain"), false);
    const QString queued = make(QStringLiteral("queued"), false);
    // A task counts for the folder directly under the root that holds it: "alpha/deep/inside"
    // stands for alpha and "Both/src/" for Both, whatever the task's status. The second task lies
    // outside the root and adds nothing.
    const QList<VLQueueItem> queue { task(alpha + QStringLiteral("/deep/inside"), QStringLiteral("working")),
        task(m_dir.filePath(QStringLiteral("outside/x")), QStringLiteral("working")),
        task(queued, QStringLiteral("queued")), task(both + QStringLiteral("/src/"), QStringLiteral("done")) };
    // The same folder named twice by the external list, once in other letter case.
    const QList<VLProjectsScan::Candidate> found
        = VLProjectsScan::candidates(m_root, { outside, both, m_root + QStringLiteral("/both") }, queue);
    // A folder is listed once, at the place where a source first named it, and its sources follow
    // in the order games, scan, queue. Both is named by all three, so it keeps its early place
    // from the external list. An external folder may lie outside the root. "plain" is missing
    // because it has no marker, no game name and no task.
    const QList<VLProjectsScan::Candidate> expected {
        { outside, { QStringLiteral("games") } },
        { both, { QStringLiteral("games"), QStringLiteral("scan"), QStringLiteral("queue") } },
        { alpha, { QStringLiteral("scan"), QStringLiteral("queue") } },
        { m_root + QStringLiteral("/chess"), { QStringLiteral("scan") } },
        { queued, { QStringLiteral("queue") } },
    };
    // The sizes are compared first, since a failed comparison returns and the loop below can then
    // index both lists.
    QCOMPARE(found.size(), expected.size());
    for (qsizetype i = 0; i < found.size(); ++i) {
        QCOMPARE(found[i].dir, expected[i].dir);
        QCOMPARE(found[i].sources, expected[i].sources);
    }
}

void TestCatalogueScan::hiddenAndSkippedFoldersAreNoCandidates()
{
    // make() gives each of these a marker file, so the name alone is what keeps them out.
    for (const char *name : { "_draft", ".hidden", "build", "node_modules", "velmora" })
        QVERIFY(!make(QLatin1String(name)).isEmpty());
    // A task inside such a folder must not bring it back in through the queue.
    const QList<VLQueueItem> queue { task(m_root + QStringLiteral("/_draft/src"), QStringLiteral("working")),
        task(m_root + QStringLiteral("/.hidden"), QStringLiteral("working")),
        task(m_root + QStringLiteral("/build"), QStringLiteral("working")) };
    QVERIFY(VLProjectsScan::candidates(m_root, {}, queue).isEmpty());
}

void TestCatalogueScan::newDirsReportsUnderscoreFolders()
{
    const QString draft = make(QStringLiteral("_draft"));
    const QString known = make(QStringLiteral("known"));
    make(QStringLiteral(".hidden"));
    make(QStringLiteral("build"));
    // Of the five tasks just the first counts: .hidden and build are skipped names, "missing" is
    // not on disk, and "known" is already in the set passed in.
    const QList<VLQueueItem> queue { task(draft + QStringLiteral("/src"), QStringLiteral("working")),
        task(m_root + QStringLiteral("/.hidden"), QStringLiteral("working")),
        task(m_root + QStringLiteral("/build"), QStringLiteral("working")),
        task(m_root + QStringLiteral("/missing"), QStringLiteral("working")), task(known, QStringLiteral("working")) };
    // An underscore folder is reported here although candidates() leaves it out. Known folders are
    // passed, and new ones returned, as normalised paths.
    QCOMPARE(VLProjectsScan::newDirs(queue, { VLQueueLive::norm(known) }, m_root),
        QSet<QString> { VLQueueLive::norm(draft) });
}

void TestCatalogueScan::projectDir_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("expected"); // "" for none
    // These paths are made up, so the answer has to come from the text and not from the disk.
    QTest::newRow("deep inside") << "/home/u/Projects/app/lib/src"
                                 << "/home/u/Projects"
                                 << "/home/u/Projects/app";
    QTest::newRow("root with slash") << "/home/u/Projects/app"
                                     << "/home/u/Projects/"
                                     << "/home/u/Projects/app";
    // The root is matched without regard to case. The result takes the root's own spelling, and
    // the folder name as written in the path: "/home/u/Projects" plus "App".
    QTest::newRow("other case") << "/HOME/U/projects/App/x"
                                << "/home/u/Projects"
                                << "/home/u/Projects/App";
    QTest::newRow("dot folder") << "/home/u/Projects/.cache/x"
                                << "/home/u/Projects"
                                << "";
    // The root has no folder name after it, so there is no project to name.
    QTest::newRow("the root itself") << "/home/u/Projects"
                                     << "/home/u/Projects"
                                     << "";
    QTest::newRow("outside") << "/home/u/Other/app"
                             << "/home/u/Projects"
                             << "";
    // The ".." is resolved before the comparison, which makes this "/home/u/Other/app". Comparing
    // prefixes of the raw text would accept it.
    QTest::newRow("dotdot out") << "/home/u/Projects/../Other/app"
                                << "/home/u/Projects"
                                << "";
}

void TestCatalogueScan::projectDir()
{
    QFETCH(QString, path);
    QFETCH(QString, root);
    QFETCH(QString, expected);
    // No result is turned into an empty string to fit the column, so this can't tell none from
    // empty.
    QCOMPARE(VLProjectsScan::projectDir(path, root).value_or(QString()), expected);
}

void TestCatalogueScan::status_data()
{
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QString>("light");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("percent"); // -1 for none
    QTest::addColumn<int>("done");
    // The more active task wins over the earlier one: t1 is working, so it gives the light and the
    // text although t0 comes first.
    QTest::newRow("working before queued") << QStringList { "queued", "working" } << "blue"
                                           << "делается: t1" << 0 << 0;
    QTest::newRow("decision before queued") << QStringList { "queued", "needsDecision" } << "orange"
                                            << "ждёт решения: t1" << 0 << 0;
    // verify and working rank the same, and then the first in the queue is taken, here t0.
    QTest::newRow("verify first of equal rank") << QStringList { "verify", "working" } << "blue"
                                                << "проверяется: t0" << 0 << 0;
    // 2 of 3 is 66.7 percent, shown as 67. A failed task turns the light red but puts nothing in
    // the state text.
    QTest::newRow("failed with unfinished") << QStringList { "done", "done", "failed" } << "red"
                                            << "" << 67 << 2;
    // A task in review counts as done, so 2 of 2 gives 100.
    QTest::newRow("all finished") << QStringList { "done", "review" } << "green"
                                  << "" << 100 << 2;
    QStringList fortyItems;
    // 20 done and 3 in review make 23 that count; the other 17 are postponed and don't.
    for (int i = 0; i < 40; ++i)
        fortyItems << (i < 20 ? "done" : i < 23 ? "review" : "postponed");
    // Exactly 57.5 percent, yet 57 is expected, while 66.7 gives 67 above. In double arithmetic 23
    // / 40 * 100 comes out just under 57.5, so a change to the formula or its rounding can tip
    // this row to 58.
    QTest::newRow("23 of 40") << fortyItems << "green"
                              << "" << 57 << 23;
    // Without tasks there is no percentage at all, which is not the same as 0.
    QTest::newRow("no items") << QStringList {} << "gray"
                              << "" << -1 << 0;
}

void TestCatalogueScan::status()
{
    QFETCH(QStringList, statuses);
    QList<VLQueueItem> queue;
    // Titles follow the index, so the state text shows which task was picked.
    for (qsizetype i = 0; i < statuses.size(); ++i)
        queue << task(QStringLiteral("/p/alpha"), statuses[i], QStringLiteral("t%1").arg(i));
    // A task of another project must not leak into alpha; it would change the light, and the total
    // checked at the end.
    queue << task(QStringLiteral("/p/beta"), QStringLiteral("working"));
    QList<VLProject> projects { record(QStringLiteral("/p/alpha")) };
    VLProjectsScan::applyStatus(projects, queue, {});
    QTEST(projects[0].light, "light");
    QTEST(projects[0].state, "state");
    QTEST(int(projects[0].percent.value_or(-1)), "percent");
    QTEST(int(projects[0].tasksDone), "done");
    QCOMPARE(projects[0].tasksTotal, qint64(statuses.size()));
}

void TestCatalogueScan::specOverrides_data()
{
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<int>("specPercent");
    QTest::addColumn<QString>("specLight");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("light");
    QTest::addColumn<QString>("state");
    // Zero from the spec is still a figure: the result is 0, not the missing value of a project
    // without tasks.
    QTest::newRow("percent 0 kept without items") << QStringList {} << 0 << "" << 0 << "gray"
                                                  << "spec state";
    // A spec percentage above zero replaces the one worked out from the queue, here 67.
    QTest::newRow("40 over 67") << QStringList { "done", "done", "failed" } << 40 << "" << 40 << "red"
                                << "spec state";
    // Zero in the spec does not replace the queue's figure: 1 of 2 stays 50.
    QTest::newRow("0 never over queue figure") << QStringList { "done", "failed" } << 0 << "" << 50 << "red"
                                               << "spec state";
    // Light and percentage are decided apart: yellow replaces red while the queue's 50 stays.
    QTest::newRow("light over red") << QStringList { "done", "failed" } << 0 << "yellow" << 50 << "yellow"
                                    << "spec state";
    QTest::newRow("light over gray") << QStringList {} << 10 << "green" << 10 << "green"
                                     << "spec state";
    // While a task is active, the queue keeps both the light and the text, so neither red nor the
    // spec's state shows.
    QTest::newRow("never over active light") << QStringList { "working" } << 0 << "red" << 0 << "blue"
                                             << "делается: t0";
}

void TestCatalogueScan::specOverrides()
{
    QFETCH(QStringList, statuses);
    QFETCH(int, specPercent);
    QFETCH(QString, specLight);
    QList<VLQueueItem> queue;
    for (qsizetype i = 0; i < statuses.size(); ++i)
        queue << task(QStringLiteral("/p/Alpha"), statuses[i], QStringLiteral("t%1").arg(i));
    QHash<QString, VLProjectsScan::SpecStatus> specs;
    // The path carries a trailing slash that the project's own path lacks; norm() has to bring
    // both to one key or the spec would not be found.
    specs.insert(VLQueueLive::norm(QStringLiteral("/p/Alpha/")),
        { QStringLiteral("AL-1"), QStringLiteral("unused"), specPercent, specLight, QStringLiteral("spec state") });
    QList<VLProject> projects { record(QStringLiteral("/p/Alpha")) };
    VLProjectsScan::applyStatus(projects, queue, specs);
    // The code comes from the spec in all rows, even where an active task overrules its light and
    // state.
    QCOMPARE(projects[0].code, QStringLiteral("AL-1"));
    QTEST(int(projects[0].percent.value_or(-1)), "percent");
    QTEST(projects[0].light, "light");
    QTEST(projects[0].state, "state");
}

void TestCatalogueScan::orderByLightThenName()
{
    QList<VLProject> projects { record(QStringLiteral("/p/Game 10"), QStringLiteral("green")),
        record(QStringLiteral("/p/zeta"), QStringLiteral("green")),
        record(QStringLiteral("/p/red one"), QStringLiteral("red")),
        record(QStringLiteral("/p/game 2"), QStringLiteral("green")),
        record(QStringLiteral("/p/blue one"), QStringLiteral("blue")) };
    // Status is applied from an empty queue with spec lights, so the sort is the one under test.
    QHash<QString, VLProjectsScan::SpecStatus> specs;
    // With no tasks the light would fall back to gray, so each project gets its intended light
    // back through a spec under its own id.
    for (const VLProject &p : projects)
        specs.insert(p.id, { {}, {}, 0, p.light, {} });
    VLProjectsScan::applyStatus(projects, {}, specs);
    QStringList folders;
    for (const VLProject &p : projects)
        folders << p.folder;
    // Lights come first: blue, then red, then green. Among the green ones case is ignored and
    // digits count as numbers, so "game 2" precedes "Game 10", where a plain text comparison would
    // put 10 first.
    QCOMPARE(folders, (QStringList { "blue one", "red one", "game 2", "Game 10", "zeta" }));
}

void TestCatalogueScan::games_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");
    // A relative path is dropped by itself and the absolute ones are kept in order.
    QTest::newRow("paths") << QByteArray(R"({"projects":["/a/b","relative","/c"],"other":1})")
                           << QStringList { "/a/b", "/c" };
    // An entry that is not text spoils the whole list, unlike a relative path, which costs just
    // itself.
    QTest::newRow("a number among them") << QByteArray(R"({"projects":["/a/b",3]})") << QStringList {};
    QTest::newRow("not an object") << QByteArray(R"(["/a/b"])") << QStringList {};
    QTest::newRow("no projects") << QByteArray(R"({"list":["/a/b"]})") << QStringList {};
}

void TestCatalogueScan::games()
{
    QFETCH(QByteArray, content);
    const QString path = m_dir.filePath(QStringLiteral("external.json"));
    QVERIFY(writeFile(path, content));
    QTEST(VLProjectsScan::games(path), "expected");
    // A missing file reads as an empty list, not as an error.
    QCOMPARE(VLProjectsScan::games(m_dir.filePath(QStringLiteral("missing.json"))), QStringList());
}

void TestCatalogueScan::specsReadsOnlyItsFields()
{
    const QString path = m_dir.filePath(QStringLiteral("specs.json"));
    // The third entry has no folder and is dropped. The first and the fourth name the same folder,
    // once in other case and with a trailing slash, so four entries make two results.
    QVERIFY(writeFile(path,
        R"({"version":1,"specs":[{"dir":"/p/A","code":"A-1","name":"Alpha","percent":30,"light":"blue","state":"s"},)"
        R"({"dir":"/p/B","percent":12.5,"code":7},{"code":"no dir"},{"dir":"/p/a/","code":"A-2","percent":5}]})"));
    const QHash<QString, VLProjectsScan::SpecStatus> specs = VLProjectsScan::specs(path);
    QCOMPARE(specs.size(), 2);
    QCOMPARE(specs.value(VLQueueLive::norm(QStringLiteral("/p/A"))).code, QStringLiteral("A-2")); // the later wins
    QCOMPARE(specs.value(VLQueueLive::norm(QStringLiteral("/p/A"))).percent, 5);
    // 12.5 is not cut to 12: a percentage that is no integer reads as 0, and the rest of the entry
    // is still accepted.
    QCOMPARE(specs.value(VLQueueLive::norm(QStringLiteral("/p/B"))).percent, 0); // not an integer
    // A code given as the number 7 is not turned into text.
    QCOMPARE(specs.value(VLQueueLive::norm(QStringLiteral("/p/B"))).code, QString());
}

void TestCatalogueScan::scanFallsBackToCachedQueue()
{
    const QString alpha = make(QStringLiteral("alpha"));
    make(QStringLiteral("beta"));
    VLQueueSnapshot snapshot;
    snapshot.items << task(alpha, QStringLiteral("working"), QStringLiteral("build it"));
    // Written where init() pointed the shared cache path, so scan() finds it by itself.
    QVERIFY(writeFile(VLQueueLive::shared().cacheFile, snapshot.encode()));

    // nullopt means that no queue is at hand, and the cached one is used. beta has no task but is
    // still found on disk; alpha comes first because its light is blue.
    const QList<VLProject> cached = VLProjectsScan::scan(m_root, std::nullopt);
    QCOMPARE(cached.size(), 2);
    QCOMPARE(cached[0].folder, QStringLiteral("alpha"));
    QCOMPARE(cached[0].state, QStringLiteral("делается: build it"));

    // An empty list is an answer of its own: no tasks. The cache file is still there but must not
    // be used, so alpha's light falls back to gray.
    const QList<VLProject> given = VLProjectsScan::scan(m_root, QList<VLQueueItem> {});
    QCOMPARE(given[0].light, QStringLiteral("gray"));
    // A root that doesn't exist gives an empty catalogue.
    QVERIFY(VLProjectsScan::scan(m_dir.filePath(QStringLiteral("none")), QList<VLQueueItem> {}).isEmpty());
}

QTEST_GUILESS_MAIN(TestCatalogueScan)
#include "tst_cataloguescan.moc"
