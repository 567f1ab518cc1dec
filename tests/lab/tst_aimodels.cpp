/*
 * Exercises AI model scoring, choice and storage, the connection object that loads the model list,
 * and the sending or withholding of a service key. Ranking, parsing and picking are pure calls fed
 * from data tables. Calls that reach the network talk to a fake server on a port set before each
 * case, and the tests then spin the event loop until a callback or a recorded request arrives.
 * Saved choices go through two preference stores, which the cases also read directly. The last
 * cases cover the socket tables that tell which user owns a listening port, the fact on which
 * sending a key depends.
 */
#include "Velmora/lab/AIConn.h"
#include "Velmora/lab/AIModels.h"
#include "platform/ListenerOwner.h"
#include "platform/UserDefaults.h"

#include "support/FakeLabServer.h"
#include "support/FakeListenerOwner.h"
#include "support/TestHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <memory>

#include <unistd.h>

using Listener = ListenerOwner::Listener;
// QTest keeps column values as meta-types, so the listener and optional types used in the tables
// below are registered here. The macro has to stand at global scope, outside the anonymous
// namespace.
Q_DECLARE_METATYPE(Listener)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Text that does not parse gives a null document, which is not an array and so comes back as an
// empty object. The parsers therefore see a value of the wrong shape, never a parse error.
QJsonValue json(const QByteArray &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// Keeps the order of the list, so comparing its result checks the ranking as well as the contents.
QStringList ids(const QList<VLAIModel> &models)
{
    QStringList ids;
    for (const VLAIModel &model : models)
        ids.append(model.id);
    return ids;
}

// Has to be the suite that VLAI itself reads and writes: savedModel() fills it by this name, and
// savedModelWritesBothStores() looks in it for what VLAI stored.
const QString sharedSuite = QStringLiteral("app.orlin.velmora.shared");

} // namespace

// QTest calls init() and cleanup() around each data row, not just around each slot, so every row
// starts with a new home and a new server whose request log is empty.
class TestAIModels : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void score_data();
    void score();
    void rankKeepsTheServerOrderOnEqualScores();
    void pick();
    void parseModels_data();
    void parseModels();
    void parseServices_data();
    void parseServices();
    void savedModel_data();
    void savedModel();
    void savedModelWritesBothStores();
    void refresh_data();
    void refresh();
    void refreshWithNothingOnThePort();
    void chooseRemembersTheModel();
    void connectSendsTheKeyToThisUsersServer();
    void connectRefusesOtherListeners_data();
    void connectRefusesOtherListeners();
    void openKeyPage();
    void listenerTables_data();
    void listenerTables();
    void listenerOfThisProcess();

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<FakeLabServer> m_server;
};

// The port is known only once the server listens, so listen() comes before the port is handed to
// the client. The token is cleared because one left from an earlier case would belong to a server
// that is gone.
void TestAIModels::init()
{
    m_home = std::make_unique<TestHome>();
    m_server = std::make_unique<FakeLabServer>();
    QVERIFY(m_server->listen());
    VLDecisions::setPortForTesting(m_server->port());
    VLDecisions::setToken(std::nullopt);
}

// The port and token are process-wide, so they are reset here rather than left pointing at the
// server just destroyed. The home goes last, in reverse order of init().
void TestAIModels::cleanup()
{
    m_server.reset();
    VLDecisions::setPortForTesting(0);
    VLDecisions::setToken(std::nullopt);
    m_home.reset();
}

