/*
 * Drives the live project catalogue through its scans, its file writes and the queue's change
 * signals, on a clock that moves only when a test advances it. Scans and folder events still
 * arrive in real time through the event loop, so the tests mix exact clock steps with polling on
 * scanning(), a signal spy or a file. init() gives each test or data row its own folder and
 * catalogue, while the clock, the shared queue and its one cached item last for the whole class. A
 * test sets root and writeFile before start(), because start() begins the first scan.
 */
#include "Velmora/core/Clock.h"
#include "Velmora/core/FolderWatch.h"
#include "Velmora/lab/QueueLive.h"
#include "Velmora/projects/ProjectsLive.h"
#include "Velmora/projects/ProjectsScan.h"
#include "support/FakeLabServer.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

// The catalogue on a clock the test moves, with the live queue pointed at an empty folder and a
// port where nothing listens.
class TestProjectsLive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void startTwiceMakesOneTimerAndOneScan();
    void storedListShownFirstAndEqualScanOnlyMovesUpdated();
    void rescansDuringScanGiveOneMore();
    void nameBurstGivesOneRescanAfterLastChange();
    void fileInsideProjectGivesNoRescan();
    void queueChangesPassGateOutsideFastMode();
    void newQueueFolderRescansOnce();
    void changeWrittenUnlessWriteFileOff_data();
    void changeWrittenUnlessWriteFileOff();
    void find_data();
    void find();
    void listsAreWrittenInPublishOrder();

private:
    QString make(const QString &name);
    void settle();

    VLFixedClock m_clock { 1.7e12 };
    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
    std::unique_ptr<VLProjectsLive> m_live;
    // Timers waiting on the clock before the test calls start(). The shared queue may hold some of
    // its own, so tests count from here and not from zero.
    int m_baseWaiting = 0;
};

void TestProjectsLive::initTestCase()
{
    // The clock goes in before queue.start(), so that the queue runs on test time from the
    // beginning.
    VLClock::setForTesting(&m_clock);
    VLQueueLive &queue = VLQueueLive::shared();
    queue.port = FakeLabServer::unusedPort();
    // Both intervals are far longer than the clock steps of the whole class together, so no queue
    // poll falls due in the middle of a test.
    queue.slowInterval = 1e7;
    queue.fastInterval = 1e7;
    queue.queueFile = m_home.filePath(QStringLiteral("queue/queue.json"));
    queue.cacheFile = m_home.filePath(QStringLiteral("queue-status.json"));
    // The queue names a folder below a projects folder of its own, which one test watches.
    VLQueueSnapshot cached;
    VLQueueItem item;
    item.id = QStringLiteral("t1");
    item.status = QStringLiteral("working");
    item.dir = m_home.filePath(QStringLiteral("Queued/_outsider/src"));
    cached.items << item;
    // Written before start(), which reads it: the snapshot holds one item right after, with no
    // server to supply it.
    QVERIFY(writeFile(queue.cacheFile, cached.encode()));
    queue.start();
    QCOMPARE(queue.snapshot().items.size(), 1);
    VLProjectsScan::setGamesFile(m_home.filePath(QStringLiteral("external.json")));
    VLProjectsScan::setSpecsFile(m_home.filePath(QStringLiteral("specs.json")));
}

void TestProjectsLive::cleanupTestCase()
{
    // The clock is a member of this object, so the global pointer to it must be cleared before the
    // object goes away.
    VLClock::setForTesting(nullptr);
}

void TestProjectsLive::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_root = m_dir->filePath(QStringLiteral("Projects"));
    QVERIFY(QDir().mkpath(m_root));
    VLProjectsFile::setPath(m_dir->filePath(QStringLiteral("projects.json")));
    m_live = std::make_unique<VLProjectsLive>();
    m_live->root = m_root;
    // Taken after the catalogue is built but before start(), so the difference seen later is what
    // start() and the scans added.
    m_baseWaiting = m_clock.waiting();
}

