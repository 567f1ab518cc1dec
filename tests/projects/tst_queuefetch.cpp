#include "Velmora/lab/QueueLive.h"
#include "Velmora/projects/ProjectsScan.h"
#include "support/FakeLabServer.h"

#include <QFuture>
#include <QTest>
#include <QtConcurrent>

namespace {

const QByteArray statusPath = "/api/queue?action=status";
const QByteArray statusBody
    = R"({"items":[{"id":"t1","list":"main","title":"Build","dir":"/p/a","project":"a",)"
      R"("status":"working"},{"id":"t2","dir":"/p/b","project":"b","status":"done"}],"total":2})";

} // namespace

// The fake server answers on this thread, so each fetch runs on a worker while the test waits
// for it to finish.
class TestQueueFetch : public QObject
{
    Q_OBJECT

private slots:
    void fetch_data();
    void fetch();
    void nothingListeningGivesNoneAtOnce();
    void cachedQueueOnWorkerLeavesLiveQueueOnMain();
};

void TestQueueFetch::cachedQueueOnWorkerLeavesLiveQueueOnMain()
{
    // Nothing in this test has made the live queue yet: a scan on a worker makes it.
    QFuture<QList<VLQueueItem>> read = QtConcurrent::run([] { return VLProjectsScan::cachedQueue(); });
    QTRY_VERIFY(read.isFinished());
    QCOMPARE(VLQueueLive::shared().thread(), QCoreApplication::instance()->thread());
}

void TestQueueFetch::fetch_data()
{
    QTest::addColumn<int>("pageStatus");
    QTest::addColumn<bool>("tokenRight");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("ids"); // empty with `none`
    QTest::addColumn<bool>("none");
    QTest::addColumn<int>("statusAsks");
    QTest::newRow("items") << 200 << true << statusBody << QStringList { "t1", "t2" } << false << 1;
    QTest::newRow("page answers 500") << 500 << true << statusBody << QStringList {} << true << 0;
    QTest::newRow("token refused, no retry") << 200 << false << statusBody << QStringList {} << true << 1;
    QTest::newRow("reply not a queue") << 200 << true << QByteArray("[1,2]") << QStringList {} << true << 1;
}

void TestQueueFetch::fetch()
{
    QFETCH(int, pageStatus);
    QFETCH(bool, tokenRight);
    QFETCH(QByteArray, reply);
    QFETCH(int, statusAsks);
    FakeLabServer server;
    QVERIFY(server.listen());
    // A page that carries a token the server no longer takes.
    const QString pageToken = server.token();
    FakeLabServer::Reply page;
    page.status = pageStatus;
    page.body = FakeLabServer::pageWithToken(pageToken);
    server.setPage(page);
    if (!tokenRight)
        server.rotateToken();
    server.setJson("GET", statusPath, 200, reply);

    QFuture<std::optional<QList<VLQueueItem>>> fetched
        = QtConcurrent::run([port = server.port()] { return VLProjectsScan::fetchQueue(port, 10); });
    QTRY_VERIFY_WITH_TIMEOUT(fetched.isFinished(), 30000);
    const std::optional<QList<VLQueueItem>> items = fetched.result();
    QTEST(!items.has_value(), "none");
    QStringList ids;
    for (const VLQueueItem &item : items.value_or(QList<VLQueueItem> {}))
        ids << item.id;
    QTEST(ids, "ids");
    QCOMPARE(int(server.requests(statusPath).size()), statusAsks);
    if (statusAsks)
        QCOMPARE(server.requests(statusPath).first().headers.value("x-token"), pageToken.toUtf8());
}

void TestQueueFetch::nothingListeningGivesNoneAtOnce()
{
    // On the calling (main) thread, with a wait far longer than the test allows.
    QElapsedTimer took;
    took.start();
    QVERIFY(!VLProjectsScan::fetchQueue(FakeLabServer::unusedPort(), 60).has_value());
    QVERIFY2(took.elapsed() < 30000, qPrintable(QString::number(took.elapsed())));
}

QTEST_GUILESS_MAIN(TestQueueFetch)
#include "tst_queuefetch.moc"
