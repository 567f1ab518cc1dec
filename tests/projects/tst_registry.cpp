/*
 * Checks how a project list is served from a cache file: when it is scanned anew, when the old
 * list is returned while a background scan runs, and how the list becomes work folders and JSON.
 * store() writes a cache of a chosen age, and make() creates folders on disk that a scan would
 * find. Where the two differ, the names that come back tell cached data from scanned data. Ages
 * are measured on the fixed clock, and init() gives each test or data row a new root and a new
 * cache path.
 */
#include "Velmora/core/Clock.h"
#include "Velmora/lab/QueueLive.h"
#include "Velmora/projects/Registry.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <memory>

namespace {

// Folder names in list order, so comparing two results also compares their order.
QStringList folders(const VLProjectsExport &data)
{
    QStringList out;
    for (const VLProject &project : data.projects)
        out << project.folder;
    return out;
}

} // namespace

class TestRegistry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void latestWithoutFileScansThenServesFile();
    void latestStaleReturnsAtOnceAndStartsOneScan();
    void freshness_data();
    void freshness();
    void workDirsListsEachFolderOnce();
    void phoneJSONIsReducedCompactAndSorted();

private:
    QString make(const QString &name);
    void store(const QStringList &names, double ageSeconds);

    VLFixedClock m_clock { 1.7e12 };
    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
    QString m_path;
};

void TestRegistry::initTestCase()
{
    VLClock::setForTesting(&m_clock);
    // latest() is given no queue items by its caller, so the shared queue is pointed at a file in
    // an empty folder to keep this machine's own queue out of the results.
    VLQueueLive::shared().cacheFile = m_home.filePath(QStringLiteral("queue-status.json"));
}

void TestRegistry::cleanupTestCase()
{
    VLClock::setForTesting(nullptr);
}

void TestRegistry::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_root = m_dir->filePath(QStringLiteral("Projects"));
    QVERIFY(QDir().mkpath(m_root));
    // The "cache" folder is not created here; the first save has to make it.
    m_path = m_dir->filePath(QStringLiteral("cache/projects.json"));
}

QString TestRegistry::make(const QString &name)
{
    const QString dir = m_root + QLatin1Char('/') + name;
    if (!QDir().mkpath(dir) || !writeFile(dir + QStringLiteral("/next.config.ts"), "export default {}\n"))
        return {};
    return dir;
}

// A cache holding a scan of the named folders, built the given seconds ago.
void TestRegistry::store(const QStringList &names, double ageSeconds)
{
    QList<VLProject> projects;
    for (const QString &name : names) {
        VLProject project;
        project.folder = name;
        project.dir = m_root + QLatin1Char('/') + name;
        project.id = VLQueueLive::norm(project.dir);
        projects << project;
    }
    // Integer division drops the milliseconds, so the build time is a whole second and the file
    // can only come out older than asked, by less than 1 s. An age of 10 gives 1700000000000 -
    // 10000 = 1699999990000.
    const qint64 built = (qint64(m_clock.wallMs()) - qint64(ageSeconds * 1000)) / 1000 * 1000;
    VLProjectsFile::save(VLProjectsExport(projects, m_root, QDateTime::fromMSecsSinceEpoch(built, Qt::UTC)), m_path);
}

void TestRegistry::latestWithoutFileScansThenServesFile()
{
    make(QStringLiteral("alpha"));
    // With no file there is nothing to show meanwhile, so this call scans before it returns and
    // leaves the file behind.
    QCOMPARE(folders(VLRegistry::latest(m_root, m_path)), QStringList { "alpha" });
    QVERIFY(QFile::exists(m_path));
    make(QStringLiteral("beta"));
    m_clock.advance(std::chrono::seconds(299));
    // "beta" is on disk by now, but at 299 s the file still counts as fresh: it is served as it
    // stands and no background scan starts.
    QCOMPARE(folders(VLRegistry::latest(m_root, m_path)), QStringList { "alpha" });
    QVERIFY(!VLRegistry::refreshing(m_path));
}

void TestRegistry::latestStaleReturnsAtOnceAndStartsOneScan()
{
    make(QStringLiteral("alpha"));
    store({}, 1000);
    // Every worker busy, so the background scan waits its turn while the calls come in.
    QThreadPool *pool = QThreadPool::globalInstance();
    // The jobs hold both semaphores by reference, so these must live until the jobs are let go:
    // "busy" counts the workers that have begun, "release" keeps them there.
    QSemaphore release;
    QSemaphore busy;
    const int workers = pool->maxThreadCount();
    for (int i = 0; i < workers; ++i)
        pool->start([&] {
            busy.release();
            release.acquire();
        });
    // Returns once every worker has begun its job. Without this wait a free thread could take the
    // scan and finish it between the two calls below.
    busy.acquire(workers);
    // The counter belongs to the whole process, so the test looks at its growth and not at its
    // value.
    const int before = VLRegistry::backgroundScans();

    // The stored list is empty, and at 1000 s it is stale. Getting it back empty shows that the
    // call did not wait for the scan, which would have found "alpha". The second call sees a scan
    // pending and adds none.
    QCOMPARE(folders(VLRegistry::latest(m_root, m_path)), QStringList());
    QCOMPARE(folders(VLRegistry::latest(m_root, m_path)), QStringList());
    QCOMPARE(VLRegistry::backgroundScans(), before + 1);
    QVERIFY(VLRegistry::refreshing(m_path));

    release.release(workers);
    QTRY_VERIFY(!VLRegistry::refreshing(m_path));
    QCOMPARE(folders(*VLProjectsFile::load(m_path)), QStringList { "alpha" });
    QCOMPARE(folders(VLRegistry::latest(m_root, m_path)), QStringList { "alpha" });
    // The background scan renewed the file, so the last call found it fresh and started nothing.
    QCOMPARE(VLRegistry::backgroundScans(), before + 1);
}