void TestProjectsLive::cleanup()
{
    // A scan still running here is waited for, so that its result does not arrive while the next
    // test has already moved the root and the file path.
    if (m_live)
        QTRY_VERIFY(!m_live->scanning());
    m_live.reset();
    // The queue is shared, so fast mode left on would switch off the gate for the tests that
    // follow.
    if (VLQueueLive::shared().fast())
        VLQueueLive::shared().setFast(false);
}

// Makes a folder that the scan lists as a project, and returns its path, or an empty string if the
// folder or its file could not be written.
QString TestProjectsLive::make(const QString &name)
{
    const QString dir = m_root + QLatin1Char('/') + name;
    if (!QDir().mkpath(dir) || !writeFile(dir + QStringLiteral("/next.config.ts"), "export default {}\n"))
        return {};
    return dir;
}

// Until the scan that runs has ended.
void TestProjectsLive::settle()
{
    QTRY_VERIFY(!m_live->scanning());
}

void TestProjectsLive::startTwiceMakesOneTimerAndOneScan()
{
    make(QStringLiteral("alpha"));
    m_live->start();
    m_live->start();
    QCOMPARE(m_live->scansStarted(), 1);
    QCOMPARE(m_clock.waiting(), m_baseWaiting + 1);
    settle();
    QCOMPARE(m_live->projects().size(), 1);
    // The timer's period is 300 s: 299 s pass with no new scan, and one second more starts the
    // second.
    m_clock.advance(299s);
    QCOMPARE(m_live->scansStarted(), 1);
    m_clock.advance(1s);
    QCOMPARE(m_live->scansStarted(), 2);
    settle();
    // Still one timer above the base: the scan it set off did not leave a second one behind.
    QCOMPARE(m_clock.waiting(), m_baseWaiting + 1);
}

void TestProjectsLive::storedListShownFirstAndEqualScanOnlyMovesUpdated()
{
    make(QStringLiteral("alpha"));
    make(QStringLiteral("beta"));
    // Scanned with no queue items. The cached item lies under m_home, outside this root, so the
    // catalogue's own scan gives an equal list.
    const QList<VLProject> list = VLProjectsScan::scan(m_root, QList<VLQueueItem> {});
    const QDateTime built = QDateTime::fromSecsSinceEpoch(1600000000, Qt::UTC);
    VLProjectsFile::save(VLProjectsExport(list, m_root, built), VLProjectsFile::path());
    const QByteArray stored = readFile(VLProjectsFile::path());

    QSignalSpy changes(m_live.get(), &VLProjectsLive::didChange);
    m_live->start();
    QCOMPARE(m_live->projects(), list);
    QCOMPARE(m_live->updated(), std::optional<QDateTime>(built));
    settle();
    // An equal scan sends no signal and leaves the file's bytes alone, old build time included.
    // Only updated() moves, from 1600000000 s to the clock's present.
    QCOMPARE(changes.count(), 0);
    QCOMPARE(m_live->updated()->toMSecsSinceEpoch(), qint64(m_clock.wallMs()));
    QCOMPARE(readFile(VLProjectsFile::path()), stored);
}

void TestProjectsLive::rescansDuringScanGiveOneMore()
{
    m_live->start();
    // No events have been handled since start(), so the scan cannot have been reported as ended,
    // and the three requests below all fall within it. They merge into one follow-up: 1 + 1 = 2
    // scans, not 4.
    QVERIFY(m_live->scanning());
    m_live->rescan();
    m_live->rescan();
    m_live->rescan();
    QTRY_COMPARE(m_live->scansStarted(), 2);
    settle();
    QCOMPARE(m_live->scansStarted(), 2);
}

