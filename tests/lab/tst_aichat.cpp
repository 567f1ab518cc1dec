/*
 * Runs VLAIChat against a local fake server and compares two views of each exchange: the messages
 * the chat shows and the request bodies the server logged. A test sets the server's reply, calls
 * send, spins the event loop until the chat has settled, then looks at both. Streaming tests
 * instead hold the reply open and push pieces by hand, to see the states in between. The port,
 * token, model list and current model are shared by the whole process, so init sets them before
 * each test.
 */
#include "Velmora/lab/AIChat.h"
#include "Velmora/lab/AIConn.h"

#include "Velmora/core/Loopback.h"

#include "support/BodyServer.h"
#include "support/FakeLabServer.h"
#include "support/TestHome.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <ctime>
#include <memory>

namespace {

// One line of the event stream, ending in its own break so that calls can be joined into a body.
// The text goes into the JSON as it is: a line break must be passed as "\\n", which the JSON
// reader turns into a real one, and a bare quote would spoil the line.
QByteArray delta(const QByteArray &text)
{
    return R"(data: {"type":"stream_event","event":{"delta":{"text":")" + text + R"("}}})" + "\n";
}

// A failure told inside the stream: the HTTP status can be 200 and the try still counts as failed.
QByteArray failed(const QByteArray &text)
{
    return R"(data: {"type":"result","result":")" + text + R"(","is_error":true})" + "\n";
}

// The processor time the calling thread has used, in milliseconds.
qint64 threadCpuMs()
{
    timespec used {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    // Whole milliseconds: 2 s and 345678900 ns give 2 * 1000 + 345 = 2345. The fraction is
    // dropped, so a difference of two readings can be off by just under one.
    return qint64(used.tv_sec) * 1000 + used.tv_nsec / 1000000;
}

VLAIModel model(const QString &id)
{
    return VLAIModel { id, id.toUpper(), QString() };
}

// Ranked a, b, c, d, e.
const VLAIModel a = model("a-gemini-3.1-flash-lite");
const VLAIModel b = model("b-gemini-3-flash");
const VLAIModel c = model("c-gemini-flash-latest");
const VLAIModel d = model("d-gpt-4.1-mini");
const VLAIModel e = model("e-gpt-5-mini");

} // namespace

// QTest calls init and cleanup around each test function and each data row, so the server's log
// and its stream counts start from nothing every time.
class TestAIChat : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sendsTheTrimmedTextInTheAdvisorPrompt();
    void blankTextSendsNothing_data();
    void blankTextSendsNothing();
    void historyCarriesEarlierTurns();
    void failingModelsAreRetriedInRankOrder();
    void onlyModelFailing();
    void streamsIntoThePlaceholder();
    void aLongStreamLeavesTheMainThreadFree();
    void partialAnswerOfARetriedModelIsRemoved();
    void sendWhileBusyIsDropped();
    void suggestion();
    void nothingOnThePort();
    void chatReleasedWhileItsRequestRuns();

private:
    // The bodies posted to the chat address since the server started or its log was last cleared,
    // oldest first.
    QList<QJsonObject> sent() const;
    QStringList sentModels() const;
    // True once an exchange is over, whether it ended in an answer or in a failure.
    static bool settled(const VLAIChat &chat);
    // Chat replies stream what the test pushes, until it ends them.
    void streamChats();
    // Waits for the chat's request to reach the server, since send returns before that; call it
    // before pushing pieces.
    bool streamOpens();

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakeLabServer> m_server;
};

void TestAIChat::init()
{
    m_home = std::make_unique<TestHome>();
    m_server = std::make_unique<FakeLabServer>();
    QVERIFY(m_server->listen());
    VLDecisions::setPortForTesting(m_server->port());
    // Every test has a new server, so a token kept from the one before must not be sent to it.
    VLDecisions::setToken(std::nullopt);
    VLAIConn::shared().setModels({});
    VLAIConn::shared().setModel(std::nullopt);
}

