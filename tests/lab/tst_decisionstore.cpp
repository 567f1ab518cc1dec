/*
 * Checks the store that keeps the current mode, the pending permissions, the ids being worked on
 * and their result texts, and updates them from two endpoints. A test usually loads a known state
 * with serve(), prepares the reply to an action, calls the store, and looks at what changes at
 * once and what changes when the reply is in. The server's log shows what was sent. Where nothing
 * is supposed to change there is no state to wait for, so refreshed() makes a full round trip
 * first. The store sits on static port and token settings, so these are set before it is built.
 */
#include "Velmora/lab/DecisionStore.h"
#include "Velmora/lab/Decisions.h"

#include "support/FakeLabServer.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// Settings are read with GET and written with POST on this same path, so a plain count of its
// requests mixes both; posts() picks out the writes.
const QByteArray chief = "/api/chief";
const QByteArray pending = "/api/pending?all=1";

// A body that isn't a JSON object gives an empty object, so a malformed request fails the
// comparison that follows.
QJsonObject bodyOf(const FakeLabServer::Request &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

class TestDecisionStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startsEmpty();
    void refreshReadsModeAndPermissions_data();
    void refreshReadsModeAndPermissions();
    void answerLimitKeptUnlessPositive_data();
    void answerLimitKeptUnlessPositive();
    void failedRefreshKeepsWhatWasShown();
    void sameModeSendsNothing_data();
    void sameModeSendsNothing();
    void switchShowsAtOnceAndSends_data();
    void switchShowsAtOnceAndSends();
    void failedSwitchRestores_data();
    void failedSwitchRestores();
    void decideRemovesEveryEntryWithTheId();
    void failedDecisionKeepsTheList();
    void answerLeavesThePermissions();
    void permsOfOneProject();
    void startClampsTheInterval_data();
    void startClampsTheInterval();

private:
    // Serves the settings and the pending list, refreshes, and waits until the store shows the
    // mode and the number of permissions they give.
    void serve(const QByteArray &settings, const QString &mode, const QByteArray &perms = "[]", int count = 0);
    // Refreshes and waits until the server took both requests and one more call went round.
    void refreshed();
    QList<FakeLabServer::Request> posts() const;

    std::unique_ptr<FakeLabServer> m_server;
    // Declared after the server, so that it is destroyed before it.
    std::unique_ptr<VLDecisionStore> m_store;
};

void TestDecisionStore::init()
{
    m_server = std::make_unique<FakeLabServer>();
    QVERIFY(m_server->listen());
    VLDecisions::setPortForTesting(m_server->port());
    VLDecisions::setToken(std::nullopt);
    m_store = std::make_unique<VLDecisionStore>();
}

void TestDecisionStore::cleanup()
{
    // The store goes first, while its server and port are still in place.
    m_store.reset();
    m_server.reset();
    VLDecisions::setPortForTesting(0);
    VLDecisions::setToken(std::nullopt);
}

void TestDecisionStore::serve(const QByteArray &settings, const QString &mode, const QByteArray &perms, int count)
{
    // The settings are nested one level down in the reply, under a key of the same name.
    m_server->setJson("GET", chief, 200, R"({"settings":)" + settings + "}");
    m_server->setJson("GET", pending, 200, perms);
    m_store->refresh();
    // The two replies come in independently and in no fixed order, so the mode and the list each
    // get their own wait.
    QTRY_COMPARE(m_store->autoMode(), std::optional<QString>(mode));
    QTRY_COMPARE(m_store->perms().size(), count);
}

QList<FakeLabServer::Request> TestDecisionStore::posts() const
{
    QList<FakeLabServer::Request> out;
    for (const FakeLabServer::Request &request : m_server->requests(chief)) {
        if (request.method == "POST")
            out.append(request);
    }
    return out;
}