// Lower is better. The expected numbers are a base from the words in the id plus penalties: an id
// with no listed word has 9, and the same id with a date at its end has 9 + 50 = 59.
void TestAIModels::score_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("score");
    QTest::newRow("best") << "gemini-3.1-flash-lite" << 0;
    QTest::newRow("gpt-5-mini") << "gpt-5-mini" << 4;
    // The id contains the letters mini only as part of a longer word, and must not get the 4 of
    // gpt-5-mini.
    QTest::newRow("mini inside gemini") << "gemini-pro" << 7;
    QTest::newRow("no listed word") << "llama-70b" << 9;
    QTest::newRow("preview") << "gemini-3-flash-preview" << 51;
    QTest::newRow("dated") << "claude-opus-2025-01-31" << 59;
    // The date counts only at the very end: with a suffix after it the id stays at the plain 9,
    // where the row above gets 59.
    QTest::newRow("date not at the end") << "opus-2025-01-31-x" << 9;
    // A demoted id keeps its base, here 1000 + 5, so demoted models still have an order among
    // themselves but come after every id in this table that is not demoted.
    QTest::newRow("demoted preferred") << "gpt-4o-mini-tts" << 1005;
    QTest::newRow("old gemini") << "gemini-2.0-flash" << 1006;
    // Matching ignores case; read case-sensitively, this id would have no listed word and score 9.
    QTest::newRow("capitals") << "Claude-HAIKU" << 8;
}

void TestAIModels::score()
{
    QFETCH(QString, id);
    QFETCH(int, score);
    QCOMPARE(VLAI::score(id), score);
}

// The sort must be stable. llama-b, llama-a and qwen all score 9 and keep the order in which they
// were given, b before a, while gpt-5-mini with 4 moves to the front and the tts model drops to
// the end.
void TestAIModels::rankKeepsTheServerOrderOnEqualScores()
{
    const QList<VLAIModel> models { { "llama-b", "B", "" }, { "gpt-5-mini", "M", "" }, { "llama-a", "A", "" },
        { "whisper-tts", "T", "" }, { "qwen", "Q", "" } };
    QCOMPARE(ids(VLAI::rank(models)), QStringList({ "gpt-5-mini", "llama-b", "llama-a", "qwen", "whisper-tts" }));
}

// A saved id wins even over a better score: llama is taken although gpt-5-mini ranks first. An id
// no longer in the list, or no id, falls back to the best ranked model, and an empty list gives no
// model whatever was saved.
void TestAIModels::pick()
{
    const QList<VLAIModel> models { { "llama", "L", "" }, { "gpt-5-mini", "M", "" } };
    QCOMPARE(VLAI::pick(models, QStringLiteral("llama"))->id, QStringLiteral("llama"));
    QCOMPARE(VLAI::pick(models, QStringLiteral("gone"))->id, QStringLiteral("gpt-5-mini"));
    QCOMPARE(VLAI::pick(models, std::nullopt)->id, QStringLiteral("gpt-5-mini"));
    QVERIFY(!VLAI::pick({}, QStringLiteral("llama")));
}

// An entry without a text id is dropped while its neighbours stay. A missing or non-text label
// becomes the id, and a missing or non-text provider becomes empty. A reply of the wrong shape
// gives an empty list, not an error.
void TestAIModels::parseModels_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("models"); // id|label|provider
    QTest::newRow("full") << QByteArray(R"({"models":[{"id":"a","label":"A","provider":"p"},{"id":"b","label":"B"}]})")
                          << QStringList { "a|A|p", "b|B|" };
    QTest::newRow("no id skipped") << QByteArray(R"({"models":[{"label":"X"},{"id":7},{"id":"c"}]})")
                                   << QStringList { "c|c|" };
    QTest::newRow("label not text") << QByteArray(R"({"models":[{"id":"d","label":5,"provider":true}]})")
                                    << QStringList { "d|d|" };
    QTest::newRow("no models list") << QByteArray(R"({"list":[]})") << QStringList {};
    QTest::newRow("array at top") << QByteArray(R"([{"id":"a"}])") << QStringList {};
    QTest::newRow("models not a list") << QByteArray(R"({"models":{"id":"a"}})") << QStringList {};
}

void TestAIModels::parseModels()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, models);
    // Each model is flattened to one string, so a failed comparison shows all three fields at
    // once.
    QStringList got;
    for (const VLAIModel &model : VLAI::parseModels(json(reply)))
        got.append(model.id + "|" + model.label + "|" + model.provider);
    QCOMPARE(got, models);
}

