/*
 * Checks the calls that boost a queued task or take the boost back: the JSON they send, how
 * replies become a result and its text, and which thread gets the answer. Two fake servers are
 * used, one for the boost client and one for the shared live queue, which refreshes after an
 * answer. Calls go through await(), which hands the result from the callback to the test and
 * checks its thread. Parsing and the status words are tested directly, without a request.
 */
#include "Velmora/lab/Boost.h"
#include "Velmora/lab/QueueLive.h"

#include "support/FakeLabServer.h"
#include "support/LabWait.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(QJsonObject)

namespace {

// The query is part of the path under which the fake server stores replies and requests, so
// setting up the reply and counting the fetches share this one constant.
const QByteArray statusPath = "/api/queue?action=status";

// The queue's status requests that the server took: a request with a token of an earlier case's
// server is refused and asked again, and only the second one counts as a refresh.
int statusFetches(const FakeLabServer &server)
{
    int count = 0;
    for (const FakeLabServer::Request &request : server.requests(statusPath))
        count += request.headers.value("x-token") == server.token().toUtf8() ? 1 : 0;
    return count;
}

} // namespace

class TestBoost : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void bodiesCarryExactlyTheirKeys_data();
    void bodiesCarryExactlyTheirKeys();
    void answersAreReadAndShown_data();
    void answersAreReadAndShown();
    void repliesGiveTheirResult_data();
    void repliesGiveTheirResult();
    void withoutAServerTheAnswerStillComesOnTheMainThreadAndTheQueueRefreshes();
    void statusWords_data();
    void statusWords();

private:
    // Sends a call and gives its result once it has arrived on the main thread.
    VLBoostResult await(const std::function<void(std::function<void(const VLBoostResult &)>)> &send);

    std::unique_ptr<FakeLabServer> m_server; // the boost client's
    std::unique_ptr<FakeLabServer> m_queueServer; // the live queue's, which each answer refreshes
};

// With the token cleared, the first call of a case has to fetch the page that holds it, which is
// why the expected page counts below start at 1. The live queue is a shared object that outlives
// the case, so it is pointed at the new server each time.
void TestBoost::init()
{
    m_server = std::make_unique<FakeLabServer>();
    QVERIFY(m_server->listen());
    VLBoost::setPort(m_server->port());
    VLBoost::setToken(std::nullopt);
    m_queueServer = std::make_unique<FakeLabServer>();
    QVERIFY(m_queueServer->listen());
    VLQueueLive::shared().port = m_queueServer->port();
    m_queueServer->setJson("GET", statusPath, 200, R"({"items":[]})");
}

void TestBoost::cleanup()
{
    // Each answer refreshes the shared live queue: that refresh ends against this case's server,
    // never a later case's, whose count of status requests it would otherwise add to.
    QTRY_VERIFY(!VLQueueLive::shared().refreshing());
    m_server.reset();
    m_queueServer.reset();
}

// Waits for an asynchronous answer and returns it, or an empty result if none comes in time. A
// missing answer or a wrong thread is recorded as a test failure, but the calling test still goes
// on.
VLBoostResult TestBoost::await(const std::function<void(std::function<void(const VLBoostResult &)>)> &send)
{
    // Shared with the callback, so an answer that comes after the wait has ended still has
    // somewhere to go.
    auto handed = std::make_shared<Handover<VLBoostResult>>();
    send([handed](const VLBoostResult &result) { handed->put(result); });
    // The QTest macros leave the function with a plain return, which does not compile in one that
    // returns a value. The lambda takes that return, and arrived() is then checked again by hand.
    [&] { QTRY_VERIFY(handed->arrived()); }();
    if (!handed->arrived())
        return {};
    [&] { QCOMPARE(handed->thread(), QCoreApplication::instance()->thread()); }();
    return handed->value();
}