void TestAIChat::cleanup()
{
    m_server.reset();
    // The port and token outlive the server object, so they are reset along with it.
    VLDecisions::setPortForTesting(0);
    VLDecisions::setToken(std::nullopt);
    m_home.reset();
}

QList<QJsonObject> TestAIChat::sent() const
{
    QList<QJsonObject> bodies;
    for (const auto &request : m_server->requests("/api/chat"))
        bodies.append(QJsonDocument::fromJson(request.body).object());
    return bodies;
}

QStringList TestAIChat::sentModels() const
{
    QStringList models;
    for (const QJsonObject &body : sent())
        models.append(body.value("model").toString());
    return models;
}

void TestAIChat::streamChats()
{
    FakeLabServer::Reply stream;
    stream.mode = FakeLabServer::Mode::stream;
    m_server->setReply("POST", "/api/chat", stream);
}

bool TestAIChat::streamOpens()
{
    return QTest::qWaitFor([this] { return m_server->openStreams("/api/chat") == 1; }, 20000);
}

bool TestAIChat::settled(const VLAIChat &chat)
{
    // The order matters: last() must not be called on an empty list. A chat that has sent nothing
    // is not busy either, and the check for messages keeps it from passing as settled.
    return !chat.busy() && !chat.msgs().isEmpty() && !chat.msgs().last().streaming;
}

void TestAIChat::sendsTheTrimmedTextInTheAdvisorPrompt()
{
    // The pieces join to "  Ответ.\n ", with blanks at both ends, while the settled message is
    // expected to be "Ответ.": the answer is trimmed as well as the question.
    m_server->setJson("POST", "/api/chat", 200, delta("  Ответ.\\n") + delta(" "));
    VLAIChat chat(QStringLiteral("факты"), QStringLiteral("правило"));
    QSignalSpy changed(&chat, &VLAIChat::changed);
    chat.send(QStringLiteral("  слово \n"), a);
    // No event loop has run since send, so the busy state and both messages must have been set
    // before it returned.
    QVERIFY(chat.busy());
    QCOMPARE(chat.msgs().size(), 2);
    QCOMPARE(chat.msgs().at(0).role, QStringLiteral("user"));
    QCOMPARE(chat.msgs().at(0).text, QStringLiteral("слово"));
    QCOMPARE(chat.msgs().at(1).role, QStringLiteral("assistant"));
    QVERIFY(chat.msgs().at(1).streaming);
    QVERIFY(chat.msgs().at(0).id != chat.msgs().at(1).id);
    QTRY_VERIFY(settled(chat));
    QCOMPARE(chat.msgs().at(1).text, QStringLiteral("Ответ."));
    QVERIFY(!chat.msgs().at(1).error);
    // A lower bound, as the number of signals between start and end is not fixed.
    QVERIFY(changed.size() >= 2);
    const QList<QJsonObject> bodies = sent();
    QCOMPARE(bodies.size(), 1);
    QCOMPARE(bodies.first().value("model").toString(), a.id);
    QCOMPARE(bodies.first().value("text").toString(),
        VLAI::advisorPrompt(QStringLiteral("факты"), QStringLiteral("правило"), QStringLiteral("слово")));
    // The message being sent is not part of its own history. An absent field would fail too, since
    // an undefined value differs from an empty array.
    QCOMPARE(bodies.first().value("ctx"), QJsonValue(QJsonArray()));
}

void TestAIChat::blankTextSendsNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("spaces and breaks") << " \n\t \r\n ";
}

void TestAIChat::blankTextSendsNothing()
{
    QFETCH(QString, text);
    VLAIChat chat(QStringLiteral("c"), QStringLiteral("r"));
    QSignalSpy changed(&chat, &VLAIChat::changed);
    chat.send(text, a);
    // Checked without waiting: a send that goes ahead is busy by the time it returns.
    QVERIFY(!chat.busy());
    QVERIFY(chat.msgs().isEmpty());
    QCOMPARE(changed.size(), 0);
}

