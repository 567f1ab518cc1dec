/*
 * Exercises the decision layer in two ways: as plain functions from JSON to values, and as HTTP
 * calls against a fake local server. Before each data row init() builds a new server and points
 * the static port and token of VLDecisions at it, so a call needs no token lookup first. The HTTP
 * tests set the reply, start the call, then spin the event loop until the callback has stored its
 * result, and two of them also inspect the request body the server logged. The pure tests compare
 * return values directly, with nullopt standing for a reply that can't be used and an empty list
 * for nothing pending.
 */
#include "Velmora/lab/Decisions.h"

#include "support/FakeLabServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <memory>

namespace {

// Turns row text into the value the reader takes. Whatever isn't an array ends up as an object,
// and text that doesn't parse gives an empty one, so a typo in a row shows up as an unusable reply
// and not as a parse error.
QJsonValue json(const QByteArray &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// Builds an expected entry. The project has to be given in lower case, as the reader delivers it,
// and fullArg stays unset because equality leaves it out.
VLPerm perm(const QString &id, const QString &tool, const QString &arg, const QString &project, bool macOnly = false)
{
    VLPerm p;
    p.id = id;
    p.tool = tool;
    p.arg = arg;
    p.project = project;
    p.macOnly = macOnly;
    return p;
}

// What a callback handed over. A failed call arrives too, with ok still false, so the tests wait
// on arrived; waiting on ok would time out in the failure rows.
struct Answer {
    bool arrived = false;
    bool ok = false;
    QString text;
};

} // namespace

class TestDecisions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pendingReader_data();
    void pendingReader();
    void argumentCut_data();
    void argumentCut();
    void human_data();
    void human();
    void pendingOverTheChannel_data();
    void pendingOverTheChannel();
    void decide_data();
    void decide();
    void answer_data();
    void answer();
    void mode_data();
    void mode();
    void settings_data();
    void settings();

private:
    // Made anew for each row, so replies and logged requests don't carry over and decide() can
    // insist on exactly one request.
    std::unique_ptr<FakeLabServer> m_server;
};

void TestDecisions::init()
{
    m_server = std::make_unique<FakeLabServer>();
    // The port is read only after listening has succeeded; QVERIFY leaves init() otherwise.
    QVERIFY(m_server->listen());
    VLDecisions::setPortForTesting(m_server->port());
    VLDecisions::setToken(m_server->token());
}

// Port and token are static and outlive the test object, so they are put back here; otherwise the
// next user would call a port whose server is gone.
void TestDecisions::cleanup()
{
    m_server.reset();
    VLDecisions::setPortForTesting(0);
    VLDecisions::setToken(std::nullopt);
}

