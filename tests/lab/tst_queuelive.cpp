/*
 * Drives a VLQueueLive against a fake lab server on a local port and a clock that moves only when
 * a test advances it. Network replies and file events come in real time through Qt's event loop,
 * so tests wait for them with QTRY macros, while timers fire inside advance(). Each test scripts
 * the server's replies, makes its queue with makeQueue(), then reads the outcome from signal
 * counts, from the requests the server got and from the number of timers waiting on the clock. A
 * test therefore has to wait until an event has arrived before it moves the clock on.
 */
#include "Velmora/core/Clock.h"
#include "Velmora/lab/QueueLive.h"

#include "support/FakeLabServer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

using namespace std::chrono_literals;

namespace {

// Serves both to script the reply and to count the fetches, so it has to match the queue's
// request, query included.
const QByteArray statusPath = "/api/queue?action=status";
const QByteArray streamPath = "/api/stream?topic=queue";

// The body holds one item whatever the total says, so counts.total comes from the "total" field
// and not from the length of the list. Tests use the number to tell one snapshot from the next;
// statusBody(0) still carries an item.
QByteArray statusBody(int total, const QString &status = QStringLiteral("working"))
{
    return QStringLiteral(R"({"items":[{"id":"t1","list":"main","title":"Build","dir":"/p","project":"p",)"
                          R"("status":"%1","note":"a note","question":"a question"}],"total":%2})")
        .arg(status)
        .arg(total)
        .toUtf8();
}

// Sets a file's modification time, in seconds since 1970.
bool setMtime(const QString &path, double seconds)
{
    // Access and modification time get the same value, and the cast drops any fraction of a
    // second.
    const struct timespec times[2] = { { time_t(seconds), 0 }, { time_t(seconds), 0 } };
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// Gives empty bytes for a file that can't be opened, so a test can poll for one that is yet to be
// written.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file is closed, and so flushed, on return; a setMtime() that follows is not undone by a late
// write.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

// Qt Test runs init() and cleanup() around each data row as well as around each plain test, so no
// row sees the requests, files or clock time of another.
class TestQueueLive : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void feedAndIntervalFollowTheChannels_data();
    void feedAndIntervalFollowTheChannels();
    void refreshesDuringAFetchGiveOneMore();
    void failuresSetTheirText_data();
    void failuresSetTheirText();
    void aFailedFetchKeepsTheSnapshotAndTellsOnlyWhenUp();
    void cacheIsOfferedWhileYoungAndNotEmpty_data();
    void cacheIsOfferedWhileYoungAndNotEmpty();
    void cacheKeepsOnlyActiveNotesInPrivateFiles();
    void cacheWritesAreSpacedAndTheLastChangeIsWritten();
    void fileChangesArePacedIntoOneRefresh_data();
    void fileChangesArePacedIntoOneRefresh();
    void otherFilesOfTheFolderAskForNothing();
    void pretendDownStopsEveryChannel();
    void fastModeBeforeStartOnlyTells();
    void activePicksByRank_data();
    void activePicksByRank();

private:
    // A queue pointed at the fake, its files inside the test folder.
    std::unique_ptr<VLQueueLive> makeQueue(bool withFolder);
    void answerStatus(int total);
    // Counts from init() on and includes fetches still in progress, so tests compare with an
    // earlier count or wait for the reply's effect as well.
    int statusFetches() const { return int(m_server->requests(statusPath).size()); }

    // Owned here, while VLClock is handed only the raw pointer: it has to stay alive for as long
    // as it is installed.
    std::unique_ptr<VLFixedClock> m_clock;
    std::unique_ptr<FakeLabServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestQueueLive::init()
{
    // Milliseconds since 1970, that is 1.8e9 s. File ages are reckoned from this time, not from
    // the machine's, which is why the cache test sets modification times itself.
    m_clock = std::make_unique<VLFixedClock>(1.8e12);
    VLClock::setForTesting(m_clock.get());
    m_server = std::make_unique<FakeLabServer>();
    QVERIFY(m_server->listen());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // No stream unless a test offers one.
    m_server->setJson("GET", streamPath, 404, "{}");
}

// The clock is uninstalled before it is destroyed, so VLClock never holds a dangling pointer. The
// queues are locals of the tests and are gone by now.
void TestQueueLive::cleanup()
{
    m_server.reset();
    VLClock::setForTesting(nullptr);
    m_clock.reset();
    m_dir.reset();
}

// Without the folder the queue has nothing to watch and falls back on the stream or the timer. The
// caller may still change the port before the first start() or refresh().
std::unique_ptr<VLQueueLive> TestQueueLive::makeQueue(bool withFolder)
{
    auto queue = std::make_unique<VLQueueLive>();
    queue->port = m_server->port();
    const QString folder = m_dir->filePath(QStringLiteral("queue"));
    if (withFolder)
        QDir().mkpath(folder);
    queue->queueFile = folder + QStringLiteral("/queue.json");
    // Beside the watched folder, not in it, so that a cache write is no event there. The folders
    // are left unmade, for the queue to create.
    queue->cacheFile = m_dir->filePath(QStringLiteral("cache/Velmora/queue-status.json"));
    return queue;
}

// Replaces the reply for the requests that follow. A new total is enough to make the next snapshot
// a changed one.
void TestQueueLive::answerStatus(int total)
{
    m_server->setJson("GET", statusPath, 200, statusBody(total));
}

void TestQueueLive::feedAndIntervalFollowTheChannels_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("stream");
    QTest::addColumn<bool>("fast");
    QTest::addColumn<QString>("feed");
    QTest::addColumn<int>("interval");

    // Fast mode shortens the interval only where the timer is the sole channel: 5 s in place of
    // 30. With a folder watch or a stream it stays 30 s.
    QTest::newRow("timer only") << false << false << false << "опрос" << 30;
    QTest::newRow("timer only, fast") << false << false << true << "опрос" << 5;
    QTest::newRow("folder watch") << true << false << false << "файл" << 30;
    QTest::newRow("folder watch, fast") << true << false << true << "файл" << 30;
    QTest::newRow("stream") << false << true << false << "поток" << 30;
    QTest::newRow("stream, fast") << false << true << true << "поток" << 30;
}

void TestQueueLive::feedAndIntervalFollowTheChannels()
{
    QFETCH(bool, folder);
    QFETCH(bool, stream);
    QFETCH(bool, fast);
    QFETCH(QString, feed);
    QFETCH(int, interval);

    answerStatus(1);
    if (stream)
        m_server->setReply("GET", streamPath, { 200, {}, {}, FakeLabServer::Mode::stream });
    auto queue = makeQueue(folder);
    queue->setFast(fast);
    queue->start();
    QTRY_VERIFY(queue->up());
    if (stream)
        QTRY_COMPARE(m_server->openStreams(streamPath), 1);
    QTRY_COMPARE(queue->feed(), feed);
    // The stream's opening fetches once more; wait for every fetch asked so far.
    const int fetched = stream ? 2 : 1;
    // The baseline has to be reached before the clock moves, so that the tick's fetch comes on top
    // of it: from 1 to 2 without a stream, from 2 to 3 with one.
    QTRY_COMPARE(statusFetches(), fetched);
    m_clock->advance(std::chrono::seconds(interval) - 1ms);
    m_clock->advance(1ms);
    QTRY_COMPARE(statusFetches(), fetched + 1);
    // A second full interval shows that the timer goes on after its first tick.
    m_clock->advance(std::chrono::seconds(interval));
    QTRY_COMPARE(statusFetches(), fetched + 2);
}

// The calls follow each other without a return to the event loop, so the first starts a fetch and
// the other three find it running. They fold into a single further fetch: 4 calls, 2 requests, 2
// updates.
void TestQueueLive::refreshesDuringAFetchGiveOneMore()
{
    m_server->setReply("GET", statusPath, { 200, statusBody(1), {}, FakeLabServer::Mode::answer, 300 });
    auto queue = makeQueue(false);
    QSignalSpy updated(queue.get(), &VLQueueLive::updatedChanged);
    queue->refresh();
    queue->refresh();
    queue->refresh();
    queue->refresh();
    QTRY_COMPARE(updated.size(), 2);
    QCOMPARE(statusFetches(), 2);
    // Once idle, a refresh fetches at once again.
    queue->refresh();
    QTRY_COMPARE(updated.size(), 3);
    QCOMPARE(statusFetches(), 3);
}

void TestQueueLive::failuresSetTheirText_data()
{
    QTest::addColumn<int>("status"); // 0: nothing listens; -1: the request is refused
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    // How often the first refresh asks for the start page, where the token is found. A refused
    // token costs a second page; with no server the fake is never reached.
    QTest::addColumn<int>("pages");

    QTest::newRow("no server") << 0 << QByteArray() << "Nimbrel не запущен (127.0.0.1:%1)" << 0;
    QTest::newRow("refused") << -1 << QByteArray() << "Nimbrel не отвечает" << 1;
    QTest::newRow("409") << 409 << QByteArray("{}") << "Сортан работает в основном профиле" << 1;
    QTest::newRow("500") << 500 << QByteArray("{}") << "очередь ответила 500" << 1;
    // Status 200 is not enough: a body that is no JSON object fails too, and the text names the
    // status all the same.
    QTest::newRow("200 with an array") << 200 << QByteArray("[]") << "очередь ответила 200" << 1;
    QTest::newRow("401 twice") << 401 << QByteArray("{}") << "очередь ответила 401" << 2;
    QTest::newRow("403 twice") << 403 << QByteArray("{}") << "очередь ответила 403" << 2;
}

void TestQueueLive::failuresSetTheirText()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    QFETCH(int, pages);