void TestAIChat::historyCarriesEarlierTurns()
{
    // One model only: a failure is final.
    VLAIConn::shared().setModels({ a });
    VLAIChat chat(QStringLiteral("c"), QStringLiteral("r"));
    m_server->setJson("POST", "/api/chat", 200, delta("один"));
    chat.send(QStringLiteral("первый"), a);
    QTRY_VERIFY(settled(chat));
    // The reply is changed only after the chat has settled, so each of the three requests meets
    // the answer meant for it.
    m_server->setJson("POST", "/api/chat", 500, QByteArray());
    chat.send(QStringLiteral("второй"), a);
    QTRY_VERIFY(settled(chat));
    QCOMPARE(chat.msgs().last().text, QStringLiteral("⚠️ ошибка 500"));
    QVERIFY(chat.msgs().last().error);
    m_server->setJson("POST", "/api/chat", 200, delta("три"));
    chat.send(QStringLiteral("третий"), a);
    QTRY_VERIFY(settled(chat));

    const QList<QJsonObject> bodies = sent();
    QCOMPARE(bodies.size(), 3);
    const auto turn = [](const char *role, const QString &text) {
        return QJsonObject { { "role", role }, { "text", text } };
    };
    QCOMPARE(bodies.at(1).value("ctx").toArray(), QJsonArray({ turn("user", "первый"), turn("assistant", "один") }));
    // The failed answer is left out, its owner message stays.
    QCOMPARE(bodies.at(2).value("ctx").toArray(),
        QJsonArray({ turn("user", "первый"), turn("assistant", "один"), turn("user", "второй") }));
    // Three sends with two messages each. The failed answer stays on show although the third
    // request left it out of its history.
    QCOMPARE(chat.msgs().size(), 6);
}

void TestAIChat::failingModelsAreRetriedInRankOrder()
{
    // Stands for the owner's own choice, which the retries below must leave alone.
    VLAI::setSavedModel(QStringLiteral("saved-id"));
    VLAIConn::shared().setModels({ e, c, a, d, b });
    VLAIConn::shared().setModel(c);
    m_server->setJson("POST", "/api/chat", 200, delta("часть") + failed("нет квоты"));
    VLAIChat chat(QStringLiteral("c"), QStringLiteral("r"));
    chat.send(QStringLiteral("вопрос"), c);
    QTRY_VERIFY(settled(chat));
    // The model passed to send goes first; then come the untried ones by rank, not by their order
    // in the list. So c is followed by a, b and d, and the fourth failure is final: e is never
    // asked.
    QCOMPARE(sentModels(), QStringList({ c.id, a.id, b.id, d.id }));
    QCOMPARE(chat.msgs().size(), 2);
    QCOMPARE(chat.msgs().at(0).text, QStringLiteral("вопрос"));
    // Every try streamed "часть" before failing, and none of it is left: the two messages are the
    // question and the last failure.
    QCOMPARE(chat.msgs().at(1).text, QStringLiteral("⚠️ нет квоты"));
    QVERIFY(chat.msgs().at(1).error);
    // The current model has moved to the last one tried, while the saved id is unchanged.
    QCOMPARE(VLAIConn::shared().model(), std::optional<VLAIModel>(d));
    QCOMPARE(VLAI::savedModel(), std::optional<QString>("saved-id"));
    // Every try sent the same prompt and history.
    for (const QJsonObject &body : sent())
        QCOMPARE(body.value("text"), sent().first().value("text"));

    // The next message starts over with an empty list of tried models.
    m_server->clearLog();
    chat.send(QStringLiteral("ещё"), e);
    QTRY_VERIFY(settled(chat));
    // Four tries again, now from e. The current model d gets no preference and, ranked behind a, b
    // and c, is not reached.
    QCOMPARE(sentModels(), QStringList({ e.id, a.id, b.id, c.id }));
    QCOMPARE(chat.msgs().size(), 4);
}

