/*
 * Checks the channel that carries requests to the local server: it takes a token from a meta tag
 * in the server's page, caches it, sends it as a header, renews it after a refusal and turns
 * replies into results. start() launches a call and returns at once with a shared outcome, and
 * call() adds the wait for it. Most tests look at both ends, the result the caller gets and the
 * requests and page fetches the server logged. No token is cached at the start, so a test that
 * wants to skip the page fetch sets one first.
 */
#include "Velmora/lab/Decisions.h"
#include "Velmora/lab/QueueLive.h"

#include "support/FakeLabServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <memory>

namespace {

// Filled by the callback. The thread is recorded here and judged later, because a failed check
// inside a callback would only leave the callback and not the test.
struct Outcome {
    bool arrived = false;
    bool onMain = false;
    VLCallResult result;
};

} // namespace

class TestDecisionsChannel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void decideRefusedIsNotRetried();
    void refusedPathRetriesOnce();
    void staleTokenIsReplaced();
    void replies_data();
    void replies();
    void headers();
    void pageToken_data();
    void pageToken();
    void tokenPastTheLimitIsNone();
    void doneRunsLaterOnTheMainThread();
    void nothingListens();
    void listenerNeverAnswers();
    void cutReplyKeepsTheToken();
    void callsTogetherEachFetchThePage();

private:
    std::shared_ptr<Outcome> start(const QString &path, const std::optional<QJsonObject> &body = std::nullopt);
    VLCallResult call(const QString &path, const std::optional<QJsonObject> &body = std::nullopt);

    std::unique_ptr<FakeLabServer> m_server;
};

void TestDecisionsChannel::init()
{
    m_server = std::make_unique<FakeLabServer>();
    QVERIFY(m_server->listen());
    VLDecisions::setPortForTesting(m_server->port());
    VLDecisions::setToken(std::nullopt);
}

// The port and the token live in static state, so a token learned in one test would otherwise be
// sent to the next server.
void TestDecisionsChannel::cleanup()
{
    m_server.reset();
    VLDecisions::setPortForTesting(0);
    VLDecisions::setToken(std::nullopt);
}

// Returns before the reply is in. The callback holds its own reference to the outcome, so it may
// fire after a test has given up waiting and still write to live memory.
std::shared_ptr<Outcome> TestDecisionsChannel::start(const QString &path, const std::optional<QJsonObject> &body)
{
    auto outcome = std::make_shared<Outcome>();
    VLDecisions::call(path, body, true, [outcome](const VLCallResult &result) {
        // Compared with the application's thread and not with the caller's, because one test
        // starts a call from a worker thread.
        outcome->onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        outcome->result = result;
        outcome->arrived = true;
    });
    return outcome;
}

VLCallResult TestDecisionsChannel::call(const QString &path, const std::optional<QJsonObject> &body)
{
    const auto outcome = start(path, body);
    // The check macros leave with a plain return, which doesn't compile in a function that returns
    // a value, so each sits in its own lambda. A failure leaves only that lambda: the test is
    // marked as failed, but call() goes on and returns what the outcome holds. The 20 seconds
    // leave room for the page's time limit.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome->arrived, 20000); }();
    [&] { QVERIFY(outcome->onMain); }();
    return outcome->result;
}

// A 403 on this path is a verdict on the decision and not on the token. So the cached token stays,
// no page is fetched and the decision is sent once.
void TestDecisionsChannel::decideRefusedIsNotRetried()
{
    VLDecisions::setToken(m_server->token());
    m_server->setJson("POST", "/api/decide", 403, R"({"error":"x"})");
    const VLCallResult result = call(QStringLiteral("/api/decide"), QJsonObject { { "id", "p1" }, { "allow", true } });
    QVERIFY(!result.ok);
    // The fixed text wins over the "x" that the server put in its error field.
    QCOMPARE(result.error, VLDecisions::err(QStringLiteral("Это можно подтвердить только на Mac")));
    QCOMPARE(result.error.domain, QStringLiteral("VLDecisions"));
    QCOMPARE(result.error.code, 1);
    QCOMPARE(m_server->requests("/api/decide").size(), 1);
    QCOMPARE(m_server->pageFetches(), 0);
    QCOMPARE(VLDecisions::token(), std::optional<QString>(m_server->token()));
}

