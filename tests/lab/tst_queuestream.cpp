/*
 * Checks how a server's event stream is cut into events and how the live queue uses it next to
 * plain polling. VLSSEReader is fed bytes by hand or from a loopback server, while VLQueueLive
 * runs against a fake server that can accept, refuse, hold or end the stream. Time comes from a
 * fixed clock that the tests move themselves, so retry pauses are compared exactly and need no
 * real waiting. The queue must be started after the clock and the server's replies are set, and be
 * gone before they are torn down. The last tests send endless bodies and watch the peak memory of
 * the process.
 */
#include "Velmora/core/Clock.h"
#include "Velmora/lab/QueueLive.h"
#include "Velmora/lab/QueueStream.h"

#include "support/BodyServer.h"
#include "support/FakeLabServer.h"
#include "support/MemoryPeak.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The paths serve both to set the server's replies and to look up the requests it received, so
// they must match what the queue asks for, query included.
const QByteArray statusPath = "/api/queue?action=status";
const QByteArray streamPath = "/api/stream?topic=queue";

// The total tells where a status came from: fetches answer 1 and streamed events carry 7. It need
// not match the single task, since a total at the top level takes precedence.
QByteArray statusBody(int total)
{
    return QStringLiteral(R"({"items":[{"id":"t1","dir":"/p","status":"working"}],"total":%1})").arg(total).toUtf8();
}

} // namespace

// init() and cleanup() run around each test, and around each row of a table, so every run has its
// own clock, server and folder.
class TestQueueStream : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void bodyIsCutIntoEvents_data();
    void bodyIsCutIntoEvents();
    void anOpenStreamFeedsTheQueue();
    void refusedStreamsWaitTenMinutes_data();
    void refusedStreamsWaitTenMinutes();
    void aConnectionThatNeverOpenedWaitsAMinute();
    void anEndedStreamIsRetriedAfterTheBackoffOnATimerTick();
    void noServerBlocksNothingAndRetriesOnTicksOnly();
    void aServerThatNeverAnswersBlocksNothing();
    void onlyTheNewBytesAreSearched();
    void anEventWithoutEndKeepsTheProcessSmall();
    void aFloodOfEventsKeepsTheProcessSmallAndReachesTheQueue();