// A service takes its variable from the first entry of vars, and later entries are ignored.
// Without a usable first entry the service is dropped, even if the second has a name. The name
// defaults to the id, the hint to empty and the flag to off.
void TestAIModels::parseServices_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("services"); // id|name|varName|hint|on
    QTest::newRow("full") << QByteArray(
        R"({"list":[{"id":"openai","name":"OpenAI","vars":[{"name":"OPENAI_API_KEY","hint":"sk-"},{"name":"X"}],"on":true}]})")
                          << QStringList { "openai|OpenAI|OPENAI_API_KEY|sk-|1" };
    QTest::newRow("defaults") << QByteArray(R"({"list":[{"id":"groq","vars":[{"name":"GROQ_KEY"}]}]})")
                              << QStringList { "groq|groq|GROQ_KEY||0" };
    // The entry is well formed, so it is the id alone that keeps it out of the result.
    QTest::newRow("not a chat service") << QByteArray(R"({"list":[{"id":"anthropic","vars":[{"name":"K"}]}]})")
                                        << QStringList {};
    QTest::newRow("empty vars") << QByteArray(
        R"({"list":[{"id":"xai","vars":[]},{"id":"mistral","vars":[{"name":"M"}]}]})")
                                << QStringList { "mistral|mistral|M||0" };
    QTest::newRow("first var without name")
        << QByteArray(R"({"list":[{"id":"xai","vars":[{"hint":"h"},{"name":"K"}]}]})") << QStringList {};
    // Text is not converted to a flag: "yes" counts as off.
    QTest::newRow("on not a flag") << QByteArray(R"({"list":[{"id":"deepseek","vars":[{"name":"D"}],"on":"yes"}]})")
                                   << QStringList { "deepseek|deepseek|D||0" };
    QTest::newRow("no list") << QByteArray(R"({"models":[]})") << QStringList {};
}

void TestAIModels::parseServices()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, services);
    QStringList got;
    for (const VLAIService &service : VLAI::parseServices(json(reply)))
        got.append(
            QStringList { service.id, service.name, service.varName, service.hint, service.on ? "1" : "0" }.join('|'));
    QCOMPARE(got, services);
}

// The lookup order is the shared suite, then the standard store, then the older key in the
// standard store. A value that is not text counts as absent, so the search goes on to the next
// place instead of stopping or turning 5 into "5".
void TestAIModels::savedModel_data()
{
    QTest::addColumn<QVariant>("suite");
    QTest::addColumn<QVariant>("standard");
    QTest::addColumn<QVariant>("older");
    QTest::addColumn<std::optional<QString>>("saved");
    const QVariant none;
    QTest::newRow("suite first") << QVariant("s") << QVariant("d") << QVariant("o") << std::optional<QString>("s");
    QTest::newRow("standard next") << none << QVariant("d") << QVariant("o") << std::optional<QString>("d");
    QTest::newRow("older only when neither") << none << none << QVariant("o") << std::optional<QString>("o");
    QTest::newRow("nothing") << none << none << none << std::optional<QString>();
    QTest::newRow("number in suite is none")
        << QVariant(qint64(5)) << QVariant("d") << none << std::optional<QString>("d");
    QTest::newRow("numbers everywhere") << QVariant(qint64(5)) << QVariant(true) << QVariant(1.5)
                                        << std::optional<QString>();
}

void TestAIModels::savedModel()
{
    QFETCH(QVariant, suite);
    QFETCH(QVariant, standard);
    QFETCH(QVariant, older);
    QFETCH(std::optional<QString>, saved);
    UserDefaults::suite(sharedSuite).set("vl.ai.model", suite);
    UserDefaults::standard().set("vl.ai.model", standard);
    UserDefaults::standard().set("specs.ai.model", older);
    QCOMPARE(VLAI::savedModel(), saved);
}