    auto queue = makeQueue(false);
    if (status == 0) {
        // The text names the port, which is known only now, so the row leaves a %1 for it.
        queue->port = FakeLabServer::unusedPort();
        error = error.arg(queue->port);
    } else if (status < 0) {
        m_server->setReply("GET", statusPath, { 200, {}, {}, FakeLabServer::Mode::refuse });
    } else {
        m_server->setJson("GET", statusPath, status, body);
    }
    QSignalSpy changed(queue.get(), &VLQueueLive::didChange);
    QSignalSpy errors(queue.get(), &VLQueueLive::errorChanged);
    queue->refresh();
    // One signal for the whole refresh: with 401 or 403 the first refusal is not told, only the
    // one after the new token.
    QTRY_COMPARE(errors.size(), 1);
    QCOMPARE(queue->error(), error);
    QVERIFY(!queue->up());
    QCOMPARE(changed.size(), 0); // never up, so nothing to tell
    QCOMPARE(m_server->pageFetches(), pages);

    // A token that was found is kept: the next fetch asks for no page.
    queue->refresh();
    // The signal comes again though the text is the same, which marks the end of the second fetch.
    // For 401 the page count goes from 2 to 3, not 4: this fetch starts with the token kept from
    // the last one, and only its refusal asks for a page.
    QTRY_COMPARE(errors.size(), 2);
    // A refused token is dropped and fetched once more.
    QCOMPARE(m_server->pageFetches(), pages + (status == 401 || status == 403 ? 1 : 0));
}