void TestRegistry::freshness_data()
{
    QTest::addColumn<double>("builtAge");
    QTest::addColumn<bool>("scannedHere"); // a refresh, then the wall clock moves on `builtAge`
    QTest::addColumn<double>("limit");
    QTest::addColumn<bool>("rescans");
    QTest::newRow("old file, no scan here") << 1000.0 << false << 300.0 << true;
    QTest::newRow("young file") << 10.0 << false << 300.0 << false;
    // Here the file's build time is 1010 s old at the check, well past the limit of 300, but this
    // process scanned 10 s ago. The younger of the two ages decides, so there is no rescan.
    QTest::newRow("scan here newer than old built") << 1000.0 << true << 300.0 << false;
    QTest::newRow("limit 0") << 10.0 << false << 0.0 << true;
    // The limit itself counts as stale: an age of 300 against a limit of 300 rescans.
    QTest::newRow("exactly the limit") << 300.0 << false << 300.0 << true;
}

void TestRegistry::freshness()
{
    QFETCH(double, builtAge);
    QFETCH(bool, scannedHere);
    QFETCH(double, limit);
    make(QStringLiteral("alpha"));
    if (scannedHere) {
        // Writes the file at the starting time, with the same single project that the second
        // refresh will find.
        VLRegistry::refresh(m_root, m_path, QList<VLQueueItem> {});
        const QByteArray before = readFile(m_path);
        // The list is the same, so the file and its old build time stay; only the scan is new.
        m_clock.advance(std::chrono::seconds(qint64(builtAge)));
        QCOMPARE(folders(VLRegistry::refresh(m_root, m_path, QList<VLQueueItem> {})), QStringList { "alpha" });
        QCOMPARE(readFile(m_path), before);
        m_clock.advance(std::chrono::seconds(10));
    } else {
        store({}, builtAge);
    }
    // Created after the last scan or store, so it can appear in the result only if current() scans
    // again.
    make(QStringLiteral("beta"));
    const QStringList shown = folders(VLRegistry::current(m_root, m_path, limit, QList<VLQueueItem> {}));
    QTEST(shown.contains(QStringLiteral("beta")), "rescans");
}

void TestRegistry::workDirsListsEachFolderOnce()
{
    const QString alpha = make(QStringLiteral("Alpha"));
    QVERIFY(QDir().mkpath(m_root + QStringLiteral("/velmora")));
    VLProjectsExport data;
    // The same folder in three spellings, then one that is not on disk. The first spelling is
    // kept, the other two fold into it despite the slash and the case, and the missing folder is
    // dropped. "velmora" is added from the root although no project names it.
    for (const QString &dir : QStringList { alpha, alpha + QStringLiteral("/"), m_root + QStringLiteral("/ALPHA"),
             m_root + QStringLiteral("/missing") }) {
        VLProject project;
        project.dir = dir;
        data.projects << project;
    }
    QCOMPARE(VLRegistry::workDirs(data, m_root), (QStringList { alpha, m_root + QStringLiteral("/velmora") }));
}

void TestRegistry::phoneJSONIsReducedCompactAndSorted()
{
    VLProject project;
    project.id = QStringLiteral("/p/a");
    project.folder = QStringLiteral("a");
    project.dir = QStringLiteral("/p/a");
    project.flutterRoot = QStringLiteral("/p/a/app");
    project.tz = QStringList { QStringLiteral("TZ.md") };
    project.readme = QStringLiteral("README.md");
    project.icon = QStringLiteral("/p/a/icon.png");
    project.percent = 40;
    const VLProjectsExport data({ project }, QStringLiteral("/p"), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));

    // The writer escapes slashes as "\/", which QJsonDocument does not do by itself, so the
    // expected text carries the backslashes. This also shows that the full form keeps flutterRoot,
    // which the phone form leaves out.
    QVERIFY(VLRegistry::json(data).contains(R"("\/p\/a\/app")"));
    const QByteArray phone = VLRegistry::phoneJSON(data);
    QVERIFY(!phone.contains('\n'));
    QVERIFY(!phone.contains(": "));
    QVERIFY(phone.contains(R"("id":"\/p\/a")"));
    const QJsonObject object = QJsonDocument::fromJson(phone).object();
    QVERIFY(!object.contains(QStringLiteral("root")));
    QVERIFY(object.contains(QStringLiteral("built")));
    const QJsonObject reduced = object.value(QStringLiteral("projects")).toArray().first().toObject();
    for (const char *gone : { "dir", "flutterRoot", "tz", "readme", "icon" })
        QVERIFY2(!reduced.contains(QLatin1String(gone)), gone);
    QCOMPARE(reduced.value(QStringLiteral("percent")).toInt(), 40);
    // Keys sorted as written: each key's place in the text follows the one before.
    qsizetype at = 0;
    // QJsonObject gives its keys in sorted order, so the search walks forward through the text. A
    // key written too early is not found from "at" on, and indexOf() then returns -1, which fails
    // the check.
    for (const QString &key : reduced.keys()) {
        const qsizetype found = phone.indexOf(QByteArray("\"" + key.toUtf8() + "\":"), at);
        QVERIFY2(found >= at, qPrintable(key));
        at = found;
    }
}

QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
