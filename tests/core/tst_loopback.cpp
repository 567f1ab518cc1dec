#include "Velmora/core/Loopback.h"

#include "support/BodyServer.h"
#include "support/FakeLabServer.h"
#include "support/LabWait.h"
#include "support/MemoryPeak.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

class TestLoopback : public QObject
{
    Q_OBJECT

private slots:
    void url_data();
    void url();
    void redirectIsNotFollowed();
    void answersOnOneConnection();
    void transportFailures_data();
    void transportFailures();
    void timeLimitCountsSilence_data();
    void timeLimitCountsSilence();
    void streamArrivesWhole();
    void floodIsCutOff();
    void endlessBodyCostsLessThanTwiceTheBound();
    void tricklingReplyEndsAtItsDeadline();
    void deadlineOfTheClientsOwnLimitIsKept();
    void onlyTheFirstBytesAreRead();

private:
    VLLoopbackReply fetch(VLLoopbackClient &client, const VLLoopbackRequest &request, int waitMs = 10000);
};

VLLoopbackReply TestLoopback::fetch(VLLoopbackClient &client, const VLLoopbackRequest &request, int waitMs)
{
    Handover<VLLoopbackReply> reply;
    client.send(request, [&reply](const VLLoopbackReply &r) { reply.put(r); });
    [&] { QTRY_VERIFY_WITH_TIMEOUT(reply.arrived(), waitMs); }();
    if (!reply.arrived())
        return {};
    // The completion runs on the client's own thread, where its network access lives.
    [&] { QCOMPARE(reply.thread(), client.thread()); }();
    return reply.value();
}

void TestLoopback::url_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected"); // empty: none

    QTest::newRow("path with query") << 4747 << QStringLiteral("/api/pending?all=1")
                                     << QStringLiteral("http://127.0.0.1:4747/api/pending?all=1");
    QTest::newRow("root") << 4747 << QStringLiteral("/") << QStringLiteral("http://127.0.0.1:4747/");
    QTest::newRow("no leading slash") << 4747 << QStringLiteral("api/x") << QString();
    QTest::newRow("another host by user info") << 4747 << QStringLiteral("@example.org/") << QString();
    QTest::newRow("empty path") << 4747 << QString() << QString();
    QTest::newRow("port zero") << 0 << QStringLiteral("/") << QString();
    QTest::newRow("port too high") << 65536 << QStringLiteral("/") << QString();
}

void TestLoopback::url()
{
    QFETCH(int, port);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    const std::optional<QUrl> url = VLLoopback::url(port, path);
    QCOMPARE(url.has_value(), !expected.isEmpty());
    if (url)
        QCOMPARE(url->toString(), expected);
}

void TestLoopback::redirectIsNotFollowed()
{
    FakeLabServer server;
    FakeLabServer elsewhere;
    QVERIFY(server.listen());
    QVERIFY(elsewhere.listen());
    FakeLabServer::Reply moved;
    moved.status = 302;
    moved.headers.append(
        qMakePair(QByteArray("Location"), "http://127.0.0.1:" + QByteArray::number(elsewhere.port()) + "/"));
    server.setReply("/", moved);
    server.setPage(moved);

    VLLoopbackClient client;
    VLLoopbackRequest request;
    request.port = server.port();
    request.path = QStringLiteral("/");
    const VLLoopbackReply reply = fetch(client, request);
    QCOMPARE(reply.status, 302);
    QVERIFY(!reply.transportFailed);
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(elsewhere.requests().size(), 0);
}

void TestLoopback::answersOnOneConnection()
{
    FakeLabServer server;
    QVERIFY(server.listen());
    server.setJson("POST", "/api/echo", 200, R"({"a":1})");
    VLLoopbackClient client;
    VLLoopbackRequest request;
    request.port = server.port();
    request.path = QStringLiteral("/api/echo");
    request.method = "POST";
    request.headers.append(qMakePair(QByteArray("x-token"), server.token().toUtf8()));
    request.body = R"({"q":"ё"})";
    for (int i = 0; i < 3; ++i) {
        const VLLoopbackReply reply = fetch(client, request);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, QByteArray(R"({"a":1})"));
    }
    QCOMPARE(server.requests().size(), 3);
    QCOMPARE(server.requests().last().body, request.body);
}

void TestLoopback::transportFailures_data()
{
    QTest::addColumn<int>("mode"); // FakeLabServer::Mode, or -1 for a port without a listener

    QTest::newRow("nothing listens") << -1;
    // The status line arrived, the body did not: still no reply.
    QTest::newRow("closed mid-body") << int(FakeLabServer::Mode::cut);
    QTest::newRow("closed without a word") << int(FakeLabServer::Mode::refuse);
    QTest::newRow("never answers") << int(FakeLabServer::Mode::hold);
}