// didChange is counted throughout: 1 when the queue first comes up, still 1 after an equal
// snapshot, 2 when it goes down, 3 when it is up again, even though the snapshot is the same as
// before.
void TestQueueLive::aFailedFetchKeepsTheSnapshotAndTellsOnlyWhenUp()
{
    answerStatus(3);
    auto queue = makeQueue(false);
    QSignalSpy changed(queue.get(), &VLQueueLive::didChange);
    queue->refresh();
    QTRY_VERIFY(queue->up());
    QCOMPARE(changed.size(), 1);
    // Kept to see the next fetch end. As the snapshot will be equal, the time is the only thing
    // that moves, and it does so only because the clock is advanced first.
    const std::optional<double> updated = queue->updated();

    // The same snapshot while up: the time moves on, nothing else.
    m_clock->advance(10s);
    queue->refresh();
    QTRY_VERIFY(queue->updated() != updated);
    QCOMPARE(changed.size(), 1);

    m_server->setJson("GET", statusPath, 409, "{}");
    queue->refresh();
    QTRY_VERIFY(!queue->up());
    QCOMPARE(changed.size(), 2);
    QCOMPARE(queue->counts().total, 3);
    // The snapshot of a moment ago, with tasks in it, is kept and offered while the server is down.
    QVERIFY(queue->stale());
    QVERIFY(queue->usable());

    // The server answers again: up, told, error emptied.
    answerStatus(3);
    queue->refresh();
    QTRY_VERIFY(queue->up());
    QCOMPARE(changed.size(), 3);
    QCOMPARE(queue->error(), QString());
}

void TestQueueLive::cacheIsOfferedWhileYoungAndNotEmpty_data()
{
    QTest::addColumn<int>("ageMinutes");
    QTest::addColumn<int>("total");
    QTest::addColumn<bool>("offered");

    QTest::newRow("1 h, 4 tasks") << 60 << 4 << true;
    QTest::newRow("7 h, 4 tasks") << 420 << 4 << false;
    QTest::newRow("1 h, no tasks") << 60 << 0 << false;
    // A negative age puts the file's time an hour ahead of the clock, at 1800003600 s. It counts
    // as young.
    QTest::newRow("written in the future") << -60 << 4 << true;
}