// On other paths a 403 may mean an outdated token. The page is fetched once, the request is
// repeated once, and the second refusal is final, which makes two requests and one fetch. A server
// that keeps refusing can't cause a loop.
void TestDecisionsChannel::refusedPathRetriesOnce()
{
    VLDecisions::setToken(m_server->token());
    m_server->setJson("GET", "/api/pending?all=1", 403, "{}");
    const VLCallResult result = call(QStringLiteral("/api/pending?all=1"));
    QCOMPARE(result.error.message, QStringLiteral("Это можно подтвердить только на Mac"));
    QCOMPARE(m_server->pageFetches(), 1);
    QCOMPARE(m_server->requests("/api/pending?all=1").size(), 2);
    QCOMPARE(VLDecisions::token(), std::optional<QString>(m_server->token()));
}

void TestDecisionsChannel::staleTokenIsReplaced()
{
    m_server->setJson("GET", "/api/models", 200, R"([{"id":"m"}])");
    VLDecisions::setToken(m_server->token());
    // Read before the rotation, since afterwards the server reports the new token and the old one
    // couldn't be compared any more.
    const QString old = m_server->token();
    // The server started again and made a new token.
    const QString fresh = m_server->rotateToken();
    // The first request carries the old token and is turned down although the prepared reply is a
    // 200. The channel then reads the page, caches the new token and repeats the request, which
    // succeeds. The caller sees only the success.
    const VLCallResult result = call(QStringLiteral("/api/models"));
    QVERIFY(result.ok);
    QCOMPARE(result.json, QJsonValue(QJsonArray { QJsonObject { { "id", "m" } } }));
    QCOMPARE(m_server->pageFetches(), 1);
    const auto sent = m_server->requests("/api/models");
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(0).headers.value("x-token"), old.toUtf8());
    QCOMPARE(sent.at(1).headers.value("x-token"), fresh.toUtf8());
    QCOMPARE(VLDecisions::token(), std::optional<QString>(fresh));

    // From now on the cached token serves without the page.
    QVERIFY(call(QStringLiteral("/api/models")).ok);
    QCOMPARE(m_server->pageFetches(), 1);
}

// Only status 200 is a success. A successful body that is neither an object nor an array is read
// as an empty object, and a failure takes its text from a string "error" in an object or else
// names the status.
void TestDecisionsChannel::replies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("json"); // on success
    QTest::addColumn<QString>("message"); // on failure
    QTest::addColumn<int>("sent");

    QTest::newRow("object") << 200 << QByteArray(R"({"a":1})") << true << QByteArray(R"({"a":1})") << QString() << 1;
    QTest::newRow("array") << 200 << QByteArray("[1,2]") << true << QByteArray("[1,2]") << QString() << 1;
    QTest::newRow("empty body") << 200 << QByteArray() << true << QByteArray("{}") << QString() << 1;
    QTest::newRow("bare text") << 200 << QByteArray("\"ok\"") << true << QByteArray("{}") << QString() << 1;
    // Bad JSON is not an error at this level. The caller gets an empty object and has to check for
    // the keys it needs.
    QTest::newRow("not JSON") << 200 << QByteArray("<html>") << true << QByteArray("{}") << QString() << 1;
    QTest::newRow("error text") << 500 << QByteArray(R"({"error":"x"})") << false << QByteArray() << QStringLiteral("x")
                                << 1;
    QTest::newRow("numeric error") << 500 << QByteArray(R"({"error":5})") << false << QByteArray()
                                   << QStringLiteral("ошибка 500") << 1;
    QTest::newRow("error in an array") << 500 << QByteArray(R"([{"error":"x"}])") << false << QByteArray()
                                       << QStringLiteral("ошибка 500") << 1;
    // 204 is a failure although it belongs to the 2xx range, so an endpoint must answer 200 to
    // count as successful.
    QTest::newRow("204") << 204 << QByteArray() << false << QByteArray() << QStringLiteral("ошибка 204") << 1;
    QTest::newRow("302 is not followed") << 302 << QByteArray() << false << QByteArray() << QStringLiteral("ошибка 302")
                                         << 1;
    // 401 is the one status in this table that triggers a repeat with a newly fetched token. The
    // text comes from the second refusal.
    QTest::newRow("401 twice") << 401 << QByteArray(R"({"error":"нет"})") << false << QByteArray()
                               << QStringLiteral("нет") << 2;
    QTest::newRow("401 twice without text")
        << 401 << QByteArray() << false << QByteArray() << QStringLiteral("ошибка 401") << 2;
}