// The older key is set first to show that it survives both writes. Clearing the choice removes the
// current key from both stores, after which the older value shows through again, so a cleared
// choice is not always an empty one.
void TestAIModels::savedModelWritesBothStores()
{
    UserDefaults::standard().set("specs.ai.model", "o");
    VLAI::setSavedModel(QStringLiteral("m"));
    QCOMPARE(UserDefaults::suite(sharedSuite).string("vl.ai.model"), std::optional<QString>("m"));
    QCOMPARE(UserDefaults::standard().string("vl.ai.model"), std::optional<QString>("m"));
    VLAI::setSavedModel(std::nullopt);
    QVERIFY(!UserDefaults::suite(sharedSuite).contains("vl.ai.model"));
    QVERIFY(!UserDefaults::standard().contains("vl.ai.model"));
    // The older key is only read.
    QCOMPARE(UserDefaults::standard().string("specs.ai.model"), std::optional<QString>("o"));
    QCOMPARE(VLAI::savedModel(), std::optional<QString>("o"));
}

// An empty saved column means that nothing was saved. A good reply with no models is told apart
// from a failed call: the first ends in none, the second in offline.
void TestAIModels::refresh_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<VLAIConn::State>("state");
    QTest::addColumn<QString>("model");
    QTest::newRow("empty list") << 200 << QByteArray(R"({"models":[]})") << "" << VLAIConn::State::none << "";
    QTest::newRow("best") << 200 << QByteArray(R"({"models":[{"id":"llama"},{"id":"gpt-5-mini"}]})") << ""
                          << VLAIConn::State::ready << "gpt-5-mini";
    QTest::newRow("saved") << 200 << QByteArray(R"({"models":[{"id":"llama"},{"id":"gpt-5-mini"}]})") << "llama"
                           << VLAIConn::State::ready << "llama";
    QTest::newRow("saved gone") << 200 << QByteArray(R"({"models":[{"id":"llama"},{"id":"gpt-5-mini"}]})") << "old"
                                << VLAIConn::State::ready << "gpt-5-mini";
    // The body lists a model on purpose: with status 500 it must be ignored.
    QTest::newRow("error status") << 500 << QByteArray(R"({"models":[{"id":"llama"}]})") << ""
                                  << VLAIConn::State::offline << "";
}

void TestAIModels::refresh()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QString, saved);
    QFETCH(VLAIConn::State, state);
    QFETCH(QString, model);
    // Skipped for an empty column, so that those rows run with no stored choice rather than with
    // an empty string stored as one.
    if (!saved.isEmpty())
        VLAI::setSavedModel(saved);
    m_server->setJson("GET", "/api/models", status, reply);
    VLAIConn conn;
    // Seeds a list that no reply contains. The later comparison of models() then proves that
    // refresh replaces the old list, also when the call fails and the list has to become empty.
    conn.setModels({ { "stale", "stale", "" } });
    bool done = false;
    conn.refresh([&] { done = true; });
    // Runs the event loop until the callback fires; the state, model and label are read only after
    // that.
    QTRY_VERIFY(done);
    QCOMPARE(conn.state(), state);
    QCOMPARE(conn.model() ? conn.model()->id : QString(), model);
    // The replies carry no labels, so the label falls back to the id and equals the model column.
    // With no model it is empty.
    QCOMPARE(conn.label(), model);
    // For a failed status the expected list comes from parsing a null value, which gives no
    // models.
    QCOMPARE(ids(conn.models()), QStringList(ids(VLAI::parseModels(status == 200 ? json(reply) : QJsonValue()))));
    // Picking never writes the choice.
    QCOMPARE(VLAI::savedModel().value_or(QString()), saved);
}

void TestAIModels::refreshWithNothingOnThePort()
{
    // A port without a listener makes the connection itself fail, unlike the error status row of
    // refresh(), where a server does answer. Both must end in offline.
    VLDecisions::setPortForTesting(FakeLabServer::unusedPort());
    VLAIConn conn;
    QSignalSpy changed(&conn, &VLAIConn::changed);
    bool done = false;
    conn.refresh([&] { done = true; });
    // The call runs elsewhere: the state is still the first one when refresh returns.
    QCOMPARE(conn.state(), VLAIConn::State::checking);
    QTRY_VERIFY(done);
    QCOMPARE(conn.state(), VLAIConn::State::offline);
    QVERIFY(conn.models().isEmpty());
    QVERIFY(!conn.model());
    // One refresh gives one signal, with the list, model and state already settled, so a listener
    // does not see steps in between.
    QCOMPARE(changed.size(), 1);
}