private:
    std::unique_ptr<VLQueueLive> startQueue();
    // Counts the requests that reached the server, whether or not the stream was then accepted.
    int streamRequests() const { return int(m_server->requests(streamPath).size()); }

    // VLClock is handed a bare pointer to this object, so it has to live until that pointer is
    // withdrawn in cleanup().
    std::unique_ptr<VLFixedClock> m_clock;
    std::unique_ptr<FakeLabServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestQueueStream::init()
{
    // Installed before a queue exists, so the queue's times come from this clock from its first
    // step on.
    m_clock = std::make_unique<VLFixedClock>(1.8e12);
    VLClock::setForTesting(m_clock.get());
    m_server = std::make_unique<FakeLabServer>();
    QVERIFY(m_server->listen());
    // The defaults are a working status reply and a stream that stays open. Tests that need
    // something else replace them before they start the queue.
    m_server->setJson("GET", statusPath, 200, statusBody(1));
    m_server->setReply("GET", streamPath, { 200, {}, {}, FakeLabServer::Mode::stream });
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestQueueStream::cleanup()
{
    // Qt Test calls this after failed tests too. The queues are locals of the tests and are
    // already destroyed; the clock is unregistered before it is freed, so that VLClock is not left
    // with a dangling pointer.
    m_server.reset();
    VLClock::setForTesting(nullptr);
    m_clock.reset();
    m_dir.reset();
}

// A started queue without a folder watch, ticking every second.
std::unique_ptr<VLQueueLive> TestQueueStream::startQueue()
{
    auto queue = std::make_unique<VLQueueLive>();
    // The settings are filled in before start(), so the first fetch already goes to the test
    // server.
    queue->port = m_server->port();
    queue->slowInterval = 1;
    // The folder "missing" is not created, so there is nothing to watch and updates come only from
    // ticks and the stream.
    queue->queueFile = m_dir->filePath(QStringLiteral("missing/queue.json"));
    // Lies in a folder that is new for each test, so no cached status from an earlier one can pass
    // for a fetched one.
    queue->cacheFile = m_dir->filePath(QStringLiteral("cache/queue-status.json"));
    queue->start();
    return queue;
}

void TestQueueStream::bodyIsCutIntoEvents_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QList<QByteArray>>("events");
    // Bytes still waiting in the reader after the last piece, because no blank line has ended
    // them.
    QTest::addColumn<qsizetype>("left");

    // Pieces follow the network, not the events: here even the blank line is split between two of
    // them.
    QTest::newRow("split pieces") << QList<QByteArray> { "data: {\"a\"", ":1}\n", "\n" }
                                  << QList<QByteArray> { "{\"a\":1}" } << qsizetype(0);
    // "data: 4" has no blank line after it, so its 7 bytes wait for more.
    QTest::newRow("three in one piece") << QList<QByteArray> { "data: 1\n\ndata: 2\n\ndata: 3\n\ndata: 4" }
                                        << QList<QByteArray> { "1", "2", "3" } << qsizetype(7);
    // Only two line feeds in a row end an event. "data: 1" and the four bytes after it, 7 + 4 =
    // 11, stay in the buffer.
    QTest::newRow("CRLF ends no event") << QList<QByteArray> { "data: 1\r\n\r\n" } << QList<QByteArray> {}
                                        << qsizetype(11);
    // A line ending in CRLF is not separated from the next one either, so the second "data:" stays
    // in the text as it is.
    QTest::newRow("CRLF joins lines") << QList<QByteArray> { "data: a\r\ndata: b\n\n" }
                                      << QList<QByteArray> { "a\r\ndata: b" } << qsizetype(0);
    // The spaces before the value are dropped, those after it are kept.
    QTest::newRow("every space after data:")
        << QList<QByteArray> { "data:    x  \n\n" } << QList<QByteArray> { "x  " } << qsizetype(0);
    // Several data lines form one event, joined by a line feed. The space after the colon is
    // optional.
    QTest::newRow("data lines joined") << QList<QByteArray> { "data: a\ndata:b\n\n" } << QList<QByteArray> { "a\nb" }
                                       << qsizetype(0);
    QTest::newRow("other fields ignored") << QList<QByteArray> { "event: q\nid: 3\n: note\ndata: x\nretry: 5\n\n" }
                                          << QList<QByteArray> { "x" } << qsizetype(0);
    // Three blocks end here: one without data, one with empty data and one with nothing in it.
    // They are removed from the buffer but not delivered.
    QTest::newRow("no or empty data ignored")
        << QList<QByteArray> { "event: q\n\ndata:\n\n\n\n" } << QList<QByteArray> {} << qsizetype(0);
    // The first piece fills the buffer exactly and is kept; "y" passes the limit and everything is
    // dropped, "y" included. If anything were left, it would stand before "data: z" on the same
    // line and that event would be lost.
    QTest::newRow("over the limit emptied")
        << QList<QByteArray> { QByteArray(VLSSEReader::bufferLimit, 'x'), "y", "data: z\n\n" }
        << QList<QByteArray> { "z" } << qsizetype(0);
    // The long line is one byte short of the limit when its end arrives. It has no data field, so
    // no event is delivered and the buffer ends up empty.
    QTest::newRow("at the limit kept") << QList<QByteArray> { QByteArray(VLSSEReader::bufferLimit - 1, 'x'), "\n\n" }
                                       << QList<QByteArray> {} << qsizetype(0);
}

void TestQueueStream::bodyIsCutIntoEvents()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QList<QByteArray>, events);
    QFETCH(qsizetype, left);

    // The reader needs no connection for this: receive() takes the bytes directly and calls back
    // before it returns, so the results can be compared at once.
    VLSSEReader reader;
    QList<QByteArray> seen;
    reader.setOnEvent([&](const QByteArray &bytes) { seen.append(bytes); });
    for (const QByteArray &piece : pieces)
        reader.receive(piece);
    QCOMPARE(seen, events);
    QCOMPARE(reader.buffered(), left);
}