// The rows separate three outcomes: a reply that is refused whole (nullopt), an entry that is
// skipped, and a field that falls back to its default while the entry stays.
void TestDecisions::pendingReader_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<std::optional<QList<VLPerm>>>("expected");

    QTest::newRow("empty array") << QByteArray("[]") << std::optional<QList<VLPerm>>(QList<VLPerm>());
    QTest::newRow("an object") << QByteArray(R"({"id":"a"})") << std::optional<QList<VLPerm>>();
    // One element that isn't an object spoils the whole reply, even though the first entry is
    // good. An object with a bad id is only skipped, as a later row shows.
    QTest::newRow("a number among the objects") << QByteArray(R"([{"id":"a"},1])") << std::optional<QList<VLPerm>>();
    // The project is the last part of the folder in lower case: "/Users/me/Projects/Game" gives
    // "game".
    QTest::newRow("every key") << QByteArray(
        R"([{"id":"p1","tool":"Bash","arg":"ls -la","dir":"/Users/me/Projects/Game","macOnly":true}])")
                               << std::optional<QList<VLPerm>>({ perm("p1", "Bash", "ls -la", "game", true) });
    // Two of the four entries fall out, one for its number id and one for having none. The rest
    // keep the server's order, b before a, so nothing is sorted.
    QTest::newRow("a numeric id is skipped, the order kept")
        << QByteArray(R"([{"id":"b"},{"id":7,"tool":"x"},{"tool":"y"},{"id":"a"}])")
        << std::optional<QList<VLPerm>>({ perm("b", "", "", ""), perm("a", "", "", "") });
    // A dir of the wrong type counts as absent and cwd steps in. The trailing slash must not
    // produce an empty name: "/Users/me/Game-X/" gives "game-x".
    QTest::newRow("dir a number, cwd with a trailing slash")
        << QByteArray(R"([{"id":"a","dir":5,"cwd":"/Users/me/Game-X/"}])")
        << std::optional<QList<VLPerm>>({ perm("a", "", "", "game-x") });
    QTest::newRow("dir before cwd") << QByteArray(R"([{"id":"a","dir":"/p/One","cwd":"/p/Two"}])")
                                    << std::optional<QList<VLPerm>>({ perm("a", "", "", "one") });
    // Only the id is required. A tool that is a number becomes empty, and the text "yes" doesn't
    // count as true for macOnly.
    QTest::newRow("no folder, tool and macOnly of other types") << QByteArray(
        R"([{"id":"a","tool":3,"macOnly":"yes"}])") << std::optional<QList<VLPerm>>({ perm("a", "", "", "") });
    // Structured arguments are shown as compact JSON, so the user still sees what is being asked
    // for.
    QTest::newRow("argument as an object") << QByteArray(R"([{"id":"a","arg":{"cmd":"rm"}}])")
                                           << std::optional<QList<VLPerm>>({ perm("a", "", R"({"cmd":"rm"})", "") });
    QTest::newRow("argument as an array") << QByteArray(R"([{"id":"a","arg":[1,"x"]}])")
                                          << std::optional<QList<VLPerm>>({ perm("a", "", R"([1,"x"])", "") });
    // A number is neither text nor a container, so the argument is empty and not "12".
    QTest::newRow("argument as a number")
        << QByteArray(R"([{"id":"a","arg":12}])") << std::optional<QList<VLPerm>>({ perm("a", "", "", "") });
    QTest::newRow("argument null") << QByteArray(R"([{"id":"a","arg":null}])")
                                   << std::optional<QList<VLPerm>>({ perm("a", "", "", "") });
    // In the raw literal \n is a JSON escape that the parser turns into a real line feed. Each one
    // becomes one space, and the last stays as a trailing space, so the argument isn't trimmed.
    QTest::newRow("line feeds become spaces") << QByteArray(R"([{"id":"a","arg":"git\ncommit\n"}])")
                                              << std::optional<QList<VLPerm>>({ perm("a", "", "git commit ", "") });
}

void TestDecisions::pendingReader()
{
    QFETCH(QByteArray, reply);
    QFETCH(std::optional<QList<VLPerm>>, expected);
    QCOMPARE(VLDecisions::perms(json(reply)), expected);
}

// The limit is 140 characters as a reader sees them, and the ellipsis comes on top of it, so a cut
// line is 141 characters long.
void TestDecisions::argumentCut_data()
{
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QString>("expected");

    const QString flag = QStringLiteral("🇷🇺"); // one character of two code points
    QTest::newRow("140 stays whole") << QString(140, QLatin1Char('a')) << QString(140, QLatin1Char('a'));
    QTest::newRow("141 is cut") << QString(141, QLatin1Char('a'))
                                << QString(140, QLatin1Char('a')) + QStringLiteral("…");
    // A flag takes four UTF-16 units, so 140 flags are 560 units and still fit. A cut by QString
    // length would leave 35 flags and could split one in half.
    QTest::newRow("140 flags stay whole") << flag.repeated(140) << flag.repeated(140);
    QTest::newRow("141 flags are cut") << flag.repeated(141) << flag.repeated(140) + QStringLiteral("…");
    // 70 letters, one line feed and 70 letters make 141 characters, one too many. The line feed
    // turns into a space that still counts, so the last b goes and 69 remain before the ellipsis.
    QTest::newRow("line feeds first, then the cut")
        << QString(70, QLatin1Char('a')) + QStringLiteral("\n") + QString(70, QLatin1Char('b'))
        << QString(70, QLatin1Char('a')) + QStringLiteral(" ") + QString(69, QLatin1Char('b')) + QStringLiteral("…");
}

