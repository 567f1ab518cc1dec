/*
 * Checks the request layer beneath the chat: the callbacks of VLAI::chat, the body and headers it
 * sends, its handling of tokens and broken connections, and the text functions parse, split and
 * advisorPrompt. A test gives the fake server a reply, and start sends a request and records every
 * callback in a Chat that the test polls until it is done. The data tables hold the rules for
 * reading a reply, one case to a row. VLAI::ask is tested last, as it adds the choice of a model
 * to the same request.
 */
#include "Velmora/lab/AIChatRequest.h"

#include "support/FakeLabServer.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QThread>

#include <memory>

using Event = VLAI::Event;
using Kind = VLAI::Event::Kind;
// QTest stores table columns as QVariant, so the types used in addColumn and QFETCH have to be
// declared to the meta-type system.
Q_DECLARE_METATYPE(std::optional<Event>)
Q_DECLARE_METATYPE(VLAI::Split)

namespace {

QByteArray delta(const QByteArray &text)
{
    // The text is put into the JSON unescaped, so callers must pass it already fit for a JSON
    // string.
    return R"(data: {"type":"stream_event","event":{"delta":{"text":")" + text + R"("}}})" + "\n";
}

// The closing event of a reply. The flag is written out even when false, so rows that need it
// absent spell the line out themselves.
QByteArray result(const QByteArray &text, bool isError = false)
{
    return R"(data: {"type":"result","result":")" + text + R"(","is_error":)" + (isError ? "true" : "false") + "}\n";
}

// What one chat gave, in the order it arrived, and on which threads.
struct Chat {
    // Each entry is the whole answer so far, not the piece that was added.
    QStringList deltas;
    // A count and not a flag, so that a second completion would be noticed.
    int completions = 0;
    // Turns false, and stays so, if a delta comes after the completion.
    bool afterLastDelta = true;
    // Stays true while every callback has run on the application's thread.
    bool onMain = true;
    // Has meaning once done() is true; before that it is a default value.
    VLAI::ChatResult result;

    bool done() const { return completions > 0; }
};

// Returns at once with a record that fills in later. Both callbacks share its ownership, so it
// stays valid even if a failed check ends the test while the request is still running.
std::shared_ptr<Chat> start(const QString &model, const QString &text, const QList<VLAI::Turn> &history = {})
{
    auto chat = std::make_shared<Chat>();
    const auto main = [] { return QThread::currentThread() == QCoreApplication::instance()->thread(); };
    VLAI::chat(
        model, text, history,
        [chat, main](const QString &answer) {
            chat->onMain = chat->onMain && main();
            chat->afterLastDelta = chat->afterLastDelta && chat->completions == 0;
            chat->deltas.append(answer);
        },
        [chat, main](const VLAI::ChatResult &result) {
            chat->onMain = chat->onMain && main();
            ++chat->completions;
            chat->result = result;
        });
    return chat;
}

// The answer as the deltas showed it: each a longer text that begins with the one before (pieces
// that came together are shown together); empty when none was shown.
QString shownOf(const QStringList &deltas)
{
    for (qsizetype i = 1; i < deltas.size(); ++i) {
        // "При" followed by "Привет" passes and gives "Привет". A repeated or shorter text, or one
        // with another beginning, gives the marker instead, which no expected value matches, and
        // the failure then prints all the deltas.
        if (deltas[i].size() <= deltas[i - 1].size() || !deltas[i].startsWith(deltas[i - 1]))
            return QStringLiteral("<not growing: %1>").arg(deltas.join(u'|'));
    }
    return deltas.isEmpty() ? QString() : deltas.last();
}

} // namespace

class TestAIChatRequest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void reply_data();
    void reply();
    void request();
    void lineSplitOverTwoPieces();
    void bodyCutMidStream();
    void refusedTokenIsDroppedAndNotRepeated();
    void nothingOnThePort();
    void parse_data();
    void parse();
    void advisorPrompt();
    void split_data();
    void split();
    void ask_data();
    void ask();

private:
    // New for each test and each row, so counts of requests and page fetches start at zero.
    std::unique_ptr<FakeLabServer> m_server;
};

void TestAIChatRequest::init()
{
    m_server = std::make_unique<FakeLabServer>();
    QVERIFY(m_server->listen());
    VLDecisions::setPortForTesting(m_server->port());
    // With no token cached, the first request of a test has to fetch the page before it can post.
    VLDecisions::setToken(std::nullopt);
}