void TestDecisionsChannel::replies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(QByteArray, json);
    QFETCH(QString, message);
    QFETCH(int, sent);
    FakeLabServer::Reply reply;
    reply.status = status;
    reply.body = body;
    // The target is a port without a listener. If the redirect were followed, the call would end
    // in a connection error instead of the expected status text.
    if (status == 302)
        reply.headers.append(qMakePair(QByteArray("Location"),
            "http://127.0.0.1:" + QByteArray::number(FakeLabServer::unusedPort()) + "/api/chief"));
    m_server->setReply("/api/chief", reply);
    const VLCallResult result = call(QStringLiteral("/api/chief"));
    QCOMPARE(result.ok, ok);
    // The JSON is compared on success and the message on failure, since the rows leave the other
    // column empty.
    if (ok)
        QCOMPARE(QJsonDocument::fromVariant(result.json.toVariant()).toJson(QJsonDocument::Compact), json);
    else
        QCOMPARE(result.error.message, message);
    // Counts this path alone; the page fetch that every row needs for its token is logged under
    // another path.
    QCOMPARE(m_server->requests("/api/chief").size(), sent);
}

// Two calls in a row, the first without a body and the second with one. The presence of a body
// decides between GET and POST, and the token fetched for the first call serves the second.
void TestDecisionsChannel::headers()
{
    m_server->setJson("GET", "/api/chief", 200, "{}");
    m_server->setJson("POST", "/api/chief", 200, "{}");
    QVERIFY(call(QStringLiteral("/api/chief")).ok);
    const QJsonObject body { { "action", "settings" }, { "via", "Вельмора" } };
    QVERIFY(call(QStringLiteral("/api/chief"), body).ok);

    const auto sent = m_server->requests("/api/chief");
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(0).method, QByteArray("GET"));
    QCOMPARE(sent.at(0).headers.value("x-token"), m_server->token().toUtf8());
    QVERIFY(!sent.at(0).headers.contains("content-type"));
    QVERIFY(sent.at(0).body.isEmpty());
    QCOMPARE(sent.at(1).method, QByteArray("POST"));
    QCOMPARE(sent.at(1).headers.value("x-token"), m_server->token().toUtf8());
    QCOMPARE(sent.at(1).headers.value("content-type"), QByteArray("application/json"));
    QCOMPARE(QJsonDocument::fromJson(sent.at(1).body).object(), body);
    // No key or value in the body contains a space, so a space could only come from indented
    // output. This holds the body to compact JSON.
    QVERIFY(!sent.at(1).body.contains(' '));
    // The page itself goes without a token.
    QCOMPARE(m_server->requests("/").size(), 1);
    QVERIFY(!m_server->requests("/").first().headers.contains("x-token"));
}