void TestDecisions::argumentCut()
{
    QFETCH(QString, arg);
    QFETCH(QString, expected);
    // The array is built directly instead of parsed from text, so the line feed in the last row
    // needs no escaping.
    const QJsonArray reply { QJsonObject { { "id", "a" }, { "arg", arg } } };
    const auto perms = VLDecisions::perms(reply);
    // first() on an empty list is not allowed, so the size is checked before it is used.
    QVERIFY(perms && perms->size() == 1);
    QCOMPARE(perms->first().arg, expected);
    // The whole argument stays beside the line, line feeds and all, and is no part of equality.
    QCOMPARE(perms->first().fullArg, arg);
    // The copy differs from the original in fullArg alone, so the comparison below fails as soon
    // as that field becomes part of equality. The expected entries of the other tests depend on
    // this.
    VLPerm other = perms->first();
    other.fullArg.clear();
    QVERIFY(other == perms->first());
}

// The separator depends on the argument alone: without one just the tool is shown, while an empty
// tool with an argument still gets its colon.
void TestDecisions::human_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QString>("human");

    QTest::newRow("no argument") << QStringLiteral("Bash") << QString() << QStringLiteral("Bash");
    QTest::newRow("argument") << QStringLiteral("Bash") << QStringLiteral("ls") << QStringLiteral("Bash: ls");
    QTest::newRow("no tool") << QString() << QStringLiteral("ls") << QStringLiteral(": ls");
}

void TestDecisions::human()
{
    QFETCH(QString, tool);
    QFETCH(QString, arg);
    QFETCH(QString, human);
    QCOMPARE(perm("a", tool, arg, "").human(), human);
}

// Only a 200 with an array gives a list. An empty body with status 200 is read as an empty object
// further down, so it counts as unusable here and not as an empty list.
void TestDecisions::pendingOverTheChannel_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<std::optional<QList<VLPerm>>>("expected");

    QTest::newRow("list") << 200 << QByteArray(R"([{"id":"a","tool":"Edit"}])")
                          << std::optional<QList<VLPerm>>({ perm("a", "Edit", "", "") });
    QTest::newRow("empty list") << 200 << QByteArray("[]") << std::optional<QList<VLPerm>>(QList<VLPerm>());
    QTest::newRow("object") << 200 << QByteArray("{}") << std::optional<QList<VLPerm>>();
    QTest::newRow("empty body") << 200 << QByteArray() << std::optional<QList<VLPerm>>();
    // The body alone would mean that nothing is pending. The status overrules it, so a caller can
    // tell a failure from an empty queue.
    QTest::newRow("failure") << 500 << QByteArray("[]") << std::optional<QList<VLPerm>>();
}

void TestDecisions::pendingOverTheChannel()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(std::optional<QList<VLPerm>>, expected);
    m_server->setJson("GET", "/api/pending?all=1", status, reply);
    // The outer optional says whether the callback ran, the inner one is its answer, since nullopt
    // is a valid answer too. The lambda shares ownership, so a callback that comes after a
    // timed-out wait still writes to live memory.
    auto got = std::make_shared<std::optional<std::optional<QList<VLPerm>>>>();
    VLDecisions::pending([got](const std::optional<QList<VLPerm>> &perms) { *got = perms; });
    QTRY_VERIFY(got->has_value());
    QCOMPARE(**got, expected);
}