void TestQueueStream::anOpenStreamFeedsTheQueue()
{
    auto queue = startQueue();
    // The QTRY macros run the event loop until the condition holds or their time is up, which lets
    // the server and the queue work in between.
    QTRY_COMPARE(m_server->openStreams(streamPath), 1);
    // feed() says "поток" (stream) while the stream is open and "опрос" (polling) otherwise.
    QTRY_COMPARE(queue->feed(), QStringLiteral("поток"));
    const QList<FakeLabServer::Request> asked = m_server->requests(streamPath);
    // The stream request carries the token just as the server issued it and asks for an event
    // stream.
    QCOMPARE(asked.first().headers.value("x-token"), m_server->token().toUtf8());
    QCOMPARE(asked.first().headers.value("accept"), QByteArray("text/event-stream"));
    // The opening fetched once more besides the first fetch.
    QTRY_COMPARE(m_server->requests(statusPath).size(), 2);

    // Totals are collected as they change, so the 7 is found even if a fetch that was still under
    // way sets the total back to 1 afterwards.
    QList<qint64> totals;
    connect(queue.get(), &VLQueueLive::snapshotChanged, this, [&] { totals.append(queue->counts().total); });
    // Fetches answer 1, so a total of 7 can only have come through the stream. The blank line at
    // the end is what releases the event.
    m_server->push(streamPath, "data: " + statusBody(7) + "\n\n");
    QTRY_VERIFY(totals.contains(7));
    QVERIFY(queue->up());
    // Data that is no status reply asks for a fetch at once.
    m_server->push(streamPath, "data: [1]\n\n");
    // "[1]" is valid JSON but no status object. The first fetch and the one on opening make two,
    // so this is the third, and its answer brings the total back to 1.
    QTRY_COMPARE(m_server->requests(statusPath).size(), 3);
    QTRY_COMPARE(queue->counts().total, 1);
}

void TestQueueStream::refusedStreamsWaitTenMinutes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("type"); // empty: a plain JSON answer

    QTest::newRow("404") << 404 << QByteArray();
    QTest::newRow("401 keeps the token") << 401 << QByteArray();
    QTest::newRow("403 keeps the token") << 403 << QByteArray();
    // An opening needs the right status and the right type. This row has only the type right, the
    // last two only the status; the type is compared with its case.
    QTest::newRow("event stream of status 500") << 500 << QByteArray("text/event-stream");
    QTest::newRow("capital content type") << 200 << QByteArray("Text/Event-Stream");
    QTest::newRow("JSON") << 200 << QByteArray("application/json");
}

void TestQueueStream::refusedStreamsWaitTenMinutes()
{
    QFETCH(int, status);
    QFETCH(QByteArray, type);

    if (type.isEmpty())
        m_server->setJson("GET", streamPath, status, "{}");
    else
        m_server->setReply(
            "GET", streamPath, { status, {}, { { "Content-Type", type } }, FakeLabServer::Mode::stream });
    // Read before the queue starts. The clock stands still until a test moves it, so the
    // difference below is exactly the pause, however long the refusal took in real time.
    const auto started = VLClock::steady();
    auto queue = startQueue();
    QTRY_VERIFY(queue->streamRetryAt().has_value());
    QTRY_VERIFY(queue->up());
    // The token is read from the page, so another page fetch would mean that the queue had thrown
    // it away. Even a 401 or 403 from the stream must not cause that.
    const int pages = m_server->pageFetches();
    QCOMPARE(*queue->streamRetryAt() - started, std::chrono::steady_clock::duration(600s));
    QCOMPARE(queue->feed(), QStringLiteral("опрос"));
    // Where the server would keep a refused answer open, the queue has to close the connection
    // itself.
    QTRY_COMPARE(m_server->openStreams(streamPath), 0);

    // Ticks before then fetch the status with the same token and leave the stream alone.
    QSignalSpy updated(queue.get(), &VLQueueLive::updatedChanged);
    // One second short of the 600. The wait for updatedChanged shows that a tick has been handled,
    // without which the unchanged number of stream requests would prove nothing.
    m_clock->advance(599s);
    QTRY_VERIFY(!updated.isEmpty());
    QCOMPARE(m_server->pageFetches(), pages);
    QCOMPARE(streamRequests(), 1);
    // Completes the 600 seconds, and the next tick opens the stream again.
    m_clock->advance(1s);
    QTRY_COMPARE(streamRequests(), 2);
}