void TestProjectsLive::nameBurstGivesOneRescanAfterLastChange()
{
    m_live->start();
    settle();
    QVERIFY(QDir().mkpath(m_root + QStringLiteral("/fresh")));
    // The folder event comes in real time. The clock must stand still until it is seen, or the 2 s
    // delay would be counted from a later moment.
    QTRY_VERIFY(m_live->knownDirs().contains(QStringLiteral("fresh")));
    m_clock.advance(1500ms);
    QVERIFY(QDir(m_root).rmdir(QStringLiteral("fresh")));
    QTRY_VERIFY(!m_live->knownDirs().contains(QStringLiteral("fresh")));
    // The removal at 1.5 s restarts the delay, so the scan is due at 1.5 + 2 = 3.5 s. This step
    // ends at 3.499 s, and the next millisecond starts it.
    m_clock.advance(1999ms); // past the first event's 2 s
    QCOMPARE(m_live->scansStarted(), 1);
    m_clock.advance(1ms);
    QCOMPARE(m_live->scansStarted(), 2);
    settle();
    m_clock.advance(10s);
    QCOMPARE(m_live->scansStarted(), 2);
}

void TestProjectsLive::fileInsideProjectGivesNoRescan()
{
    const QString alpha = make(QStringLiteral("alpha"));
    // Made before start(), so that rewriting it later changes the content but no name in the root.
    QVERIFY(writeFile(m_root + QStringLiteral("/notes.txt"), "one"));
    m_live->start();
    settle();
    // A probe on the same folder: once it has seen the change, so has the catalogue's watch.
    bool seen = false;
    auto probe = VLFolderWatch::create(m_root + QStringLiteral("/.probe"), [&] { seen = true; });
    QVERIFY(probe);
    QVERIFY(writeFile(alpha + QStringLiteral("/lib.dart"), "void main() {}\n"));
    QVERIFY(writeFile(m_root + QStringLiteral("/notes.txt"), "two")); // same names, one event
    QTRY_VERIFY(seen);
    // The probe may be told before the catalogue's own watch; this lets a notice still in the
    // event queue through before the timers are counted.
    QCoreApplication::processEvents();
    QCOMPARE(m_clock.waiting(), m_baseWaiting + 1); // the timer alone
    m_clock.advance(5s);
    QCOMPARE(m_live->scansStarted(), 1);
}

void TestProjectsLive::queueChangesPassGateOutsideFastMode()
{
    m_live->start();
    settle();
    VLQueueLive &queue = VLQueueLive::shared();
    // Handling a change sets updated() to the clock's present, so equality shows that it ran now.
    // The clock has to move before each check, or the previous handling would pass for the new
    // one.
    auto handledNow = [&] { return m_live->updated()->toMSecsSinceEpoch() == qint64(m_clock.wallMs()); };

    m_clock.advance(200s);
    emit queue.didChange(); // after a quiet spell: at once
    QVERIFY(handledNow());
    m_clock.advance(10s);
    emit queue.didChange(); // parked
    QVERIFY(!handledNow());
    m_clock.advance(10s);
    emit queue.didChange(); // dropped
    QVERIFY(!handledNow());
    // Of the two changes held back at 10 s and 20 s, one was kept. Leaving the gated mode runs it
    // without a further signal.
    queue.setFast(true); // the parked change runs at once
    QVERIFY(handledNow());
    m_clock.advance(1s);
    emit queue.didChange(); // fast mode: no gate
    QVERIFY(handledNow());
    QCOMPARE(m_live->scansStarted(), 1); // a re-apply, never a scan
}