void TestDecisionStore::refreshed()
{
    // The log grows over the whole test, so the target is relative: with 2 requests before, the
    // wait is for 4, one more for each endpoint. A page fetch runs under another path and doesn't
    // disturb the count.
    const qsizetype before = m_server->requests(chief).size() + m_server->requests(pending).size();
    m_store->refresh();
    // Both answers are in once the server took both requests and the event loop ran past them.
    QTRY_COMPARE(m_server->requests(chief).size() + m_server->requests(pending).size(), before + 2);
    bool settled = false;
    // A call started after the refresh has to go out and come back, which gives the event loop
    // time to hand the earlier replies to the store.
    VLDecisions::call(QStringLiteral("/"), std::nullopt, false, [&settled](const VLCallResult &) { settled = true; });
    QTRY_VERIFY(settled);
}

void TestDecisionStore::startsEmpty()
{
    QVERIFY(m_store->perms().isEmpty());
    // No value means that the mode hasn't been read yet, which is different from off. Even so
    // modeA() reports true in this state.
    QCOMPARE(m_store->autoMode(), std::nullopt);
    QVERIFY(m_store->modeA());
    QVERIFY(m_store->busy().isEmpty());
    QVERIFY(m_store->note().isEmpty());
    // 0 stands for not running; stop() brings the store back to the same value.
    QCOMPARE(m_store->every(), 0.0);
    // The addresses are compared to show that each call returns the same instance.
    QCOMPARE(&VLDecisionStore::shared(), &VLDecisionStore::shared());
}

// "yes" and "think" both count as mode A, and only off counts as mode B. The last row has no
// "auto", so its mode comes from the older fields.
void TestDecisionStore::refreshReadsModeAndPermissions_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("modeA");

    QTest::newRow("yes") << QByteArray(R"({"auto":"yes"})") << QStringLiteral("yes") << true;
    QTest::newRow("think") << QByteArray(R"({"auto":"think"})") << QStringLiteral("think") << true;
    QTest::newRow("off") << QByteArray(R"({"auto":"off"})") << QStringLiteral("off") << false;
    QTest::newRow("older form, watch false") << QByteArray(R"({"watch":false})") << QStringLiteral("off") << false;
}

void TestDecisionStore::refreshReadsModeAndPermissions()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, mode);
    QFETCH(bool, modeA);
    serve(settings, mode, R"([{"id":"a","tool":"Bash","dir":"/p/Game"}])", 1);
    QCOMPARE(m_store->modeA(), modeA);
    QCOMPARE(m_store->perms().first().project, QStringLiteral("game"));
}

// The store starts with a limit of 10 and replaces it only with a positive number. null, 0, -4 and
// the text "7" leave the 10 in place, so a bad reply can't push the limit to zero.
void TestDecisionStore::answerLimitKeptUnlessPositive_data()
{
    QTest::addColumn<QByteArray>("limit");
    QTest::addColumn<int>("sent");

    QTest::newRow("none") << QByteArray("null") << 10;
    QTest::newRow("0") << QByteArray("0") << 10;
    QTest::newRow("negative") << QByteArray("-4") << 10;
    QTest::newRow("text") << QByteArray("\"7\"") << 10;
    // 2 is positive and so is taken over, but when mode A is written the limit is raised to 3.
    QTest::newRow("2, raised to 3") << QByteArray("2") << 3;
    QTest::newRow("25") << QByteArray("25") << 25;
}

void TestDecisionStore::answerLimitKeptUnlessPositive()
{
    QFETCH(QByteArray, limit);
    QFETCH(int, sent);
    // The older form: no "auto", so the limit and the approval are written back with the mode.
    serve(R"({"watch":false,"answerMax":)" + limit + "}", QStringLiteral("off"));
    m_server->setJson("POST", chief, 200, "{}");
    // The limit can't be read from the store directly, so the test switches the mode and looks at
    // what is sent. With 25 in the settings, the 25 comes back in the request.
    m_store->setModeA(true);
    QCOMPARE(m_store->autoMode(), std::optional<QString>("yes"));
    QTRY_COMPARE(posts().size(), 1);
    const QJsonObject body = bodyOf(posts().first());
    QCOMPARE(body.value("action"), QJsonValue("settings"));
    QCOMPARE(body.value("via"), QJsonValue("Вельмора"));
    // The whole object is compared, so a further setting written by accident fails as well.
    QCOMPARE(body.value("settings").toObject(),
        (QJsonObject { { "auto", "yes" }, { "approve", true }, { "answerMax", sent } }));
}