void TestLoopback::transportFailures()
{
    QFETCH(int, mode);
    FakeLabServer server;
    QVERIFY(server.listen());
    FakeLabServer::Reply reply;
    reply.status = 200;
    reply.body = R"({"items":[],"note":"a body long enough to be cut in two"})";
    if (mode >= 0)
        reply.mode = FakeLabServer::Mode(mode);
    server.setPage(reply);

    VLLoopbackClient client;
    VLLoopbackRequest request;
    request.port = mode < 0 ? FakeLabServer::unusedPort() : server.port();
    request.path = QStringLiteral("/");
    request.timeoutMs = 300; // without a byte moving
    const VLLoopbackReply got = fetch(client, request);
    QVERIFY(got.transportFailed);
}

void TestLoopback::timeLimitCountsSilence_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<bool>("failed");

    QTest::newRow("answer within the limit") << 200 << 10000 << false;
    QTest::newRow("silence past the limit") << 5000 << 200 << true;
}

void TestLoopback::timeLimitCountsSilence()
{
    QFETCH(int, delayMs);
    QFETCH(int, timeoutMs);
    QFETCH(bool, failed);
    FakeLabServer server;
    QVERIFY(server.listen());
    FakeLabServer::Reply slow;
    slow.body = "<html></html>";
    slow.delayMs = delayMs;
    server.setPage(slow);
    VLLoopbackClient client;
    VLLoopbackRequest request;
    request.port = server.port();
    request.path = QStringLiteral("/");
    request.timeoutMs = timeoutMs;
    const VLLoopbackReply reply = fetch(client, request);
    QCOMPARE(reply.transportFailed, failed);
    if (!failed)
        QCOMPARE(reply.body, slow.body);
}

void TestLoopback::streamArrivesWhole()
{
    FakeLabServer server;
    QVERIFY(server.listen());
    FakeLabServer::Reply stream;
    stream.mode = FakeLabServer::Mode::stream;
    stream.body = "data: first\n\n";
    server.setReply("/api/stream?topic=queue", stream);
    VLLoopbackClient client;
    VLLoopbackRequest request;
    request.port = server.port();
    request.path = QStringLiteral("/api/stream?topic=queue");
    request.headers.append(qMakePair(QByteArray("x-token"), server.token().toUtf8()));
    Handover<VLLoopbackReply> reply;
    client.send(request, [&reply](const VLLoopbackReply &r) { reply.put(r); });
    QTRY_COMPARE(server.openStreams("/api/stream?topic=queue"), 1);
    server.push("/api/stream?topic=queue", "data: second\n\n");
    QVERIFY(!reply.arrived());
    server.endStreams("/api/stream?topic=queue");
    QTRY_VERIFY(reply.arrived());
    QCOMPARE(reply.value().status, 200);
    QVERIFY(!reply.value().transportFailed);
    QCOMPARE(reply.value().body, QByteArray("data: first\n\ndata: second\n\n"));
}

// A program on the port that sends without end is cut off, not kept in memory.
void TestLoopback::floodIsCutOff()
{
    FakeLabServer server;
    QVERIFY(server.listen());
    server.setJson("GET", "/api/big", 200, QByteArray(VLLoopback::maxBody + 1024, 'x'));
    VLLoopbackClient client;
    VLLoopbackRequest request;
    request.port = server.port();
    request.path = QStringLiteral("/api/big");
    request.headers.append(qMakePair(QByteArray("x-token"), server.token().toUtf8()));
    const VLLoopbackReply reply = fetch(client, request, 30000);
    QVERIFY(reply.transportFailed);
    QVERIFY(reply.body.size() <= VLLoopback::maxBody);
}

// Qt's network thread reads no further than the reader has taken, and the reader stops at the
// bound: a server that never ends its body costs the client the bound and a little more.
void TestLoopback::endlessBodyCostsLessThanTwiceTheBound()
{
    BodyServer server;
    QVERIFY(server.listen());
    server.setBody("/small", BodyServer::page(QStringLiteral("ab12")));
    server.setBody("/api/endless", BodyServer::endless("[", QByteArray(1024 * 1024, ' ')));
    VLLoopbackClient client;
    VLLoopbackRequest request;
    request.port = server.port();
    // The client's thread and Qt's network thread are made before the peak is taken.
    request.path = QStringLiteral("/small");
    QCOMPARE(fetch(client, request).status, 200);

    QVERIFY(MemoryPeak::reset());
    const qint64 before = MemoryPeak::bytes();
    request.path = QStringLiteral("/api/endless");
    Handover<VLLoopbackReply> reply;
    client.send(request, [&reply](const VLLoopbackReply &r) { reply.put(r); });
    // The client's thread is held up meanwhile, as a busy one would be: what Qt reads in that
    // time waits for it.
    client.post([](QNetworkAccessManager &) { QThread::msleep(2000); });
    QElapsedTimer waited;
    waited.start();
    // A client that keeps reading is stopped here well before it would take the machine's memory.
    while (!reply.arrived() && waited.elapsed() < 30000
        && (!MemoryPeak::meaningful() || MemoryPeak::bytes() - before < 4 * VLLoopback::maxBody))
        QTest::qWait(5);
    const qint64 grew = MemoryPeak::bytes() - before;
    qInfo("an endless body grew the client by %lld MB; %lld MB sent in %lld ms", grew >> 20, server.sent() >> 20,
        waited.elapsed());
    if (MemoryPeak::meaningful())
        QVERIFY2(grew < 2 * VLLoopback::maxBody, qPrintable(QStringLiteral("grew %1 MB").arg(grew >> 20)));
    QVERIFY2(reply.arrived(), qPrintable(QStringLiteral("no end after %1 MB").arg(server.sent() >> 20)));
    QVERIFY(reply.value().transportFailed);
    QVERIFY(reply.value().tooLong);
    QVERIFY(reply.value().body.isEmpty());
}