void TestQueueStream::aConnectionThatNeverOpenedWaitsAMinute()
{
    // The connection is dropped before any answer. This counts as a passing fault and waits 60
    // seconds, not the 600 of a server that answered and refused.
    m_server->setReply("GET", streamPath, { 200, {}, {}, FakeLabServer::Mode::refuse });
    const auto started = VLClock::steady();
    auto queue = startQueue();
    QTRY_VERIFY(queue->streamRetryAt().has_value());
    QCOMPARE(*queue->streamRetryAt() - started, std::chrono::steady_clock::duration(60s));
    // Qt may send a request once more on a connection closed without a word; that is one attempt.
    const int attempts = streamRequests();
    QSignalSpy updated(queue.get(), &VLQueueLive::updatedChanged);
    m_clock->advance(59s);
    QTRY_VERIFY(!updated.isEmpty());
    QCOMPARE(streamRequests(), attempts);
    m_clock->advance(1s);
    // Compared with "more than" because the new attempt, too, may reach the server twice.
    QTRY_VERIFY(streamRequests() > attempts);
}

void TestQueueStream::anEndedStreamIsRetriedAfterTheBackoffOnATimerTick()
{
    auto queue = startQueue();
    QTRY_COMPARE(queue->feed(), QStringLiteral("поток"));
    // Three rounds show that the pause stays at 5 seconds and does not grow as long as each stream
    // was accepted before it ended.
    for (int round = 1; round <= 3; ++round) {
        const auto ended = VLClock::steady();
        m_server->endStreams(streamPath);
        QTRY_COMPARE(queue->feed(), QStringLiteral("опрос"));
        QVERIFY(queue->streamRetryAt());
        // The stream was accepted before it ended, which set the pause back to 5 s.
        QCOMPARE(*queue->streamRetryAt() - ended, std::chrono::steady_clock::duration(5s));
        QSignalSpy updated(queue.get(), &VLQueueLive::updatedChanged);
        // Four of the five seconds: a tick refreshes the status but must not reconnect yet.
        m_clock->advance(4s);
        QTRY_VERIFY(!updated.isEmpty());
        // The start made the first request and each round adds one, so before the retry in round
        // 2, for instance, the server has seen 2.
        QCOMPARE(streamRequests(), round);
        m_clock->advance(1s);
        QTRY_COMPARE(m_server->openStreams(streamPath), 1);
        QTRY_COMPARE(queue->feed(), QStringLiteral("поток"));
        QCOMPARE(streamRequests(), round + 1);
    }
}

void TestQueueStream::noServerBlocksNothingAndRetriesOnTicksOnly()
{
    // Closed before the queue starts, so the page with the token cannot be fetched and the stream
    // is not even tried.
    m_server->close();
    auto queue = startQueue();
    QTRY_COMPARE(queue->error(), QStringLiteral("Nimbrel не запущен (127.0.0.1:%1)").arg(queue->port));
    // Without a token nothing is connected and no retry time is set: each tick tries again.
    QVERIFY(!queue->streamRetryAt());
    QCOMPARE(queue->feed(), QStringLiteral("опрос"));
    // Set up after the first error, so the one signal it sees belongs to the attempt made on the
    // next tick.
    QSignalSpy errors(queue.get(), &VLQueueLive::errorChanged);
    m_clock->advance(1s);
    QTRY_COMPARE(errors.size(), 1);
    QVERIFY(!queue->streamRetryAt());
}