void TestQueueLive::cacheIsOfferedWhileYoungAndNotEmpty()
{
    QFETCH(int, ageMinutes);
    QFETCH(int, total);
    QFETCH(bool, offered);

    auto queue = makeQueue(false);
    // With no server to answer, the cache file is the only source of a snapshot.
    queue->port = FakeLabServer::unusedPort();
    const std::optional<VLQueueSnapshot> cached = VLQueueLive::parse(statusBody(total));
    QVERIFY(cached);
    QVERIFY(QDir().mkpath(QFileInfo(queue->cacheFile).path()));
    QVERIFY(writeFile(queue->cacheFile, cached->encode()));
    // For an age of 60 minutes: 1800000000 - 3600 = 1799996400. It is a whole number, so it
    // survives setMtime() and can be compared exactly with updated().
    const double written = m_clock->wallMs() / 1000.0 - ageMinutes * 60;
    QVERIFY(setMtime(queue->cacheFile, written));

    QSignalSpy changed(queue.get(), &VLQueueLive::didChange);
    queue->start();
    // Checked without a wait: start() reads the cache before it returns.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(queue->snapshot(), *cached);
    QCOMPARE(queue->updated(), std::optional<double>(written));
    QVERIFY(!queue->up());
    // A cache that is too old or has a total of 0 is still loaded as the snapshot; it is just not
    // offered as stale or usable.
    QCOMPARE(queue->stale(), offered);
    QCOMPARE(queue->usable(), offered);

    QTRY_COMPARE(queue->error(), QStringLiteral("Nimbrel не запущен (127.0.0.1:%1)").arg(queue->port));
    // The failed fetch adds no didChange, as the queue was never up, and it leaves the cached
    // snapshot in place.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(queue->snapshot(), *cached);
}

void TestQueueLive::cacheKeepsOnlyActiveNotesInPrivateFiles()
{
    QByteArray body = R"({"items":[)";
    // Active and inactive statuses are mixed, and each item gets a note and a question, so that an
    // emptied one shows.
    const QStringList statuses { "working", "verify", "queued", "needsDecision", "done", "failed", "review" };
    for (int i = 0; i < statuses.size(); ++i) {
        body += QStringLiteral(R"(%1{"id":"t%2","dir":"/p","project":"p","status":"%3","note":"n%2","question":"q%2"})")
                    .arg(i ? "," : "")
                    .arg(i)
                    .arg(statuses[i])
                    .toUtf8();
    }
    body += "]}";
    m_server->setJson("GET", statusPath, 200, body);
    auto queue = makeQueue(false);
    // The folder above the cache's own exists and keeps its mode; the missing ones are made 0700.
    QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755) == 0);
    queue->refresh();
    QTRY_VERIFY(QFileInfo::exists(queue->cacheFile));

    std::optional<VLQueueSnapshot> written;
    QTRY_VERIFY((written = VLQueueSnapshot::decode(readFile(queue->cacheFile))));
    // Inactive items stay in the cache; they lose only their note and question.
    QCOMPARE(written->items.size(), statuses.size());
    for (const VLQueueItem &item : written->items) {
        const bool active = item.isActive();
        QCOMPARE(item.note.isEmpty(), !active);
        QCOMPARE(item.question.isEmpty(), !active);
    }
    struct stat info {
    };
    QVERIFY(::stat(QFile::encodeName(queue->cacheFile).constData(), &info) == 0);
    // The mask leaves out the file type bits that st_mode also holds.
    QCOMPARE(info.st_mode & 0777, 0600u);
    QVERIFY(::stat(QFile::encodeName(QFileInfo(queue->cacheFile).path()).constData(), &info) == 0);
    QCOMPARE(info.st_mode & 0777, 0700u);
    // QTemporaryDir makes its folder 0700, so only the chmod to 0755 above lets this tell a mode
    // left alone from one that was set.
    QVERIFY(::stat(QFile::encodeName(m_dir->path()).constData(), &info) == 0);
    QCOMPARE(info.st_mode & 0777, 0755u);
}