// Choosing takes effect at once and without a server: the label changes, both stores are read back
// and one signal is sent. The state stays at checking, because a choice says nothing about whether
// the server is there.
void TestAIModels::chooseRemembersTheModel()
{
    VLAIConn conn;
    QSignalSpy changed(&conn, &VLAIConn::changed);
    conn.choose({ "m", "M", "p" });
    QCOMPARE(conn.label(), QStringLiteral("M"));
    QCOMPARE(conn.state(), VLAIConn::State::checking);
    QCOMPARE(VLAI::savedModel(), std::optional<QString>("m"));
    QCOMPARE(UserDefaults::suite(sharedSuite).string("vl.ai.model"), std::optional<QString>("m"));
    QCOMPARE(changed.size(), 1);
}

void TestAIModels::connectSendsTheKeyToThisUsersServer()
{
    // The fake server listens in this very process, so the real socket tables name this user.
    m_server->setJson("POST", "/api/connections", 200, R"({"ok":true})");
    // Stays empty until the callback runs, so waiting for it separates "no answer yet" from
    // "answered with a failure", which the next check on ok looks at.
    std::optional<VLCallResult> result;
    VLAI::connect({ "openai", "OpenAI", "OPENAI_API_KEY", "", false }, QStringLiteral(" sk-1 "),
        [&](const VLCallResult &r) { result = r; });
    QTRY_VERIFY(result);
    QVERIFY(result->ok);
    const auto sent = m_server->requests("/api/connections");
    QCOMPARE(sent.size(), 1);
    // The key travels exactly as given, with its outer spaces; connect() does not trim it. The
    // variable name of the service becomes the key inside values.
    QCOMPARE(QJsonDocument::fromJson(sent.first().body).object(),
        QJsonObject({ { "action", "save" }, { "id", "openai" },
            { "values", QJsonObject { { "OPENAI_API_KEY", " sk-1 " } } } }));
}

// An owner that cannot be told is treated like another user, with the same message, so doubt means
// that the key is not sent. Only a port with no listener gets the message that the server is not
// running.
void TestAIModels::connectRefusesOtherListeners_data()
{
    QTest::addColumn<Listener>("listener");
    QTest::addColumn<QString>("message");
    const QString other = QStringLiteral("Nimbrel запущен другим пользователем — ключ не отправлен");
    // Adding one to the uid of this process gives an id that is certain to differ from it, whoever
    // runs the test.
    QTest::newRow("another user") << Listener { true, ::getuid() + 1 } << other;
    QTest::newRow("owner unknown") << Listener { true, std::nullopt } << other;
    QTest::newRow("nobody") << Listener { false, std::nullopt } << QStringLiteral("Nimbrel не запущен");
}

void TestAIModels::connectRefusesOtherListeners()
{
    QFETCH(Listener, listener);
    QFETCH(QString, message);
    FakeListenerOwner owner;
    owner.set(listener);
    // The server would accept the POST, so the refusal below can only come from the owner check,
    // not from a failing server.
    m_server->setJson("POST", "/api/connections", 200, "{}");
    std::optional<VLCallResult> result;
    VLAI::connect({ "openai", "OpenAI", "OPENAI_API_KEY", "", false }, QStringLiteral("sk-1"),
        [&](const VLCallResult &r) { result = r; });
    QTRY_VERIFY(result);
    QVERIFY(!result->ok);
    QCOMPARE(result->error, VLDecisions::err(message));
    // The owner is asked about once per connect(), and the refusal comes before any request.
    QCOMPARE(owner.questions(), 1);
    // Not even the token page was asked for.
    QVERIFY(m_server->requests().isEmpty());
}

// The call takes no callback, so the test waits for the request to reach the server. The 500 reply
// shows that sending does not depend on a good answer.
void TestAIModels::openKeyPage()
{
    m_server->setJson("POST", "/api/connections", 500, "{}");
    VLAI::openKeyPage({ "groq", "Groq", "GROQ_KEY", "", false });
    QTRY_COMPARE(m_server->requests("/api/connections").size(), 1);
    QCOMPARE(QJsonDocument::fromJson(m_server->requests("/api/connections").first().body).object(),
        QJsonObject({ { "action", "open" }, { "id", "groq" }, { "what", "key" } }));
}