// The search wants the name before the content, a value that isn't empty and has no capitals, and
// the whole tag within the first 200000 bytes.
void TestDecisionsChannel::pageToken_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<std::optional<QString>>("token");

    QTest::newRow("one") << QByteArray(R"(<head><meta name="tok" content="0af9"></head>)")
                         << std::optional<QString>("0af9");
    QTest::newRow("the first of two") << QByteArray(R"(<meta name="tok" content="12"><meta name="tok" content="34">)")
                                      << std::optional<QString>("12");
    QTest::newRow("capitals") << QByteArray(R"(<meta name="tok" content="0AF9">)") << std::optional<QString>();
    // A tag with an unsuitable value doesn't end the search; the next one is tried, so "AB" is
    // passed over and "cd" is found.
    QTest::newRow("capitals, then a good one")
        << QByteArray(R"(<meta name="tok" content="AB"><meta name="tok" content="cd">)")
        << std::optional<QString>("cd");
    QTest::newRow("empty") << QByteArray(R"(<meta name="tok" content="">)") << std::optional<QString>();
    QTest::newRow("other attribute order")
        << QByteArray(R"(<meta content="ab" name="tok">)") << std::optional<QString>();
    // The two leading bytes never occur in valid UTF-8. Decoding has to get past them, or one bad
    // byte would cost the whole page its token.
    QTest::newRow("invalid UTF-8 before it")
        << QByteArray("\xff\xfe<meta name=\"tok\" content=\"ab\">") << std::optional<QString>("ab");
    // 199990 spaces and the 30-byte tag make 200020 bytes, so the limit falls inside the tag and
    // what is left of it doesn't match.
    QByteArray far(199990, ' ');
    QTest::newRow("ends past byte 200000") << far + R"(<meta name="tok" content="ab">)" << std::optional<QString>();
    QByteArray near(200000 - 31, ' ');
    QTest::newRow("ends at byte 200000") << near + R"(<meta name="tok" content="ab">)" << std::optional<QString>("ab");
    QTest::newRow("no page") << QByteArray() << std::optional<QString>();
}

void TestDecisionsChannel::pageToken()
{
    QFETCH(QByteArray, page);
    QFETCH(std::optional<QString>, token);
    // Both steps run here as a chain: the bytes are first limited and decoded to text, and the
    // text is then searched.
    QCOMPARE(VLQueueLive::token(VLQueueLive::pageText(page)), token);
}

// The page is delivered in full, but its tag starts after the part that is searched. The call then
// ends with the same error as when no server answers.
void TestDecisionsChannel::tokenPastTheLimitIsNone()
{
    m_server->setPageBody(QByteArray(200001, ' ') + FakeLabServer::pageWithToken(m_server->token()));
    const VLCallResult result = call(QStringLiteral("/api/pending?all=1"));
    QCOMPARE(result.error.message, QStringLiteral("Nimbrel не запущен"));
    QCOMPARE(m_server->pageFetches(), 1);
    // The page is the only request: without a token the API path is not even tried.
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(VLDecisions::token(), std::nullopt);
}

// The callback must not run inside the call itself, so a caller can finish setting up its own
// state first. This is checked without a token, with a cached one, and from another thread.
void TestDecisionsChannel::doneRunsLaterOnTheMainThread()
{
    // No token: nothing is sent, and still the answer comes later, on the main thread.
    m_server->setPageBody("<html></html>");
    auto outcome = start(QStringLiteral("/api/models"));
    // The event loop hasn't run since start(), so this fails if the callback was invoked directly.
    QVERIFY(!outcome->arrived);
    QTRY_VERIFY(outcome->arrived);
    QVERIFY(outcome->onMain);
    QCOMPARE(outcome->result.error.message, QStringLiteral("Nimbrel не запущен"));

    // With a token cached too.
    VLDecisions::setToken(m_server->token());
    m_server->setJson("GET", "/api/models", 200, "[]");
    outcome = start(QStringLiteral("/api/models"));
    QVERIFY(!outcome->arrived);
    QTRY_VERIFY(outcome->arrived);
    QVERIFY(outcome->onMain);
    QVERIFY(outcome->result.ok);

    // A call from another thread answers on the main thread as well.
    std::shared_ptr<Outcome> fromThread;
    QThread *thread = QThread::create([&] { fromThread = start(QStringLiteral("/api/models")); });
    thread->start();
    // The thread writes fromThread through a reference, so it must have ended before the variable
    // is read. Deleting a running QThread would also abort the program.
    QVERIFY(thread->wait(10000));
    delete thread;
    // The worker has already finished; the answer is delivered by the main thread's event loop,
    // which this wait keeps running.
    QTRY_VERIFY(fromThread->arrived);
    QVERIFY(fromThread->onMain);
}