void TestDecisionStore::failedRefreshKeepsWhatWasShown()
{
    serve(R"({"auto":"think"})", QStringLiteral("think"), R"([{"id":"a"}])", 1);
    // Two kinds of failure at once: an error status for the settings, and a 200 whose body is no
    // list for the permissions.
    m_server->setJson("GET", chief, 500, "{}");
    m_server->setJson("GET", pending, 200, "{}");
    refreshed();
    QCOMPARE(m_store->autoMode(), std::optional<QString>("think"));
    QCOMPARE(m_store->perms().size(), 1);
    // Settings of another shape change nothing either; an empty list empties the list.
    m_server->setJson("GET", chief, 200, R"({"settings":"off"})");
    m_server->setJson("GET", pending, 200, "[]");
    m_store->refresh();
    // The emptied list proves that this refresh arrived, so the unchanged mode checked afterwards
    // isn't just a reply still on its way.
    QTRY_VERIFY(m_store->perms().isEmpty());
    refreshed();
    QCOMPARE(m_store->autoMode(), std::optional<QString>("think"));
}

void TestDecisionStore::sameModeSendsNothing_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("on");

    QTest::newRow("A while yes") << QStringLiteral("yes") << true;
    // Asking for A while "think" is active changes nothing; otherwise the switch would quietly
    // turn "think" into "yes".
    QTest::newRow("A while think") << QStringLiteral("think") << true;
    QTest::newRow("B while off") << QStringLiteral("off") << false;
}

void TestDecisionStore::sameModeSendsNothing()
{
    QFETCH(QString, mode);
    QFETCH(bool, on);
    serve(R"({"auto":")" + mode.toUtf8() + "\"}", mode);
    // Set up after serve(), so the signals of the first load don't count.
    QSignalSpy changed(m_store.get(), &VLDecisionStore::changed);
    m_store->setModeA(on);
    QCOMPARE(m_store->autoMode(), std::optional<QString>(mode));
    refreshed(); // a later round trip shows nothing was sent meanwhile
    QVERIFY(posts().isEmpty());
    // This also covers the refresh in between: reading the same values again must not raise the
    // signal.
    QCOMPARE(changed.size(), 0);
}

void TestDecisionStore::switchShowsAtOnceAndSends_data()
{
    QTest::addColumn<QByteArray>("settings"); // empty: never read
    QTest::addColumn<QString>("read");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QJsonObject>("sent");

    // With nothing read yet, asking for B still goes out. The older fields are left out, since no
    // settings have shown that form.
    QTest::newRow("B while unknown") << QByteArray() << QString() << false << QStringLiteral("off")
                                     << QJsonObject { { "auto", "off" } };
    // Settings without "auto" make the store write the older fields too. With approval false and
    // the limit at 0, those fields on their own also read as off.
    QTest::newRow("B while yes, older form")
        << QByteArray(R"({"approve":true,"answerMax":4})") << QStringLiteral("yes") << false << QStringLiteral("off")
        << QJsonObject { { "auto", "off" }, { "approve", false }, { "answerMax", 0 } };
    QTest::newRow("A while off") << QByteArray(R"({"auto":"off"})") << QStringLiteral("off") << true
                                 << QStringLiteral("yes") << QJsonObject { { "auto", "yes" } };
}

void TestDecisionStore::switchShowsAtOnceAndSends()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, read);
    QFETCH(bool, on);
    QFETCH(QString, shown);
    QFETCH(QJsonObject, sent);
    if (!settings.isEmpty())
        serve(settings, read);
    m_server->setJson("POST", chief, 200, "{}");
    // A successful switch is followed by a refresh. If the server still gave the old settings,
    // that refresh would bring the old mode back.
    m_server->setJson("GET", chief, 200, R"({"settings":{"auto":")" + shown.toUtf8() + "\"}}");
    // Drops the requests made by serve(), so that the count of two at the end means one POST and
    // one GET.
    m_server->clearLog();
    QSignalSpy changed(m_store.get(), &VLDecisionStore::changed);
    m_store->setModeA(on);
    // Shown before the server answered.
    QCOMPARE(m_store->autoMode(), std::optional<QString>(shown));
    // The event loop hasn't run since the switch, so this one signal comes from the store itself
    // and not from a reply.
    QCOMPARE(changed.size(), 1);
    QTRY_COMPARE(posts().size(), 1);
    QCOMPARE(bodyOf(posts().first()).value("settings").toObject(), sent);
    // Success refreshes.
    QTRY_VERIFY(m_server->requests(chief).size() == 2 && m_server->requests(chief).last().method == "GET");
}