void TestQueueStream::aServerThatNeverAnswersBlocksNothing()
{
    // The page is accepted but not answered, so the queue never gets a token. The refresh, the
    // faster rate and the ten seconds then ask for more while the first fetch still hangs.
    m_server->setPage({ 200, {}, {}, FakeLabServer::Mode::hold });
    auto queue = startQueue();
    queue->refresh();
    queue->setFast(true);
    m_clock->advance(10s);
    // Every page fetch waits on the server while the main thread goes on with its events.
    QTRY_VERIFY(m_server->pageFetches() >= 2);
    // A queued call runs only when control returns to the event loop, so it would not happen if
    // the main thread were waiting for the server.
    bool ran = false;
    QMetaObject::invokeMethod(
        this, [&] { ran = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(ran);
    QVERIFY(!queue->up());
    // A fetch that is still waiting is not a failure yet: the queue is not up, but it reports no
    // error and sets no retry time.
    QCOMPARE(queue->error(), QString());
    QVERIFY(!queue->streamRetryAt());
}

// An event that grows in small pieces costs time in proportion to its bytes: what was searched
// before holds no blank line and is not searched again.
void TestQueueStream::onlyTheNewBytesAreSearched()
{
    // Searching the whole buffer for each piece would cost the square of their number: after 1000
    // pieces about 500 times the bytes received would have been read.
    const QByteArray piece(1000, 'x');
    VLSSEReader reader;
    int seen = 0;
    reader.setOnEvent([&seen](const QByteArray &) { ++seen; });
    QElapsedTimer took;
    took.start();
    // Stops short of the limit, since passing it would empty the buffer and the long event with
    // it.
    for (qsizetype fed = 0; fed + piece.size() < VLSSEReader::bufferLimit; fed += piece.size())
        reader.receive(piece);
    // The two line feeds come in separate pieces, so the search has to start one byte before the
    // new ones or it would miss this blank line.
    reader.receive("\n");
    reader.receive("\ndata: 1\n\n");
    // Builds run with VL_SANITIZE set are slower and get five times as long.
    const qint64 allowed = qEnvironmentVariableIsEmpty("VL_SANITIZE") ? 2000 : 10000;
    qInfo("%lld ms", took.elapsed());
    QVERIFY2(took.elapsed() < allowed, qPrintable(QStringLiteral("%1 ms").arg(took.elapsed())));
    // The blank line that came in two pieces ended the long event (it has no data); the next one
    // is delivered.
    QCOMPARE(seen, 1);
    QCOMPARE(reader.buffered(), 0);
}

// A server that sends one event without end as fast as it can: Qt reads no further than the
// reader has taken, and the reader empties its buffer whenever it passes the limit.
void TestQueueStream::anEventWithoutEndKeepsTheProcessSmall()
{
    BodyServer server;
    QVERIFY(server.listen());
    // After "data: " comes the same megabyte of "x" again and again, so there is never a blank
    // line to end the event.
    BodyServer::Body stream = BodyServer::endless("data: ", QByteArray(1024 * 1024, 'x'));
    stream.contentType = "text/event-stream";
    server.setBody(streamPath, stream);
    VLSSEReader reader;
    // Atomic, so the test may read them whichever thread the callbacks run on.
    std::atomic<bool> opened = false;
    std::atomic<int> events = 0;
    reader.setOnOpen([&opened](bool accepted) { opened = accepted; });
    reader.setOnEvent([&events](const QByteArray &) { ++events; });
    VLLoopbackRequest request;
    request.port = server.port();
    request.path = QString::fromUtf8(streamPath);
    // An hour, so that the time limit cannot end the stream during the test.
    request.timeoutMs = 3600 * 1000;

    // Earlier tests may have used more memory; the peak has to start afresh before the stream
    // does.
    QVERIFY(MemoryPeak::reset());
    reader.start(request);
    QTRY_VERIFY(opened);
    QElapsedTimer waited;
    waited.start();
    // Thirty times the buffer's limit, or what a few seconds bring.
    while (server.sent() < 30 * VLSSEReader::bufferLimit && waited.elapsed() < 5000
        && (!MemoryPeak::meaningful() || MemoryPeak::bytes() < 1024 * 1024 * 1024))
        QTest::qWait(5);
    // Taken before cancelling and reporting, so it covers just the time of the stream.
    const qint64 peak = MemoryPeak::bytes();
    // The callbacks refer to opened and events, which are declared after the reader and so are
    // destroyed before it; the stream is stopped while they still exist.
    reader.cancel();
    qInfo("%lld MB sent in %lld ms; the process peaked at %lld MB", server.sent() >> 20, waited.elapsed(), peak >> 20);
    // Unless more than twice the limit was sent, a small peak would say nothing about the buffer
    // being emptied.
    QVERIFY(server.sent() > 2 * VLSSEReader::bufferLimit);
    if (MemoryPeak::meaningful())
        QVERIFY2(peak < 100 * 1024 * 1024, qPrintable(QStringLiteral("%1 MB").arg(peak >> 20)));
    QCOMPARE(events.load(), 0);
}

// Small events as fast as a server can send them: each still reaches the reader, the newest
// reaches the queue, and nothing piles up on the way.
void TestQueueStream::aFloodOfEventsKeepsTheProcessSmallAndReachesTheQueue()
{
    BodyServer server;
    QVERIFY(server.listen());
    // This server has its own port and stands in for m_server, from which only the token is
    // borrowed.
    server.setBody("/", BodyServer::page(m_server->token()));
    BodyServer::Body status;
    status.first = statusBody(1);
    // The status reply has a fixed length and so comes to an end, unlike the stream below.
    status.length = status.first.size();
    server.setBody(statusPath, status);
    // The block ends exactly after a blank line, so when it is repeated, the next event starts
    // cleanly with "data:".
    QByteArray events;
    while (events.size() < 1024 * 1024)
        events += "data: " + statusBody(7) + "\n\n";
    BodyServer::Body stream = BodyServer::endless(QByteArray(), events);
    stream.contentType = "text/event-stream";
    server.setBody(streamPath, stream);

    QVERIFY(MemoryPeak::reset());
    // Set up by hand because startQueue() would point the queue at m_server.
    auto queue = std::make_unique<VLQueueLive>();
    queue->port = server.port();
    queue->slowInterval = 1;
    queue->queueFile = m_dir->filePath(QStringLiteral("missing/queue.json"));
    queue->cacheFile = m_dir->filePath(QStringLiteral("cache/queue-status.json"));
    queue->start();
    QTRY_COMPARE(queue->feed(), QStringLiteral("поток"));
    // The status reply says 1, so 7 shows that an event has come all the way through to the
    // queue's counts.
    QTRY_COMPARE(queue->counts().total, 7);
    QElapsedTimer waited;
    waited.start();
    // Ends after 256 MB, five seconds or a peak of 1 GB, whichever comes first. The last bound
    // keeps a growing process from using up the machine before the check below can fail.
    while (server.sent() < 256 * 1024 * 1024 && waited.elapsed() < 5000
        && (!MemoryPeak::meaningful() || MemoryPeak::bytes() < 1024 * 1024 * 1024))
        QTest::qWait(5);
    const qint64 peak = MemoryPeak::bytes();
    qInfo("%lld MB of events sent; the process peaked at %lld MB", server.sent() >> 20, peak >> 20);
    QCOMPARE(queue->counts().total, 7);
    QVERIFY(queue->up());
    // The stream ends here, while the server it reads from still exists.
    queue.reset();
    if (MemoryPeak::meaningful())
        QVERIFY2(peak < 100 * 1024 * 1024, qPrintable(QStringLiteral("%1 MB").arg(peak >> 20)));
}

// Even without a GUI there is an event loop, which the QTRY macros and qWait() need to deliver
// socket data and signals.
QTEST_GUILESS_MAIN(TestQueueStream)
#include "tst_queuestream.moc"