// Optional keys appear only when they apply: power and okCost are absent rather than false, and
// taking back adds on with false. Whole objects are compared, so an extra key fails as well as a
// missing one.
void TestBoost::bodiesCarryExactlyTheirKeys_data()
{
    QTest::addColumn<int>("kind"); // 0 boost, 1 power, 2 power with consent, 3 take back
    QTest::addColumn<QJsonObject>("body");

    const QJsonObject plain { { "action", "boost" }, { "id", "t7" }, { "via", "menu" } };
    QJsonObject power = plain;
    power.insert("power", true);
    QJsonObject agreed = power;
    agreed.insert("okCost", true);
    QJsonObject back = plain;
    back.insert("on", false);
    QTest::newRow("boost") << 0 << plain;
    QTest::newRow("power") << 1 << power;
    QTest::newRow("power, cost agreed") << 2 << agreed;
    QTest::newRow("take back") << 3 << back;
}

void TestBoost::bodiesCarryExactlyTheirKeys()
{
    QFETCH(int, kind);
    QFETCH(QJsonObject, body);

    m_server->setJson("POST", "/api/queue", 200, R"({"ok":true})");
    const VLBoostResult result = await([&](auto done) {
        if (kind == 3)
            VLBoost::unboost(QStringLiteral("t7"), QStringLiteral("menu"), done);
        else
            VLBoost::boost(QStringLiteral("t7"), kind >= 1, kind == 2, QStringLiteral("menu"), done);
    });
    QVERIFY(result.ok);
    const QList<FakeLabServer::Request> sent = m_server->requests("/api/queue");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().method, QByteArray("POST"));
    QCOMPARE(sent.first().headers.value("content-type"), QByteArray("application/json"));
    QCOMPARE(sent.first().headers.value("x-token"), m_server->token().toUtf8());
    QCOMPARE(QJsonDocument::fromJson(sent.first().body).object(), body);
}

// Success text is the done lines followed by the warning; failure text is the error alone, so the
// warning in the consent row is not shown.
void TestBoost::answersAreReadAndShown_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("needOk");
    QTest::addColumn<QString>("text");

    QTest::newRow("done lines and a warning")
        << QByteArray(R"({"ok":true,"done":["a","b"],"warn":"дороже"})") << true << false << "a\nb\n💸 дороже";
    QTest::newRow("nothing to say") << QByteArray(R"({"ok":true})") << true << false << "";
    QTest::newRow("no error text") << QByteArray(R"({"ok":false})") << false << false
                                   << "⚠️ не получилось";
    QTest::newRow("error ignored when ok")
        << QByteArray(R"({"ok":true,"error":"x","done":["a"]})") << true << false << "a";
    // One entry that is not text discards the whole list, including the valid "a" before it.
    QTest::newRow("a number among the lines") << QByteArray(R"({"ok":true,"done":["a",1]})") << true << false << "";
    QTest::newRow("consent wanted") << QByteArray(R"({"ok":false,"needOk":true,"warn":"w","error":"нужно согласие"})")
                                    << false << true << "⚠️ нужно согласие";
}

void TestBoost::answersAreReadAndShown()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, ok);
    QFETCH(bool, needOk);
    QFETCH(QString, text);

    const VLBoostResult result = VLBoost::parse(QJsonDocument::fromJson(reply).object());
    QCOMPARE(result.ok, ok);
    QCOMPARE(result.needOk, needOk);
    QCOMPARE(result.text(), text);
    // Holds in both directions: a failed result has an error text, a default one if the reply gave
    // none, and a successful result has none even if the reply did.
    QCOMPARE(result.error.isEmpty(), ok);
}