void TestAIChat::onlyModelFailing()
{
    VLAIConn::shared().setModels({ b });
    m_server->setJson("POST", "/api/chat", 200, delta("частичный") + failed("сбой"));
    VLAIChat chat(QStringLiteral("c"), QStringLiteral("r"));
    chat.send(QStringLiteral("вопрос"), b);
    QTRY_VERIFY(settled(chat));
    // With no untried model left in the list, the first failure ends the exchange.
    QCOMPARE(sentModels(), QStringList { b.id });
    // The partial answer is replaced by the failure.
    QCOMPARE(chat.msgs().last().text, QStringLiteral("⚠️ сбой"));
    QVERIFY(chat.msgs().last().error);
}

void TestAIChat::streamsIntoThePlaceholder()
{
    streamChats();
    VLAIChat chat(QStringLiteral("c"), QStringLiteral("r"));
    QSignalSpy streamed(&chat, &VLAIChat::streamed);
    chat.send(QStringLiteral("вопрос"), a);
    QVERIFY(streamOpens());
    m_server->push("/api/chat", delta("Да,"));
    // Waiting here keeps the two pieces apart. Pushed together they could be added in one step,
    // and the count of two signals below would not hold.
    QTRY_COMPARE(chat.msgs().last().text, QStringLiteral("Да,"));
    m_server->push("/api/chat", delta(" можно\\nОТВЕТ: да"));
    QTRY_COMPARE(chat.msgs().last().text, QStringLiteral("Да, можно\nОТВЕТ: да"));
    QVERIFY(chat.msgs().last().streaming);
    // Each growth names the answer and carries only what was added.
    QCOMPARE(streamed.size(), 2);
    QCOMPARE(streamed.at(0).at(0).value<QUuid>(), chat.msgs().last().id);
    // The added parts are "Да," and " можно\nОТВЕТ: да"; joined in order they must give the whole
    // text, so nothing is repeated or lost.
    QCOMPARE(streamed.at(0).at(1).toString() + streamed.at(1).at(1).toString(), chat.msgs().last().text);
    QVERIFY(chat.busy());
    // The text already ends in an answer line, but a message still streaming gives no suggestion:
    // more text could follow that line.
    QCOMPARE(chat.suggestion(), std::nullopt);
    m_server->endStreams("/api/chat");
    QTRY_VERIFY(settled(chat));
    QCOMPARE(chat.suggestion(), std::optional<QString>("да"));
}