// A server that sends one byte a second never lets the time limit run out; the whole-request
// deadline, a small multiple of it, ends the request all the same.
void TestLoopback::tricklingReplyEndsAtItsDeadline()
{
    BodyServer server;
    QVERIFY(server.listen());
    BodyServer::Body trickle = BodyServer::endless("{", " ");
    trickle.everyMs = 1000;
    server.setBody("/api/slow", trickle);
    VLLoopbackClient client;
    VLLoopbackRequest request;
    request.port = server.port();
    request.path = QStringLiteral("/api/slow");
    request.timeoutMs = 3000;
    const qint64 deadline = qint64(VLLoopback::deadlineFactor) * request.timeoutMs;
    QElapsedTimer took;
    took.start();
    const VLLoopbackReply reply = fetch(client, request, int(deadline) + 3000);
    QVERIFY(reply.transportFailed);
    QVERIFY2(took.elapsed() < deadline + 2000, qPrintable(QString::number(took.elapsed())));
    // A second of silence at most: the time limit itself never ran out, the deadline did (a long
    // timer may fire up to 5% early).
    QVERIFY2(took.elapsed() >= deadline * 9 / 10, qPrintable(QString::number(took.elapsed())));
}

// A request that sets its own deadline (a stream, a long answer) keeps it, whatever the deadline
// of requests and replies.
void TestLoopback::deadlineOfTheClientsOwnLimitIsKept()
{
    BodyServer server;
    QVERIFY(server.listen());
    BodyServer::Body slow;
    slow.first = "[1,2,3,4,5,6,7,8,9]";
    slow.length = slow.first.size();
    slow.everyMs = 100;
    server.setBody("/api/slow", slow);
    VLLoopbackClient client;
    VLLoopbackRequest request;
    request.port = server.port();
    request.path = QStringLiteral("/api/slow");
    request.timeoutMs = 1000;

    VLLoopback::setDeadlineForTesting(500);
    const VLLoopbackReply cut = fetch(client, request);
    QVERIFY(cut.transportFailed);
    request.deadlineMs = 20000;
    const VLLoopbackReply whole = fetch(client, request);
    VLLoopback::setDeadlineForTesting(0);
    QVERIFY(!whole.transportFailed);
    QCOMPARE(whole.body, slow.first);
}

// A request that wants only the start of a body (the start page's first bytes) ends once they have
// come, whatever the length of the rest.
void TestLoopback::onlyTheFirstBytesAreRead()
{
    constexpr qint64 pageLength = 100'000'000;
    const QByteArray opening = "<html><meta name=\"tok\" content=\"0fa9\">";
    BodyServer server;
    QVERIFY(server.listen());
    BodyServer::Body page;
    page.first = opening;
    auto left = std::make_shared<qint64>(pageLength - opening.size());
    page.next = [left] {
        const qint64 size = std::min<qint64>(*left, 1 << 20);
        *left -= size;
        return QByteArray(size, 'x');
    };
    page.length = pageLength;
    server.setBody("/", page);
    VLLoopbackClient client;
    VLLoopbackRequest request;
    request.port = server.port();
    request.path = QStringLiteral("/");
    request.maxBody = 200000;
    request.onlyFirst = true;
    const VLLoopbackReply reply = fetch(client, request, 30000);
    QVERIFY(!reply.transportFailed);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body.size(), 200000);
    QVERIFY(reply.body.startsWith(opening));
    // The rest was never read: the server could hand over little more than the kernel holds.
    QVERIFY2(server.sent() < 32 * 1024 * 1024, qPrintable(QString::number(server.sent())));
}

QTEST_GUILESS_MAIN(TestLoopback)
#include "tst_loopback.moc"