// A refused token, 401 or 403, is fetched anew and the call repeated once, giving two posts and
// two pages; a second refusal is final. Other failures are not repeated. An error text in the body
// wins over the status number, and a 200 without an object reads as a plain failure.
void TestBoost::repliesGiveTheirResult_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("posts");
    QTest::addColumn<int>("pages");

    QTest::newRow("500 with an error") << 500 << QByteArray(R"({"error":"сломалось"})") << "⚠️ сломалось"
                                       << 1 << 1;
    QTest::newRow("502 without a body") << 502 << QByteArray() << "⚠️ ошибка 502" << 1 << 1;
    QTest::newRow("200 without a body") << 200 << QByteArray() << "⚠️ не получилось" << 1 << 1;
    QTest::newRow("200 with an array") << 200 << QByteArray("[]") << "⚠️ не получилось" << 1 << 1;
    QTest::newRow("401 twice") << 401 << QByteArray("{}") << "⚠️ ошибка 401" << 2 << 2;
    QTest::newRow("403 twice with a text") << 403 << QByteArray(R"({"error":"нет"})") << "⚠️ нет" << 2 << 2;
    // The server drops the connection instead of answering, which reads the same as no server at
    // all. The status of -1 is just this table's mark for that mode.
    QTest::newRow("cut") << -1 << QByteArray(R"({"ok":true})") << "⚠️ Nimbrel не запущен" << 1 << 1;
}

void TestBoost::repliesGiveTheirResult()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QFETCH(int, posts);
    QFETCH(int, pages);

    if (status < 0)
        m_server->setReply("POST", "/api/queue", { 200, body, {}, FakeLabServer::Mode::cut });
    else
        m_server->setJson("POST", "/api/queue", status, body);
    const VLBoostResult result = await([](auto done) { VLBoost::boost("t1", false, false, "test", done); });
    QCOMPARE(result.text(), text);
    QCOMPARE(int(m_server->requests("/api/queue").size()), posts);
    QCOMPARE(m_server->pageFetches(), pages);
}

void TestBoost::withoutAServerTheAnswerStillComesOnTheMainThreadAndTheQueueRefreshes()
{
    // The queue's server answers; the boost's port has nothing on it.
    VLBoost::setPort(FakeLabServer::unusedPort());
    const int fetched = statusFetches(*m_queueServer);
    bool refreshedFirst = false;
    const VLBoostResult result = await([&](auto done) {
        // done is copied because the callback runs after the enclosing lambda has returned, when a
        // reference to its parameter would dangle. The other captures belong to the test function,
        // which is still waiting.
        VLBoost::boost("t1", true, false, "test", [&, done](const VLBoostResult &r) {
            refreshedFirst = statusFetches(*m_queueServer) > fetched;
            done(r);
        });
    });
    QVERIFY(!result.ok);
    QCOMPARE(result.error, QStringLiteral("Nimbrel не запущен"));
    // The caller gets its answer before the queue's refresh reaches the server, and then exactly
    // one refresh follows, even though the boost itself failed.
    QVERIFY(!refreshedFirst);
    QTRY_COMPARE(statusFetches(*m_queueServer), fetched + 1);
    // With nothing on the port the page could not be fetched, so no token is kept.
    QVERIFY(!VLBoost::token());
}

// Of these words, working and verify are both boostable and under way. Finished states and an
// empty status are neither.
void TestBoost::statusWords_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("can");
    QTest::addColumn<bool>("going");

    QTest::newRow("queued") << "queued" << true << false;
    QTest::newRow("postponed") << "postponed" << true << false;
    QTest::newRow("working") << "working" << true << true;
    QTest::newRow("verify") << "verify" << true << true;
    QTest::newRow("needsDecision") << "needsDecision" << true << false;
    QTest::newRow("failed") << "failed" << true << false;
    QTest::newRow("done") << "done" << false << false;
    QTest::newRow("review") << "review" << false << false;
    QTest::newRow("empty") << "" << false << false;
}

void TestBoost::statusWords()
{
    QFETCH(QString, status);
    QFETCH(bool, can);
    QFETCH(bool, going);
    QCOMPARE(VLBoost::can(status), can);
    QCOMPARE(VLBoost::going(status), going);
}

// The core application created here is also what await() compares threads with.
QTEST_GUILESS_MAIN(TestBoost)
#include "tst_boost.moc"