void TestAIChatRequest::cleanup()
{
    m_server.reset();
    VLDecisions::setPortForTesting(0);
    VLDecisions::setToken(std::nullopt);
}

void TestAIChatRequest::reply_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("shown"); // the answer as the deltas showed it at last
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text"); // the answer, or the error's message

    QTest::newRow("deltas only") << 200 << delta("При") + delta("вет") << QStringLiteral("Привет") << true << "Привет";
    QTest::newRow("no lines") << 200 << QByteArray() << QString() << true << "";
    // The deltas are only what is shown on the way: "ab" was seen, yet the answer is the text of
    // the result event.
    QTest::newRow("result wins") << 200 << delta("a") + delta("b") + result("final") << QStringLiteral("ab") << true
                                 << "final";
    QTest::newRow("later result replaces") << 200 << result("one") + result("two") << QString() << true << "two";
    // A result without text still counts as a result, so the answer is empty and the streamed "a"
    // is not used in its place.
    QTest::newRow("empty result wins") << 200
                                       << delta("a")
            + R"(data: {"type":"result"})"
              "\n" << QStringLiteral("a")
                                       << true << "";
    // An error wins whichever side of a good result it stands on, and its text becomes the
    // message.
    QTest::newRow("error before result") << 200 << result("bad", true) + result("good") << QString() << false << "bad";
    QTest::newRow("error after result") << 200 << result("good") + result("bad", true) << QString() << false << "bad";
    QTest::newRow("is_error") << 200 << delta("a") + result("квота", true) << QStringLiteral("a") << false << "квота";
    QTest::newRow("500 no events") << 500 << QByteArray("oops\n") << QString() << false << "ошибка 500";
    // The status decides only when no result event came. With one, even a 500 is a success; with
    // deltas alone, as in the next row, it is a failure.
    QTest::newRow("500 with result") << 500 << result("ответ") << QString() << true << "ответ";
    QTest::newRow("500 with deltas only") << 500 << delta("a") << QStringLiteral("a") << false << "ошибка 500";
    // The field must read "data: " with its space. This result line is passed over, so the answer
    // comes from the delta.
    QTest::newRow("no space after data") << 200
                                         << QByteArray(R"(data:{"type":"result","result":"x"})"
                                                       "\n")
            + delta("y") << QStringLiteral("y")
                                         << true << "y";
    QTest::newRow("other fields and junk")
        << 200 << QByteArray("event: result\n: ping\n\ndata: [1]\ndata: {\n") + delta("z") << QStringLiteral("z")
        << true << "z";
    QTest::newRow("carriage returns") << 200 << delta("a").replace('\n', "\r\n") + result("r").replace('\n', "\r\n")
                                      << QStringLiteral("a") << true << "r";
    // chopped(1) takes off the final break, so the last line is complete only because the body
    // ends; it must be read all the same.
    QTest::newRow("last line without break")
        << 200 << delta("a") + result("end").chopped(1) << QStringLiteral("a") << true << "end";
}

void TestAIChatRequest::reply()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, shown);
    QFETCH(bool, ok);
    QFETCH(QString, text);
    m_server->setJson("POST", "/api/chat", status, body);
    const auto chat = start(QStringLiteral("m"), QStringLiteral("hi"));
    QTRY_VERIFY_WITH_TIMEOUT(chat->done(), 20000);
    QCOMPARE(chat->completions, 1);
    QVERIFY(chat->onMain);
    QVERIFY(chat->afterLastDelta);
    QCOMPARE(shownOf(chat->deltas), shown);
    QCOMPARE(chat->result.ok, ok);
    if (ok) {
        QCOMPARE(chat->result.text, text);
    } else {
        // The text column holds the bare message here, and err wraps it the way the request does.
        QCOMPARE(chat->result.error, VLDecisions::err(text));
    }
}