// Each status 200 row is a success for the caller, late or not; the late flag changes only the
// text.
void TestDecisions::decide_data()
{
    QTest::addColumn<bool>("allow");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text");

    QTest::newRow("allowed") << true << 200 << QByteArray("{}") << true << QStringLiteral("✅ Разрешено");
    QTest::newRow("denied") << false << 200 << QByteArray(R"({"late":false})") << true << QStringLiteral("⛔ Отклонено");
    // When the matter was settled before this click arrived, the text must not claim that the
    // user's own choice took effect. That is why the allowed and the denied row expect the same
    // words.
    QTest::newRow("late, allowed") << true << 200 << QByteArray(R"({"late":true})") << true
                                   << QStringLiteral("уже решено");
    QTest::newRow("late, denied") << false << 200 << QByteArray(R"({"late":true})") << true
                                  << QStringLiteral("уже решено");
    // Only the JSON value true counts as late. The text "true" is ignored and the normal result is
    // shown.
    QTest::newRow("late as text") << true << 200 << QByteArray(R"({"late":"true"})") << true
                                  << QStringLiteral("✅ Разрешено");
    // An array has no late key, so the reply is taken as a plain success.
    QTest::newRow("an array") << false << 200 << QByteArray("[true]") << true << QStringLiteral("⛔ Отклонено");
    // The reply has no body; the text comes from the status alone.
    QTest::newRow("only on the Mac") << true << 403 << QByteArray() << false
                                     << QStringLiteral(
                                            "⚠️ Это можно подтвердить только на Mac");
    QTest::newRow("server error") << true << 500 << QByteArray(R"({"error":"занято"})") << false
                                  << QStringLiteral("⚠️ занято");
}

void TestDecisions::decide()
{
    QFETCH(bool, allow);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(bool, ok);
    QFETCH(QString, text);
    m_server->setJson("POST", "/api/decide", status, reply);
    auto got = std::make_shared<Answer>();
    VLDecisions::decide(QStringLiteral("p1"), allow, [got](bool ok, const QString &text) {
        *got = Answer { true, ok, text };
    });
    QTRY_VERIFY(got->arrived);
    QCOMPARE(got->ok, ok);
    QCOMPARE(got->text, text);
    // Exactly one request also holds for the 403 row: a refused decision must not be sent a second
    // time.
    const auto sent = m_server->requests("/api/decide");
    QCOMPARE(sent.size(), 1);
    // Parsed objects are compared, so the order of the keys in the body is free, but an extra key
    // would fail.
    QCOMPARE(QJsonDocument::fromJson(sent.first().body).object(), (QJsonObject { { "id", "p1" }, { "allow", allow } }));
}

void TestDecisions::answer_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text");

    QTest::newRow("passed on") << 200 << true << QStringLiteral("✅ Ответ передан — задача продолжается");
    // Without an error text in the reply the message falls back to the status number, here 404.
    QTest::newRow("failed") << 404 << false << QStringLiteral("⚠️ ошибка 404");
}

// An answer to a task goes to the queue endpoint with an action field, while a permission goes to
// /api/decide with a boolean.
void TestDecisions::answer()
{
    QFETCH(int, status);
    QFETCH(bool, ok);
    QFETCH(QString, text);
    m_server->setJson("POST", "/api/queue", status, QByteArray());
    auto got = std::make_shared<Answer>();
    VLDecisions::answer(QStringLiteral("t9"), VLDecisions::yes, [got](bool ok, const QString &text) {
        *got = Answer { true, ok, text };
    });
    QTRY_VERIFY(got->arrived);
    QCOMPARE(got->ok, ok);
    QCOMPARE(got->text, text);
    // The constant is compared with itself, so its wording can change freely; the test holds only
    // that it is passed on unaltered.
    QCOMPARE(QJsonDocument::fromJson(m_server->requests("/api/queue").first().body).object(),
        (QJsonObject { { "action", "answer" }, { "id", "t9" }, { "text", VLDecisions::yes } }));
}