void TestProjectsLive::newQueueFolderRescansOnce()
{
    // A "_" folder: the scan never takes it in, so it stays outside the list.
    const QString root = m_home.filePath(QStringLiteral("Queued"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/_outsider/src")));
    // Replaces the root from init() with the parent of the cached item's folder, before start()
    // reads it.
    m_live->root = root;
    m_live->start();
    settle();
    QVERIFY(m_live->projects().isEmpty());
    VLQueueLive &queue = VLQueueLive::shared();
    // The first change finds a queue folder on disk that the list lacks and starts scan 2. The
    // second finds the same folder and does not scan again. The steps add up to 150 + 130 = 280 s,
    // below the 300 s period, so the timer adds no scan of its own.
    m_clock.advance(std::chrono::seconds(150));
    emit queue.didChange();
    QCOMPARE(m_live->scansStarted(), 2);
    settle();
    m_clock.advance(std::chrono::seconds(130));
    emit queue.didChange();
    QCOMPARE(m_live->updated()->toMSecsSinceEpoch(), qint64(m_clock.wallMs())); // handled by a re-apply
    QCOMPARE(m_live->scansStarted(), 2);
}

void TestProjectsLive::changeWrittenUnlessWriteFileOff_data()
{
    QTest::addColumn<bool>("write");
    QTest::newRow("written") << true;
    QTest::newRow("off") << false;
}

void TestProjectsLive::changeWrittenUnlessWriteFileOff()
{
    QFETCH(bool, write);
    make(QStringLiteral("alpha"));
    m_live->writeFile = write;
    QSignalSpy changes(m_live.get(), &VLProjectsLive::didChange);
    m_live->start();
    QVERIFY(changes.wait());
    QCOMPARE(m_live->projects().size(), 1);
    if (write) {
        // The signal can come before the file does, hence the polling.
        QTRY_VERIFY(QFile::exists(VLProjectsFile::path()));
        QCOMPARE(VLProjectsFile::load(VLProjectsFile::path())->projects, m_live->projects());
    } else {
        // A rescan that finishes after the save would have been queued shows no file came.
        m_live->rescan();
        settle();
        QVERIFY(!QFile::exists(VLProjectsFile::path()));
    }
}

// Many lists published at once: the file ends with the last, never an older one written late.
void TestProjectsLive::listsAreWrittenInPublishOrder()
{
    make(QStringLiteral("alpha"));
    QList<VLProject> list;
    for (int i = 0; i < 200; ++i) {
        VLProject project;
        project.id = QStringLiteral("/p/%1").arg(i);
        project.dir = project.id;
        list << project;
        // Each list is one entry longer than the last, so the count in the file tells which write
        // came last: 200 for the final one.
        m_live->publish(list);
    }
    VLProjectsLive::waitForFileWrites();
    const auto stored = VLProjectsFile::load(VLProjectsFile::path());
    QVERIFY(stored);
    QCOMPARE(stored->projects.size(), list.size());
}

void TestProjectsLive::find_data()
{
    // Qt calls the data function before init() makes the row's folder, so the root is not known
    // yet. "@" holds its place until find() replaces it.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folder"); // "" for none
    QTest::newRow("folder") << "@/Émile"
                            << "Émile";
    QTest::newRow("trailing slash") << "@/Émile/"
                                    << "Émile";
    QTest::newRow("other case") << "@/ÉMILE"
                                << "Émile";
    // The accented letter as a plain E plus a combining accent, which has to match the folder name
    // written with the single composed letter.
    QTest::newRow("decomposed") << QString(QStringLiteral("@/Émile").normalized(QString::NormalizationForm_D))
                                << "Émile";
    QTest::newRow("by folder name") << "émile"
                                    << "Émile";
    QTest::newRow("unknown") << "@/other"
                             << "";
}

void TestProjectsLive::find()
{
    QFETCH(QString, text);
    QFETCH(QString, folder);
    make(QStringLiteral("Émile"));
    QSignalSpy changes(m_live.get(), &VLProjectsLive::didChange);
    m_live->start();
    QVERIFY(changes.wait());
    text.replace(QStringLiteral("@"), m_root);
    const std::optional<VLProject> found = m_live->find(text);
    // No match gives a null QString, which compares equal to the empty text in the "unknown" row.
    QCOMPARE(found ? found->folder : QString(), folder);
}

QTEST_GUILESS_MAIN(TestProjectsLive)
#include "tst_projectslive.moc"