void TestDecisionStore::failedSwitchRestores_data()
{
    QTest::addColumn<QByteArray>("settings"); // empty: never read
    QTest::addColumn<bool>("on");

    // The state before the switch was no value at all, and that has to come back, not off or some
    // default.
    QTest::newRow("unknown stays unknown") << QByteArray() << false;
    QTest::newRow("yes comes back") << QByteArray(R"({"auto":"yes"})") << false;
    QTest::newRow("off comes back") << QByteArray(R"({"auto":"off"})") << true;
}

void TestDecisionStore::failedSwitchRestores()
{
    QFETCH(QByteArray, settings);
    QFETCH(bool, on);
    if (!settings.isEmpty())
        serve(settings, QJsonDocument::fromJson(settings).object().value("auto").toString());
    const std::optional<QString> before = m_store->autoMode();
    m_server->setJson("POST", chief, 500, R"({"error":"нельзя"})");
    m_store->setModeA(on);
    // Shows that the new mode was on display for a while. Without it, a store that ignored the
    // switch would pass the next check too.
    QVERIFY(m_store->autoMode() != before);
    QTRY_COMPARE(m_store->autoMode(), before);
    // A failed write is sent once and not repeated.
    QCOMPARE(posts().size(), 1);
}

// Four entries, two of them with the id "a". One decision settles both, which leaves b and c in
// their old order.
void TestDecisionStore::decideRemovesEveryEntryWithTheId()
{
    serve(R"({"auto":"off"})", QStringLiteral("off"),
        R"([{"id":"a","tool":"x"},{"id":"b"},{"id":"a","tool":"y"},{"id":"c"}])", 4);
    int decided = 0;
    // Counts how often the callback runs. It is once for each decision and not once for each
    // removed entry, so the first round gives 1 although two entries go.
    m_store->setOnDecided([&decided] { ++decided; });
    m_server->setJson("POST", "/api/decide", 200, "{}");
    m_store->decide(m_store->perms().first(), true);
    // Marked before the reply is in, so a view can block a second click on the same entry.
    QCOMPARE(m_store->busy(), QSet<QString> { "a" });
    QTRY_VERIFY(m_store->busy().isEmpty());
    QCOMPARE(m_store->perms().size(), 2);
    QCOMPARE(m_store->perms().at(0).id, QStringLiteral("b"));
    QCOMPARE(m_store->perms().at(1).id, QStringLiteral("c"));
    QCOMPARE(m_store->note().value("a"), QStringLiteral("✅ Разрешено"));
    QCOMPARE(decided, 1);

    // Gone from the list, its result stays.
    m_server->setJson("POST", "/api/decide", 200, R"({"late":true})");
    // The first entry is now b. A decision that came too late still counts as settled: the
    // callback runs again and the count reaches 2.
    m_store->decide(m_store->perms().first(), false);
    QTRY_VERIFY(m_store->busy().isEmpty());
    QCOMPARE(m_store->note().value("b"), QStringLiteral("уже решено"));
    QCOMPARE(m_store->note().value("a"), QStringLiteral("✅ Разрешено"));
    QCOMPARE(decided, 2);
}