void TestQueueLive::cacheWritesAreSpacedAndTheLastChangeIsWritten()
{
    // -1 stands for a file that is missing or can't be decoded. It equals no real total, so the
    // result can be polled from the start.
    const auto cachedTotal = [](const QString &path) -> qint64 {
        const std::optional<VLQueueSnapshot> snapshot = VLQueueSnapshot::decode(readFile(path));
        return snapshot ? snapshot->counts.total : -1;
    };
    answerStatus(1);
    auto queue = makeQueue(false);
    QSignalSpy changed(queue.get(), &VLQueueLive::didChange);
    queue->refresh();
    QTRY_COMPARE(cachedTotal(queue->cacheFile), 1);

    // Ten seconds later another change: not written within the 30 s ...
    m_clock->advance(10s);
    answerStatus(2);
    queue->refresh();
    QTRY_COMPARE(changed.size(), 2);
    // Now 29 s after the first write, which was made at once with total 1. The change to 2 at 10 s
    // and the one to 3 at 29 s both wait; at 30 s only the 3 is written.
    m_clock->advance(19s);
    answerStatus(3);
    queue->refresh();
    QTRY_COMPARE(changed.size(), 3);
    QCOMPARE(cachedTotal(queue->cacheFile), 1);
    // ... but at their end, with the snapshot of that moment.
    m_clock->advance(1s);
    QTRY_COMPARE(cachedTotal(queue->cacheFile), 3);
}

void TestQueueLive::fileChangesArePacedIntoOneRefresh_data()
{
    QTest::addColumn<int>("sinceLastMs"); // since the last file-triggered refresh; -1: none yet
    QTest::addColumn<int>("delayMs");

    QTest::newRow("long ago") << -1 << 300;
    // File-triggered refreshes keep 2 s apart, and each waits at least 300 ms: 2000 - 500 = 1500
    // here. At 1.9 s only 100 ms of the gap are left, so the 300 ms hold.
    QTest::newRow("0.5 s ago") << 500 << 1500;
    QTest::newRow("1.9 s ago") << 1900 << 300;
}

void TestQueueLive::fileChangesArePacedIntoOneRefresh()
{
    QFETCH(int, sinceLastMs);
    QFETCH(int, delayMs);

    answerStatus(1);
    auto queue = makeQueue(true);
    queue->start();
    QTRY_COMPARE(queue->feed(), QStringLiteral("файл"));
    QTRY_VERIFY(queue->up());
    QSignalSpy updated(queue.get(), &VLQueueLive::updatedChanged);
    int applied = 0;
    // Each n gives the file a modification time of its own, so rewrites within the same moment
    // still differ.
    const auto changeFile = [&](int n) {
        QVERIFY(writeFile(queue->queueFile, QByteArray::number(n)));
        QVERIFY(setMtime(queue->queueFile, 1.7e9 + n));
    };

    // A baseline that includes the interval timer. The clock moves by at most 300 + 1900 + 300 =
    // 2500 ms from here, far less than the 30 s interval, so the fetches counted below come from
    // the file alone.
    const int waitingBefore = m_clock->waiting();
    if (sinceLastMs >= 0) {
        changeFile(0);
        // The file event arrives in real time. If the clock moved before the refresh was
        // scheduled, the step would not count towards its delay.
        QTRY_COMPARE(m_clock->waiting(), waitingBefore + 1);
        m_clock->advance(300ms);
        ++applied;
        QTRY_COMPARE(updated.size(), applied);
        m_clock->advance(std::chrono::milliseconds(sinceLastMs));
    }
    const int fetched = statusFetches();

    // Five rewrites in a row: the first change seen schedules the refresh, the rest join it.
    for (int n = 1; n <= 5; ++n)
        changeFile(n);
    QTRY_COMPARE(m_clock->waiting(), waitingBefore + 1);
    // One millisecond short of the delay the refresh still waits; the next one fires it.
    m_clock->advance(std::chrono::milliseconds(delayMs - 1));
    QCOMPARE(m_clock->waiting(), waitingBefore + 1);
    m_clock->advance(1ms);
    QCOMPARE(m_clock->waiting(), waitingBefore);
    ++applied;
    QTRY_COMPARE(updated.size(), applied);
    QCOMPARE(statusFetches(), fetched + 1);
    // The later rewrites asked for nothing more.
    QCOMPARE(m_clock->waiting(), waitingBefore);
}

void TestQueueLive::otherFilesOfTheFolderAskForNothing()
{
    answerStatus(1);
    auto queue = makeQueue(true);
    QVERIFY(writeFile(queue->queueFile, "[]"));
    queue->start();
    QTRY_VERIFY(queue->up());
    const int waiting = m_clock->waiting();

    // A marker file written after the other one tells when the events have been seen.
    QVERIFY(writeFile(QFileInfo(queue->queueFile).path() + QStringLiteral("/other.json"), "x"));
    QVERIFY(QFile::remove(queue->queueFile));
    QTRY_COMPARE(m_clock->waiting(), waiting + 1);
    // The delay of a first file change. It is too short for the interval timer to fire, so the
    // count falls back by the file's timer alone.
    m_clock->advance(300ms);
    QCOMPARE(m_clock->waiting(), waiting);
}