void TestAIChatRequest::request()
{
    m_server->setJson("POST", "/api/chat", 200, delta("ok"));
    const auto chat = start(
        QStringLiteral("gpt-5-mini"), QStringLiteral("вопрос"), { { "user", "раньше" }, { "assistant", "ответ" } });
    QTRY_VERIFY_WITH_TIMEOUT(chat->done(), 20000);
    const auto sent = m_server->requests("/api/chat");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().method, QByteArray("POST"));
    // The token was never set by the test: it came from the server's page during this request.
    QCOMPARE(sent.first().headers.value("x-token"), m_server->token().toUtf8());
    QCOMPARE(sent.first().headers.value("content-type"), QByteArray("application/json"));
    const QJsonObject expected { { "model", "gpt-5-mini" }, { "text", "вопрос" },
        { "ctx",
            QJsonArray { QJsonObject { { "role", "user" }, { "text", "раньше" } },
                QJsonObject { { "role", "assistant" }, { "text", "ответ" } } } } };
    // Whole objects are compared, so an extra field in the body fails as well as a missing one.
    QCOMPARE(QJsonDocument::fromJson(sent.first().body).object(), expected);

    // No history still sends the list, empty.
    m_server->clearLog();
    const auto second = start(QStringLiteral("m"), QStringLiteral("x"));
    QTRY_VERIFY_WITH_TIMEOUT(second->done(), 20000);
    QCOMPARE(QJsonDocument::fromJson(m_server->requests("/api/chat").first().body).object().value("ctx"),
        QJsonValue(QJsonArray()));
    // The cached token served the second request.
    QCOMPARE(m_server->pageFetches(), 1);
}

void TestAIChatRequest::lineSplitOverTwoPieces()
{
    FakeLabServer::Reply stream;
    stream.mode = FakeLabServer::Mode::stream;
    m_server->setReply("POST", "/api/chat", stream);
    const auto chat = start(QStringLiteral("m"), QStringLiteral("hi"));
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openStreams("/api/chat"), 1, 20000);
    const QByteArray second = delta("мир");
    // The first 20 bytes of the second line end inside its JSON, at "strea", well before the text.
    // The whole line ahead of them must be shown without waiting for the rest.
    m_server->push("/api/chat", delta("привет ") + second.left(20));
    QTRY_COMPARE(chat->deltas, QStringList { "привет " });
    m_server->push("/api/chat", second.mid(20));
    // The kept beginning and the new bytes make one line again, and the delta holds the whole
    // answer rather than "мир" alone.
    QTRY_COMPARE(chat->deltas, QStringList({ "привет ", "привет мир" }));
    QVERIFY(!chat->done());
    m_server->endStreams("/api/chat");
    QTRY_VERIFY(chat->done());
    QVERIFY(chat->result.ok);
    QCOMPARE(chat->result.text, QStringLiteral("привет мир"));
}

void TestAIChatRequest::bodyCutMidStream()
{
    FakeLabServer::Reply cut;
    cut.mode = FakeLabServer::Mode::cut;
    // The first half holds the two deltas whole.
    const QByteArray shown = delta("a") + delta("b");
    cut.body = shown + result("never") + QByteArray(shown.size(), ' ');
    m_server->setReply("POST", "/api/chat", cut);
    const auto chat = start(QStringLiteral("m"), QStringLiteral("hi"));
    QTRY_VERIFY_WITH_TIMEOUT(chat->done(), 20000);
    QCOMPARE(shownOf(chat->deltas), QStringLiteral("ab"));
    QVERIFY(chat->afterLastDelta);
    // A broken body is a failure even after text was shown, with the same message as when nothing
    // listens at all.
    QCOMPARE(chat->result.error, VLDecisions::err(QStringLiteral("Nimbrel не запущен")));
}

void TestAIChatRequest::refusedTokenIsDroppedAndNotRepeated()
{
    // A token the server does not know. As it is already cached, the request goes straight out
    // without fetching the page.
    VLDecisions::setToken(QStringLiteral("0ld"));
    const auto chat = start(QStringLiteral("m"), QStringLiteral("hi"));
    QTRY_VERIFY_WITH_TIMEOUT(chat->done(), 20000);
    QCOMPARE(chat->result.error, VLDecisions::err(QStringLiteral("ошибка 401")));
    // One request and no page fetch: the refusal is reported to the caller rather than answered
    // with a new token. The cache is emptied, so that a later request can fetch one.
    QCOMPARE(m_server->requests("/api/chat").size(), 1);
    QCOMPARE(m_server->pageFetches(), 0);
    QCOMPARE(VLDecisions::token(), std::nullopt);
}