// After a refusal the entry stays in the list with the reason as its note and is no longer busy,
// so the user can see what happened and act again. The callback doesn't run.
void TestDecisionStore::failedDecisionKeepsTheList()
{
    serve(R"({"auto":"off"})", QStringLiteral("off"), R"([{"id":"a"},{"id":"b"}])", 2);
    bool decided = false;
    m_store->setOnDecided([&decided] { decided = true; });
    m_server->setJson("POST", "/api/decide", 403, "{}");
    m_store->decide(m_store->perms().first(), true);
    QTRY_VERIFY(m_store->busy().isEmpty());
    QCOMPARE(m_store->perms().size(), 2);
    QCOMPARE(m_store->note().value("a"),
        QStringLiteral("⚠️ Это можно подтвердить только на Mac"));
    QVERIFY(!decided);
}

// The task deliberately has the same id as a pending permission. Busy state and notes are kept by
// id for both kinds, but an answer must not remove the permission. The callback runs here as well.
void TestDecisionStore::answerLeavesThePermissions()
{
    serve(R"({"auto":"off"})", QStringLiteral("off"), R"([{"id":"t1"}])", 1);
    bool decided = false;
    m_store->setOnDecided([&decided] { decided = true; });
    m_server->setJson("POST", "/api/queue", 200, "{}");
    m_store->answer(QStringLiteral("t1"), VLDecisions::no);
    QCOMPARE(m_store->busy(), QSet<QString> { "t1" });
    QTRY_VERIFY(m_store->busy().isEmpty());
    QCOMPARE(m_store->note().value("t1"), QStringLiteral("✅ Ответ передан — задача продолжается"));
    QCOMPARE(m_store->perms().size(), 1);
    QVERIFY(decided);
}

void TestDecisionStore::permsOfOneProject()
{
    serve(R"({"auto":"off"})", QStringLiteral("off"),
        R"([{"id":"a","dir":"/p/Game"},{"id":"b","cwd":"/q/GAME/"},{"id":"c","dir":"/p/Other"},{"id":"d"}])", 4);
    QStringList ids;
    // The requested name is matched regardless of case, so "GaMe" finds a and b.
    for (const VLPerm &perm : m_store->perms(QStringLiteral("GaMe")))
        ids << perm.id;
    QCOMPARE(ids, (QStringList { "a", "b" }));
    // An empty name selects the entries without a folder, here only d; it doesn't mean all
    // projects.
    QCOMPARE(m_store->perms(QString()).size(), 1);
}

// Intervals below one second are raised to one, so a zero or negative value can't turn the refresh
// into a busy loop.
void TestDecisionStore::startClampsTheInterval_data()
{
    QTest::addColumn<double>("every");
    QTest::addColumn<double>("running");

    QTest::newRow("5 s") << 5.0 << 5.0;
    QTest::newRow("zero") << 0.0 << 1.0;
    QTest::newRow("negative") << -3.0 << 1.0;
    // Comparisons with NaN are false, so the result of a plain std::max depends on the order of
    // its arguments. This row holds the store to a usable interval either way.
    QTest::newRow("not a number") << std::nan("") << 1.0;
}

void TestDecisionStore::startClampsTheInterval()
{
    QFETCH(double, every);
    QFETCH(double, running);
    // Both replies are in place before start(), because the first refresh goes out without waiting
    // for the interval.
    m_server->setJson("GET", chief, 200, R"({"settings":{"auto":"yes"}})");
    m_server->setJson("GET", pending, 200, "[]");
    m_store->start(QStringLiteral("Тосслайн"), every);
    QCOMPARE(m_store->every(), running);
    // It refreshes at once.
    QTRY_COMPARE(m_store->autoMode(), std::optional<QString>("yes"));
    // The name goes with a mode change.
    m_server->setJson("POST", chief, 200, "{}");
    // The mode is "yes" by now, so asking for B is a real change and sends a request; asking for A
    // would send nothing.
    m_store->setModeA(false);
    QTRY_COMPARE(posts().size(), 1);
    // The name given to start() replaces the default that the store sends when it was never
    // started.
    QCOMPARE(bodyOf(posts().first()).value("via"), QJsonValue("Тосслайн"));
    m_store->stop();
    QCOMPARE(m_store->every(), 0.0);
}

// The refresh interval and the network both depend on the event loop of this core application.
QTEST_GUILESS_MAIN(TestDecisionStore)
#include "tst_decisionstore.moc"