// A refused connection and a silent listener give the same message; only the time they take
// differs. Here 4 seconds must do, which is less than the 7.5 the silent case has to last.
void TestDecisionsChannel::nothingListens()
{
    VLDecisions::setPortForTesting(FakeLabServer::unusedPort());
    QElapsedTimer clock;
    clock.start();
    const auto outcome = start(QStringLiteral("/api/pending?all=1"));
    // At once, long before the page's time limit.
    QTRY_VERIFY_WITH_TIMEOUT(outcome->arrived, 4000);
    QCOMPARE(outcome->result.error.message, QStringLiteral("Nimbrel не запущен"));
    QCOMPARE(VLDecisions::token(), std::nullopt);
}

// The server takes the page request and holds it, so only the channel's own time limit can end the
// call.
void TestDecisionsChannel::listenerNeverAnswers()
{
    FakeLabServer::Reply silent;
    silent.mode = FakeLabServer::Mode::hold;
    m_server->setPage(silent);
    QElapsedTimer clock;
    clock.start();
    const auto outcome = start(QStringLiteral("/api/pending?all=1"));
    QTRY_VERIFY_WITH_TIMEOUT(outcome->arrived, 30000);
    // The lower bound shows that the call really waited for its limit. The measured time is
    // printed on failure, since a bare false would tell nothing.
    QVERIFY2(clock.elapsed() >= 7500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(outcome->result.error.message, QStringLiteral("Nimbrel не запущен"));
    // One fetch: a timeout is not followed by another try, which would double the wait.
    QCOMPARE(m_server->pageFetches(), 1);
}

// A reply that breaks off must not pass as an empty or partial success. It says nothing about the
// token either, so the token stays cached and no page is fetched.
void TestDecisionsChannel::cutReplyKeepsTheToken()
{
    VLDecisions::setToken(m_server->token());
    FakeLabServer::Reply cut;
    cut.mode = FakeLabServer::Mode::cut;
    cut.body = R"({"items":[{"id":"a"},{"id":"b"}]})";
    m_server->setReply("/api/pending?all=1", cut);
    const VLCallResult result = call(QStringLiteral("/api/pending?all=1"));
    QVERIFY(!result.ok);
    QCOMPARE(result.error.message, QStringLiteral("Nimbrel не запущен"));
    QCOMPARE(VLDecisions::token(), std::optional<QString>(m_server->token()));
    QCOMPARE(m_server->pageFetches(), 0);
}

// Both calls start before the event loop runs, so neither finds a cached token and each fetches
// the page for itself. Fetches aren't shared: two calls make two pages and two API requests.
void TestDecisionsChannel::callsTogetherEachFetchThePage()
{
    m_server->setJson("GET", "/api/models", 200, "[]");
    const auto first = start(QStringLiteral("/api/models"));
    const auto second = start(QStringLiteral("/api/models"));
    QTRY_VERIFY(first->arrived && second->arrived);
    QVERIFY(first->result.ok);
    QVERIFY(second->result.ok);
    QCOMPARE(m_server->pageFetches(), 2);
    QCOMPARE(m_server->requests("/api/models").size(), 2);
}

// The callbacks are delivered through the event loop, so a core application is needed, but no GUI.
QTEST_GUILESS_MAIN(TestDecisionsChannel)
#include "tst_decisionschannel.moc"