void TestAIChatRequest::nothingOnThePort()
{
    VLDecisions::setPortForTesting(FakeLabServer::unusedPort());
    const auto chat = start(QStringLiteral("m"), QStringLiteral("hi"));
    // The page is asked for elsewhere; the main thread goes on.
    QVERIFY(!chat->done());
    QTRY_VERIFY_WITH_TIMEOUT(chat->done(), 20000);
    QVERIFY(chat->onMain);
    QCOMPARE(chat->result.error, VLDecisions::err(QStringLiteral("Nimbrel не запущен")));

    // A token cached from an earlier run, and nothing listening any more.
    VLDecisions::setToken(QStringLiteral("abc"));
    const auto cached = start(QStringLiteral("m"), QStringLiteral("hi"));
    QVERIFY(!cached->done());
    QTRY_VERIFY_WITH_TIMEOUT(cached->done(), 20000);
    QCOMPARE(cached->result.error, VLDecisions::err(QStringLiteral("Nimbrel не запущен")));
    // Unlike a 401, a failed connection says nothing about the token, so it is kept.
    QCOMPARE(VLDecisions::token(), std::optional<QString>("abc"));
}

void TestAIChatRequest::parse_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<std::optional<Event>>("event");
    const std::optional<Event> none;
    QTest::newRow("delta") << R"(data: {"type":"stream_event","event":{"delta":{"text":"x"}}})"
                           << std::optional<Event>(Event { Kind::delta, "x" });
    // Events without usable text give no event at all, which is different from an event with empty
    // text.
    QTest::newRow("delta without text") << R"(data: {"type":"stream_event","event":{"delta":{"type":"x"}}})" << none;
    QTest::newRow("delta text not text") << R"(data: {"type":"stream_event","event":{"delta":{"text":1}}})" << none;
    QTest::newRow("no event") << R"(data: {"type":"stream_event"})" << none;
    QTest::newRow("result") << R"(data: {"type":"result","result":"r"})"
                            << std::optional<Event>(Event { Kind::result, "r" });
    // A result differs from a delta here: text of the wrong type becomes empty text and the event
    // stays. "yes" is not the JSON value true, so it does not make an error.
    QTest::newRow("result not text") << R"(data: {"type":"result","result":5,"is_error":"yes"})"
                                     << std::optional<Event>(Event { Kind::result, "" });
    QTest::newRow("error") << R"(data: {"type":"result","result":"e","is_error":true})"
                           << std::optional<Event>(Event { Kind::error, "e" });
    // The same strict prefix as in the reply table, seen on a single line.
    QTest::newRow("no space") << R"(data:{"type":"result","result":"r"})" << none;
    QTest::newRow("other field") << R"(event: {"type":"result","result":"r"})" << none;
    QTest::newRow("other type") << R"(data: {"type":"ping"})" << none;
    QTest::newRow("type not text") << R"(data: {"type":1})" << none;
    QTest::newRow("not an object") << R"(data: ["result"])" << none;
    QTest::newRow("empty") << "" << none;
}

void TestAIChatRequest::parse()
{
    QFETCH(QString, line);
    QFETCH(std::optional<Event>, event);
    QCOMPARE(VLAI::parse(line), event);
}

void TestAIChatRequest::advisorPrompt()
{
    const QString empty = VLAI::advisorPrompt(QString(), QString(), QString());
    // With all three parts empty, everything after the fixed opening is known, so cutting off that
    // tail leaves the opening. Of the three breaks in the middle, one ends the context heading and
    // two come before the message heading.
    const QString opening = empty.chopped(QStringLiteral("\n\nКОНТЕКСТ:\n\n\nСООБЩЕНИЕ ВЛАДЕЛЬЦА: ").size());
    // Counted in UTF-8 bytes, where a Cyrillic letter takes two. Any change to the wording that
    // alters its length has to be matched here.
    QCOMPARE(opening.toUtf8().size(), 813);
    QVERIFY(opening.startsWith(QStringLiteral("Ты — личный помощник владельца.")));
    QVERIFY(opening.endsWith(QStringLiteral("не одобряй вслепую. ")));
    // The rule follows the opening directly; the blank between them is the one the opening ends
    // with.
    QCOMPARE(VLAI::advisorPrompt("C", "R", "M"), opening + "R\n\nКОНТЕКСТ:\nC\n\nСООБЩЕНИЕ ВЛАДЕЛЬЦА: M");
    // The word "ОТВЕТ:" in this rule is what split looks for in the reply, so the two must change
    // together.
    QCOMPARE(VLAI::answerRule,
        QStringLiteral("Если уместно, последней строкой напиши «ОТВЕТ: <что ответить>» — коротко, этим текстом "
                       "ответят задаче."));
}