void TestAIModels::listenerTables_data()
{
    const QByteArray head4
        = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
    const QByteArray head6
        = "  sl  local_address                         remote_address                        st tx_queue "
          "rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
    auto row4 = [](const char *address, const char *state, int uid) -> QByteArray {
        return QByteArray("   0: ") + address + " 00000000:0000 " + state + " 00000000:00000000 00:00000000 00000000  "
            + QByteArray::number(uid) + "        0 12345 1 0000000000000000 100 0 0 10 0\n";
    };
    auto row6 = [](const char *address, int uid) -> QByteArray {
        return QByteArray("   0: ") + address + " 00000000000000000000000000000000:0000 0A 00000000:00000000 "
            + "00:00000000 00000000  " + QByteArray::number(uid) + "        0 2 1 0000000000000000 100 0 0 10 0\n";
    };
    QTest::addColumn<QByteArray>("tcp");
    QTest::addColumn<QByteArray>("tcp6");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("uid"); // -1: cannot be told
    // 4747 is 128B.
    QTest::newRow("loopback") << head4 + row4("0100007F:128B", "0A", 1000) << head6 << true << 1000;
    QTest::newRow("any v4") << head4 + row4("00000000:128B", "0A", 0) << head6 << true << 0;
    QTest::newRow("any v6") << head4 << head6 + row6("00000000000000000000000000000000:128B", 1001) << true << 1001;
    QTest::newRow("v6 loopback only") << head4 << head6 + row6("00000000000000000000000001000000:128B", 1001) << false
                                      << -1;
    QTest::newRow("other address") << head4 + row4("0200A8C0:128B", "0A", 7) << head6 << false << -1;
    QTest::newRow("other port") << head4 + row4("0100007F:128C", "0A", 7) << head6 << false << -1;
    QTest::newRow("connection, not listener") << head4 + row4("0100007F:128B", "01", 7) << head6 << false << -1;
    // Two matching listeners with different uids, 7 and 8, leave the owner open: found, but with
    // no uid. When both rows name the same uid, as in the next case, the answer is certain again.
    QTest::newRow("two owners") << head4 + row4("0100007F:128B", "0A", 7)
                                << head6 + row6("00000000000000000000000000000000:128B", 8) << true << -1;
    QTest::newRow("same owner twice") << head4 + row4("0100007F:128B", "0A", 7) + row4("00000000:128B", "0A", 7)
                                      << head6 << true << 7;
    // A table that cannot be read gives found without an owner rather than not found. connect()
    // refuses to send a key in that case.
    QTest::newRow("unreadable table") << QByteArray("garbage") << head6 << true << -1;
    // The spaces around the 7 limit the replacement to the uid column, so the rest of the row
    // stays valid.
    QTest::newRow("bad uid") << head4 + QByteArray(row4("0100007F:128B", "0A", 7)).replace("  7 ", "  x ") << head6
                             << true << -1;
}

void TestAIModels::listenerTables()
{
    QFETCH(QByteArray, tcp);
    QFETCH(QByteArray, tcp6);
    QFETCH(bool, found);
    QFETCH(int, uid);
    const Listener listener = ListenerOwner::fromTables(tcp, tcp6, 4747);
    QCOMPARE(listener.found, found);
    QCOMPARE(listener.uid ? int(*listener.uid) : -1, uid);
}

// Uses the real tables instead of samples. Listening without a port number lets the system pick a
// free one, and the owner found for it must be the user running the test.
void TestAIModels::listenerOfThisProcess()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const Listener listener = ListenerOwner::shared().onLoopback(server.serverPort());
    QVERIFY(listener.found);
    QCOMPARE(listener.uid, std::optional<uid_t>(::getuid()));
}

// Runs without a GUI but still creates a core application, whose event loop the waiting macros and
// the sockets need.
QTEST_GUILESS_MAIN(TestAIModels)
#include "tst_aimodels.moc"
