#include "Velmora/core/Loopback.h"
#include "Velmora/lab/Decisions.h"
#include "Velmora/lab/QueueLive.h"

#include "support/BodyServer.h"
#include "support/MemoryPeak.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

// What the lab server's clients do with replies that a hostile or broken program on the port
// sends: a body without end, one that trickles, a start page far longer than the part that is
// read.
namespace {

const QString token = QStringLiteral("5eed");
const QByteArray pendingPath = "/api/pending?all=1";
const QByteArray statusPath = "/api/queue?action=status";

enum class Client { decisions, queue };

// One call of a client and the text it ended with ("" for a success).
class Call
{
public:
    explicit Call(Client client, quint16 port, const QString &folder)
        : m_client(client)
    {
        if (client == Client::decisions) {
            VLDecisions::setPortForTesting(port);
            VLDecisions::setToken(std::nullopt);
            return;
        }
        m_queue = std::make_unique<VLQueueLive>();
        m_queue->port = port;
        m_queue->queueFile = folder + QStringLiteral("/missing/queue.json");
        m_queue->cacheFile = folder + QStringLiteral("/cache/queue-status.json");
    }

    ~Call() { VLDecisions::setPortForTesting(0); }

    void start()
    {
        if (m_client == Client::decisions) {
            VLDecisions::call(QString::fromUtf8(pendingPath), std::nullopt, true, [this](const VLCallResult &result) {
                m_ended = true;
                m_text = result.ok ? QString() : result.error.message;
            });
            return;
        }
        m_queue->refresh();
    }

    bool ended() const { return m_client == Client::decisions ? m_ended : m_queue && !m_queue->refreshing(); }
    QString text() const { return m_client == Client::decisions ? m_text : m_queue->error(); }

private:
    Client m_client;
    std::unique_ptr<VLQueueLive> m_queue;
    bool m_ended = false;
    QString m_text;
};

} // namespace

Q_DECLARE_METATYPE(Client)

class TestLabReplies : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void endlessPendingDecisionsAreCutAtTheBound();
    void tricklingRepliesEndAtTheDeadline_data();
    void tricklingRepliesEndAtTheDeadline();
    void aHugeStartPageStillGivesItsToken_data();
    void aHugeStartPageStillGivesItsToken();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestLabReplies::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestLabReplies::cleanup()
{
    VLLoopback::setDeadlineForTesting(0);
    m_dir.reset();
}

// The channel's thread is held up while the body comes, as a busy one would be: Qt reads no
// further than the channel has taken, and the channel stops at the bound.
void TestLabReplies::endlessPendingDecisionsAreCutAtTheBound()
{
    BodyServer server;
    QVERIFY(server.listen());
    server.setBody("/", BodyServer::page(token));
    server.setBody(pendingPath, BodyServer::endless("[", QByteArray(1024 * 1024, ' ')));
    Call call(Client::decisions, server.port(), m_dir->path());
    // The channel's thread and Qt's network thread are made, and the token is read, before the
    // peak is taken.
    QVERIFY(VLDecisions::token() == std::nullopt);
    bool paged = false;
    VLDecisions::withToken([&paged](const std::optional<QString> &) { paged = true; });
    QTRY_VERIFY(paged);
    QCOMPARE(VLDecisions::token(), std::optional<QString>(token));

    QVERIFY(MemoryPeak::reset());
    const qint64 before = MemoryPeak::bytes();
    call.start();
    VLDecisions::session().post([](QNetworkAccessManager &) { QThread::msleep(2000); });
    QElapsedTimer waited;
    waited.start();
    while (!call.ended() && waited.elapsed() < 30000
        && (!MemoryPeak::meaningful() || MemoryPeak::bytes() - before < 4 * VLLoopback::maxBody))
        QTest::qWait(5);
    const qint64 grew = MemoryPeak::bytes() - before;
    qInfo("an endless reply grew the process by %lld MB", grew >> 20);
    if (MemoryPeak::meaningful())
        QVERIFY2(grew < 2 * VLLoopback::maxBody, qPrintable(QStringLiteral("grew %1 MB").arg(grew >> 20)));
    QVERIFY(call.ended());
    QCOMPARE(call.text(), VLDecisions::notRunning);
}

void TestLabReplies::tricklingRepliesEndAtTheDeadline_data()
{
    QTest::addColumn<Client>("client");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("text");

    QTest::newRow("pending decisions") << Client::decisions << pendingPath << QStringLiteral("Nimbrel не запущен");
    QTest::newRow("queue status") << Client::queue << statusPath << QStringLiteral("Nimbrel не отвечает");
}

// One byte a second keeps the time limit (a minute of silence) from ever running out; the deadline
// ends the call all the same, with the client's text for a time-out.
void TestLabReplies::tricklingRepliesEndAtTheDeadline()
{
    QFETCH(Client, client);
    QFETCH(QByteArray, path);
    QFETCH(QString, text);
    constexpr int deadlineMs = 1500;
    VLLoopback::setDeadlineForTesting(deadlineMs);
    BodyServer server;
    QVERIFY(server.listen());
    server.setBody("/", BodyServer::page(token));
    BodyServer::Body trickle = BodyServer::endless("{", " ");
    trickle.everyMs = 1000;
    server.setBody(path, trickle);
    Call call(client, server.port(), m_dir->path());
    QElapsedTimer took;
    took.start();
    call.start();
    QTRY_VERIFY_WITH_TIMEOUT(call.ended(), deadlineMs + 5000);
    QVERIFY2(took.elapsed() < deadlineMs + 2500, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(server.requests(path), 1);
    QCOMPARE(call.text(), text);
}

void TestLabReplies::aHugeStartPageStillGivesItsToken_data()
{
    QTest::addColumn<Client>("client");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("pending decisions") << Client::decisions << pendingPath << QByteArray("[]");
    QTest::newRow("queue status") << Client::queue << statusPath << QByteArray(R"({"items":[]})");
}

// Only the page's first 200000 bytes are looked at, so only they are read: a page of 100 MB with
// its token in the first 100 bytes gives the token.
void TestLabReplies::aHugeStartPageStillGivesItsToken()
{
    QFETCH(Client, client);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, reply);
    constexpr qint64 pageLength = 100'000'000;
    BodyServer server;
    QVERIFY(server.listen());
    BodyServer::Body page = BodyServer::page(token);
    QVERIFY(page.first.size() < 100);
    auto left = std::make_shared<qint64>(pageLength - page.first.size());
    page.next = [left] {
        const qint64 size = std::min<qint64>(*left, 1024 * 1024);
        *left -= size;
        return QByteArray(size, ' ');
    };
    page.length = pageLength;
    server.setBody("/", page);
    BodyServer::Body answer;
    answer.first = reply;
    answer.length = reply.size();
    server.setBody(path, answer);
    Call call(client, server.port(), m_dir->path());
    call.start();
    QTRY_VERIFY_WITH_TIMEOUT(call.ended(), 30000);
    QCOMPARE(call.text(), QString());
    QCOMPARE(server.requests(path), 1);
    QVERIFY2(server.sent() < 32 * 1024 * 1024, qPrintable(QString::number(server.sent())));
}

QTEST_GUILESS_MAIN(TestLabReplies)
#include "tst_labreplies.moc"