// Half a million pieces of one answer, as fast as a server can send them: the main thread takes
// at each turn what has come since the last and adds it to the answer, so none of its turns is
// long, and the answer ends whole.
void TestAIChat::aLongStreamLeavesTheMainThreadFree()
{
    // Under the sanitizers reading each line costs many times more: a fifth of the pieces.
    const int pieces = qEnvironmentVariableIsEmpty("VL_SANITIZE") ? 500000 : 100000;
    QByteArray body;
    QString whole;
    for (int i = 0; i < pieces; ++i) {
        // The letters run a to z and start again, so piece 26 is an "a" like piece 0. A lost or
        // swapped piece therefore changes the text, which a single repeated letter would hide.
        const char letter = char('a' + i % 26);
        body += delta(QByteArray(1, letter));
        whole += QLatin1Char(letter);
    }
    // Each line is 61 bytes, so 500000 pieces make about 30.5 MB, or 6.1 MB under the sanitizers.
    // Staying below the limit keeps it from playing a part in the result; mind this when raising
    // the number of pieces.
    QVERIFY(body.size() < VLLoopback::maxBody);
    // Served from threads of its own: the main thread does only the chat's work.
    BodyServer server;
    QVERIFY(server.listen());
    // init cleared the token, and the chat gets a new one from the page at the root, so this
    // server must offer that page besides the chat reply.
    server.setBody("/", BodyServer::page(QStringLiteral("c0ffee")));
    BodyServer::Body answer;
    answer.first = body;
    answer.length = body.size();
    server.setBody("/api/chat", answer);
    // Takes the place of the port that init set; cleanup resets it.
    VLDecisions::setPortForTesting(server.port());
    VLAIChat chat(QStringLiteral("c"), QStringLiteral("r"));

    // A timer that would tick every 5 ms notes the longest time between its ticks, as the clock
    // and as the main thread's own processor time: the second is the work that held the thread,
    // without the waits for a processor that a loaded machine adds.
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    qint64 longestWork = 0;
    qint64 lastWork = threadCpuMs();
    QTimer ticks;
    ticks.setInterval(5);
    // A turn that computes for 40 ms raises both figures by about that much; 40 ms spent waiting
    // for a processor raises only the first. The tick runs on the main thread, so the processor
    // time it reads is that thread's.
    connect(&ticks, &QTimer::timeout, this, [&] {
        const qint64 work = threadCpuMs();
        longest = std::max(longest, sinceTick.restart());
        longestWork = std::max(longestWork, work - lastWork);
        lastWork = work;
    });
    QEventLoop loop;
    // The signal also comes while the exchange is still running, so the loop is left only once the
    // chat has settled.
    connect(&chat, &VLAIChat::changed, &loop, [&] {
        if (settled(chat))
            loop.quit();
    });
    // A chat that never settles would keep the loop running for good; after 60 s the loop ends and
    // the check below fails instead.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    // Started just before the timer, because the first tick already calls restart(), which needs a
    // running clock.
    sinceTick.start();
    ticks.start();
    chat.send(QStringLiteral("вопрос"), a);
    loop.exec();
    ticks.stop();

    QVERIFY(settled(chat));
    QVERIFY(!chat.msgs().last().error);
    // A lost piece fails here with two numbers, before the long texts are compared.
    QCOMPARE(chat.msgs().last().text.size(), whole.size());
    QCOMPARE(chat.msgs().last().text, whole);
    const qint64 allowed = qEnvironmentVariableIsEmpty("VL_SANITIZE") ? 100 : 1000;
    qInfo("longest pause of the main thread: %lld ms; longest work between two ticks: %lld ms", longest, longestWork);
    // Only the thread's own work is held to the limit; the clock time is printed but not judged,
    // as it depends on the load of the machine.
    QVERIFY2(longestWork < allowed, qPrintable(QStringLiteral("%1 ms").arg(longestWork)));
}

void TestAIChat::partialAnswerOfARetriedModelIsRemoved()
{
    VLAIConn::shared().setModels({ a, b });
    streamChats();
    VLAIChat chat(QStringLiteral("c"), QStringLiteral("r"));
    chat.send(QStringLiteral("вопрос"), b);
    QVERIFY(streamOpens());
    m_server->push("/api/chat", delta("начало"));
    QTRY_COMPARE(chat.msgs().last().text, QStringLiteral("начало"));
    // A copy from before the failure, kept so that the ids can be compared after the retry.
    const QList<VLAIChat::Msg> first = chat.msgs();
    m_server->push("/api/chat", failed("сбой"));
    m_server->endStreams("/api/chat");
    // The retry on the other model opens the next stream.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requests("/api/chat").size(), 2, 20000);
    // The log counts finished requests too, so an open stream is also waited for; the next push is
    // then meant for the second request.
    QTRY_COMPARE(m_server->openStreams("/api/chat"), 1);
    QCOMPARE(chat.msgs().size(), 2);
    QVERIFY(chat.busy());
    QCOMPARE(chat.msgs().at(0).text, QStringLiteral("вопрос"));
    // A retry makes both messages anew, the question included. Whoever keeps an id from the first
    // try no longer finds it in the list.
    QVERIFY(chat.msgs().at(0).id != first.at(0).id);
    QVERIFY(chat.msgs().at(1).id != first.at(1).id);
    // The new placeholder starts empty: "начало" is gone before the second model has said
    // anything.
    QCOMPARE(chat.msgs().at(1).text, QString());
    m_server->push("/api/chat", delta("готово"));
    m_server->endStreams("/api/chat");
    QTRY_VERIFY(settled(chat));
    QCOMPARE(chat.msgs().at(1).text, QStringLiteral("готово"));
    QCOMPARE(sentModels(), QStringList({ b.id, a.id }));
}