void TestAIChatRequest::split_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<VLAI::Split>("split");
    const QString plain = QStringLiteral("Совет.\nОТВЕТ: да\nещё строка");
    // The blank last line is skipped, and the line above it counts as the last. Its quote mark,
    // stars and angle quotes fall away, and lower case is accepted.
    QTest::newRow("markers and quotes") << "  Совет один.\nСовет два.\n> **ответ:** «Да, делай»\n \t\n"
                                        << VLAI::Split { "Совет один.\nСовет два.", QStringLiteral("Да, делай") };
    // A line with nothing after the colon is still removed, together with the blank line before
    // it, but gives no answer.
    QTest::newRow("empty answer") << "Совет.\n\nОТВЕТ:\n" << VLAI::Split { "Совет.", std::nullopt };
    QTest::newRow("not the last line") << plain << VLAI::Split { plain, std::nullopt };
    // When no answer line is found, the reply comes back exactly as it was, outer blanks included.
    QTest::newRow("only blank lines") << " \n\t\n" << VLAI::Split { " \n\t\n", std::nullopt };
    // A space before the colon, backticks and straight quotes are accepted too.
    QTest::newRow("capitals mixed, spaces") << "x\n`Ответ : \"нет\"` " << VLAI::Split { "x", QStringLiteral("нет") };
    // The word has to open the line, apart from marks; after other words it is plain text.
    QTest::newRow("word elsewhere") << "x\nмой ОТВЕТ: нет" << VLAI::Split { "x\nмой ОТВЕТ: нет", std::nullopt };
    QTest::newRow("only the answer") << "ОТВЕТ: _ок_" << VLAI::Split { "", QStringLiteral("ок") };
    QTest::newRow("no answer line") << "Просто текст\n" << VLAI::Split { "Просто текст\n", std::nullopt };
}

void TestAIChatRequest::split()
{
    QFETCH(QString, reply);
    QFETCH(VLAI::Split, split);
    QCOMPARE(VLAI::split(reply), split);
}

void TestAIChatRequest::ask_data()
{
    QTest::addColumn<QByteArray>("models");
    QTest::addColumn<int>("chatStatus");
    QTest::addColumn<QString>("answer"); // empty: none
    QTest::addColumn<QString>("model");
    // The better model stands second in the list, so taking the first one would fail.
    QTest::newRow("best model") << QByteArray(R"({"models":[{"id":"llama"},{"id":"gpt-5-mini"}]})") << 200 << "ок"
                                << "gpt-5-mini";
    // With no model to ask, no chat request may be sent; the empty model name stands for that.
    QTest::newRow("no models") << QByteArray(R"({"models":[]})") << 200 << ""
                               << "";
    QTest::newRow("chat fails") << QByteArray(R"({"models":[{"id":"llama"}]})") << 500 << ""
                                << "llama";
}

void TestAIChatRequest::ask()
{
    QFETCH(QByteArray, models);
    QFETCH(int, chatStatus);
    QFETCH(QString, answer);
    QFETCH(QString, model);
    TestHome home;
    m_server->setJson("GET", "/api/models", 200, models);
    m_server->setJson("POST", "/api/chat", chatStatus, delta("ок"));
    // Two levels: the outer one tells whether the callback has run, the inner one whether it
    // brought an answer. One level could not tell "not yet" from "no answer".
    std::optional<std::optional<QString>> got;
    VLAI::ask(QStringLiteral("вопрос"), [&](const std::optional<QString> &text) { got = text; });
    QTRY_VERIFY_WITH_TIMEOUT(got, 20000);
    // The table writes a missing answer as an empty string, so both compare alike here.
    QCOMPARE(got->value_or(QString()), answer);
    const auto sent = m_server->requests("/api/chat");
    QCOMPARE(sent.size(), model.isEmpty() ? 0 : 1);
    if (!model.isEmpty()) {
        QCOMPARE(QJsonDocument::fromJson(sent.first().body).object(),
            QJsonObject({ { "model", model }, { "text", "вопрос" }, { "ctx", QJsonArray() } }));
    }
}

QTEST_GUILESS_MAIN(TestAIChatRequest)
#include "tst_aichatrequest.moc"