void TestQueueLive::pretendDownStopsEveryChannel()
{
    answerStatus(1);
    auto queue = makeQueue(true);
    queue->start();
    QTRY_VERIFY(queue->up());
    QTRY_COMPARE(queue->feed(), QStringLiteral("файл"));
    // Also passes the 30 s interval once, which brings the second fetch awaited next.
    m_clock->advance(31s); // past the cache spacing, so no write waits
    QTRY_COMPARE(statusFetches(), 2);
    QTRY_COMPARE(m_clock->waiting(), 1); // the timer

    QSignalSpy changed(queue.get(), &VLQueueLive::didChange);
    queue->pretendDown();
    QVERIFY(!queue->up());
    QCOMPARE(queue->error(), QStringLiteral("проверка: Nimbrel молчит"));
    QCOMPARE(changed.size(), 1);
    // The feed keeps its last name, although the channel behind it has been stopped.
    QCOMPARE(queue->feed(), QStringLiteral("файл"));
    QCOMPARE(m_clock->waiting(), 0);
    // The folder watch is gone too: a change of the queue file schedules nothing.
    QVERIFY(writeFile(queue->queueFile, "1"));
    QVERIFY(writeFile(QFileInfo(queue->queueFile).path() + QStringLiteral("/x"), "1"));
    queue->start(); // does nothing: started stays set
    QCOMPARE(m_clock->waiting(), 0);

    // A changed fast mode sets a new timer whose ticks fetch again.
    queue->setFast(true);
    QTRY_VERIFY(queue->up());
}

void TestQueueLive::fastModeBeforeStartOnlyTells()
{
    auto queue = makeQueue(false);
    QSignalSpy fast(queue.get(), &VLQueueLive::fastChanged);
    queue->setFast(true);
    QCOMPARE(fast.size(), 1);
    QVERIFY(queue->fast());
    // Setting the value it already has is not told again.
    queue->setFast(true);
    QCOMPARE(fast.size(), 1);
    // Before start() the mode is only remembered: no timer, no status request and no page request
    // for a token.
    QCOMPARE(m_clock->waiting(), 0);
    QCOMPARE(statusFetches(), 0);
    QCOMPARE(m_server->pageFetches(), 0);
}

void TestQueueLive::activePicksByRank_data()
{
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<int>("chosen"); // -1: none

    QTest::newRow("working over queued") << QStringList { "queued", "working" } << 1;
    QTest::newRow("deciding over queued") << QStringList { "queued", "needsDecision" } << 1;
    // A later item wins only with a higher rank; among equals the first stays.
    QTest::newRow("first of equals") << QStringList { "working", "working" } << 0;
    QTest::newRow("verify before working") << QStringList { "verify", "working" } << 0;
    QTest::newRow("only done") << QStringList { "done", "done" } << -1;
}

void TestQueueLive::activePicksByRank()
{
    QFETCH(QStringList, statuses);
    QFETCH(int, chosen);

    QByteArray body = R"({"items":[)";
    for (int i = 0; i < statuses.size(); ++i)
        body += QStringLiteral(R"(%1{"id":"t%2","dir":"/w/p/sub","status":"%3"})")
                    .arg(i ? "," : "")
                    .arg(i)
                    .arg(statuses[i])
                    .toUtf8();
    // A working task in a folder that is not asked for. It must not be picked, above all in the
    // row with only done tasks, where the result has to be none.
    body += R"(,{"id":"other","dir":"/w/q","status":"working"}]})";
    m_server->setJson("GET", statusPath, 200, body);
    auto queue = makeQueue(false);
    queue->refresh();
    QTRY_VERIFY(queue->up());
    // The items lie in /w/p/sub, so a task in a folder below the given one counts as belonging to
    // it.
    const std::optional<VLQueueItem> item = queue->active({ QStringLiteral("/w/p") }, std::nullopt);
    QCOMPARE(item.has_value(), chosen >= 0);
    if (item)
        QCOMPARE(item->id, QStringLiteral("t%1").arg(chosen));
}

// Makes a QCoreApplication, whose event loop the waits need, without asking for a display. The moc
// file is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestQueueLive)
#include "tst_queuelive.moc"