// The order of the rules: a known "auto" value decides alone; without one, "watch" false gives
// off; after that, approval together with a sufficient numeric limit gives yes; anything else is
// off.
void TestDecisions::mode_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("mode");

    QTest::newRow("auto yes, watch false") << QByteArray(R"({"auto":"yes","watch":false})") << QStringLiteral("yes");
    QTest::newRow("auto think") << QByteArray(R"({"auto":"think"})") << QStringLiteral("think");
    // An explicit off stands even though the older fields next to it would give yes.
    QTest::newRow("auto off, approved") << QByteArray(R"({"auto":"off","approve":true,"answerMax":5})")
                                        << QStringLiteral("off");
    QTest::newRow("another auto, watch false")
        << QByteArray(R"({"auto":"maybe","watch":false})") << QStringLiteral("off");
    QTest::newRow("another auto, approved")
        << QByteArray(R"({"auto":"Yes","approve":true,"answerMax":5})") << QStringLiteral("yes");
    QTest::newRow("watch false wins over approval")
        << QByteArray(R"({"watch":false,"approve":true,"answerMax":5})") << QStringLiteral("off");
    // The limit may be a fraction. 1.5 is enough, while 0.5 in a later row is not.
    QTest::newRow("approved with a limit")
        << QByteArray(R"({"approve":true,"answerMax":1.5})") << QStringLiteral("yes");
    QTest::newRow("approved, limit 0") << QByteArray(R"({"approve":true,"answerMax":0})") << QStringLiteral("off");
    QTest::newRow("approved, limit under 1")
        << QByteArray(R"({"approve":true,"answerMax":0.5})") << QStringLiteral("off");
    // The limit has to be a JSON number; the text "5" counts as no limit, so approval alone isn't
    // enough.
    QTest::newRow("approved, limit as text")
        << QByteArray(R"({"approve":true,"answerMax":"5"})") << QStringLiteral("off");
    QTest::newRow("empty") << QByteArray("{}") << QStringLiteral("off");
}

void TestDecisions::mode()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, mode);
    QCOMPARE(VLDecisions::mode(QJsonDocument::fromJson(settings).object()), mode);
}

// Mode A keeps "think" if that is current and otherwise gives "yes"; mode B gives "off". With the
// legacy flag the older fields are written along with it: approval and a limit of at least 3 for
// A, no approval and 0 for B.
void TestDecisions::settings_data()
{
    QTest::addColumn<bool>("modeA");
    QTest::addColumn<std::optional<QString>>("current");
    QTest::addColumn<bool>("legacy");
    QTest::addColumn<qint64>("answerMax");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("set");

    // The limit of 2 is raised to 3, while the current "think" is not flattened to "yes".
    QTest::newRow("think kept, legacy, limit raised to 3")
        << true << std::optional<QString>("think") << true << qint64(2) << QStringLiteral("think")
        << QByteArray(R"({"answerMax":3,"approve":true,"auto":"think"})");
    QTest::newRow("legacy, limit 10 kept")
        << true << std::optional<QString>("think") << true << qint64(10) << QStringLiteral("think")
        << QByteArray(R"({"answerMax":10,"approve":true,"auto":"think"})");
    // Without the legacy flag the limit of 10 is left out of the object, so only "auto" is
    // written.
    QTest::newRow("mode B") << false << std::optional<QString>("think") << false << qint64(10) << QStringLiteral("off")
                            << QByteArray(R"({"auto":"off"})");
    QTest::newRow("mode B, legacy") << false << std::optional<QString>("yes") << true << qint64(10)
                                    << QStringLiteral("off")
                                    << QByteArray(R"({"answerMax":0,"approve":false,"auto":"off"})");
    QTest::newRow("mode A from off") << true << std::optional<QString>("off") << false << qint64(10)
                                     << QStringLiteral("yes") << QByteArray(R"({"auto":"yes"})");
    // A mode that was never read is treated like off: switching to A gives "yes".
    QTest::newRow("mode A from nothing") << true << std::optional<QString>() << false << qint64(10)
                                         << QStringLiteral("yes") << QByteArray(R"({"auto":"yes"})");
}

void TestDecisions::settings()
{
    QFETCH(bool, modeA);
    QFETCH(std::optional<QString>, current);
    QFETCH(bool, legacy);
    QFETCH(qint64, answerMax);
    QFETCH(QString, mode);
    QFETCH(QByteArray, set);
    const VLDecisions::Settings got = VLDecisions::settings(modeA, current, legacy, answerMax);
    QCOMPARE(got.mode, mode);
    // The object is compared as compact text. QJsonObject keeps its keys sorted, so the expected
    // rows must list answerMax, approve, auto in that order and without spaces.
    QCOMPARE(QJsonDocument(got.set).toJson(QJsonDocument::Compact), set);
}

// A core application is enough: the tests need an event loop for the network and no window system.
QTEST_GUILESS_MAIN(TestDecisions)
#include "tst_decisions.moc"