void TestAIChat::sendWhileBusyIsDropped()
{
    streamChats();
    VLAIChat chat(QStringLiteral("c"), QStringLiteral("r"));
    chat.send(QStringLiteral("первый"), a);
    const QList<VLAIChat::Msg> before = chat.msgs();
    chat.send(QStringLiteral("второй"), a);
    // The second send changes nothing, not even the text of the open question, and it is not
    // queued: after the chat settles there is still one request.
    QCOMPARE(chat.msgs(), before);
    QVERIFY(streamOpens());
    m_server->endStreams("/api/chat");
    QTRY_VERIFY(settled(chat));
    QCOMPARE(m_server->requests("/api/chat").size(), 1);
}

void TestAIChat::suggestion()
{
    VLAIConn::shared().setModels({ a });
    VLAIChat chat(QStringLiteral("c"), QStringLiteral("r"));
    QCOMPARE(chat.suggestion(), std::nullopt);
    m_server->setJson("POST", "/api/chat", 200, delta("Совет\\n**ОТВЕТ:** «да»"));
    chat.send(QStringLiteral("1"), a);
    QTRY_VERIFY(settled(chat));
    // The bold marks around the word and the quotes around the answer are stripped, which leaves
    // the bare text.
    QCOMPARE(chat.suggestion(), std::optional<QString>("да"));
    // A failed newest answer is skipped.
    m_server->setJson("POST", "/api/chat", 500, QByteArray());
    chat.send(QStringLiteral("2"), a);
    QTRY_VERIFY(settled(chat));
    QVERIFY(chat.msgs().last().error);
    QCOMPARE(chat.suggestion(), std::optional<QString>("да"));
    // A good newest answer without an answer line hides older ones.
    m_server->setJson("POST", "/api/chat", 200, delta("Просто текст"));
    chat.send(QStringLiteral("3"), a);
    QTRY_VERIFY(settled(chat));
    QCOMPARE(chat.suggestion(), std::nullopt);
}

void TestAIChat::nothingOnThePort()
{
    // Nothing listens on this port, so the connection itself fails and there is no HTTP status to
    // report.
    VLDecisions::setPortForTesting(FakeLabServer::unusedPort());
    VLAIChat chat(QStringLiteral("c"), QStringLiteral("r"));
    chat.send(QStringLiteral("вопрос"), a);
    // The request runs elsewhere; send has returned at once.
    QVERIFY(chat.busy());
    QTRY_VERIFY_WITH_TIMEOUT(settled(chat), 20000);
    QCOMPARE(chat.msgs().last().text, QStringLiteral("⚠️ Nimbrel не запущен"));
    QVERIFY(chat.msgs().last().error);
}

void TestAIChat::chatReleasedWhileItsRequestRuns()
{
    streamChats();
    // Held by pointer so that the chat can be destroyed while its stream is open.
    auto chat = std::make_unique<VLAIChat>(QStringLiteral("c"), QStringLiteral("r"));
    chat->send(QStringLiteral("вопрос"), a);
    QVERIFY(streamOpens());
    chat.reset();
    // The answer still arrives; the next request shows it has been handled and dropped.
    m_server->push("/api/chat", delta("поздно") + failed("сбой"));
    m_server->endStreams("/api/chat");
    // Set after the old stream has ended, so that the next chat gets a plain reply at once.
    m_server->setJson("POST", "/api/chat", 200, delta("ок"));
    VLAIChat next(QStringLiteral("c"), QStringLiteral("r"));
    next.send(QStringLiteral("ещё"), a);
    QTRY_VERIFY_WITH_TIMEOUT(settled(next), 20000);
    QCOMPARE(next.msgs().last().text, QStringLiteral("ок"));
    // One request for each chat: the late failure made the destroyed one send nothing more.
    QCOMPARE(m_server->requests("/api/chat").size(), 2);
}

QTEST_GUILESS_MAIN(TestAIChat)
#include "tst_aichat.moc"
