/*
 * Presses the boost buttons widget like a user would and compares its visible texts, its state and
 * the requests it sends. Two local fake servers stand behind it: one lives for the whole run and
 * feeds the shared live queue, the other is made anew for each test row and answers the presses. A
 * test that needs live tasks sets them through queue(), which waits for the shared snapshot to
 * catch up, then builds a view and presses a pill. Answers arrive asynchronously, so they are
 * polled for with the QTRY macros. The live queue outlives each row, hence init() empties it.
 */
#include "Velmora/lab/Boost.h"
#include "Velmora/lab/QueueLive.h"
#include "Velmora/lab/views/BoostButtons.h"
#include "Velmora/lab/views/PillButton.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/Spinner.h"
#include "Velmora/ui/SymbolIcons.h"
#include "labui/LabShots.h"
#include "support/FakeLabServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// Replies are registered under this text, query string included, so it has to match what the live
// queue asks for, or queue() would wait in vain.
const QByteArray statusPath = "/api/queue?action=status";

// A task of the live queue; a boost, when it has one, with or without power.
struct Task {
    QByteArray id;
    QByteArray status;
    // Three states: no value is a task without a boost, false a boost by priority alone, true a
    // boost with power.
    std::optional<bool> power;

    // Pastes id and status in unescaped, so they must hold no quotes or backslashes. A task
    // without a boost has no "boost" key at all; task("t1", "working", "true", true) ends in
    // ,"boost":{"power":true}}.
    QByteArray json() const
    {
        QByteArray text = R"({"id":")" + id + R"(","list":"main","title":"T","dir":"/srv/p","project":"p","status":")"
            + status + R"(","account":"a","note":"","question":"","runningMin":1)";
        if (power)
            text += R"(,"boost":{"power":)" + QByteArray(*power ? "true" : "false") + "}";
        return text + "}";
    }
    // Compares the boost as well as id and status, so that an item left from an earlier reply with
    // the same id is not taken for the new one.
    bool shownBy(const VLQueueItem &item) const
    {
        return item.id == QLatin1String(id) && item.status == QLatin1String(status)
            && item.boost.has_value() == power.has_value() && item.boostPower == power;
    }
};

// The boost is given as text: just "true" makes one. With "false" or the empty default the power
// argument is ignored, so task("t1", "queued", "false") is a plain queued task.
Task task(const QByteArray &id, const QByteArray &status, const QByteArray &boost = {}, bool power = false)
{
    return { id, status, boost == "true" ? std::optional<bool>(power) : std::nullopt };
}

// What the view shows, in order: the state label, the pill buttons and the answer line.
QStringList visible(QWidget *view)
{
    QStringList texts;
    // findChildren() walks the object tree, so the texts come in the order of the children there,
    // not by position on the screen.
    for (QWidget *w : view->findChildren<QWidget *>()) {
        // isVisibleTo() asks whether the widget would show if the view did, which leaves out
        // children hidden on their own or through a parent inside the view.
        if (!w->isVisibleTo(view))
            continue;
        if (auto *pill = qobject_cast<VLPillButton *>(w))
            texts << pill->text();
        else if (auto *label = qobject_cast<VLLabel *>(w))
            texts << label->text();
    }
    return texts;
}

// Gives the first visible pill with exactly this text, or null. Tests also use the null to check
// that a button is absent, so hidden pills must not count.
VLPillButton *pill(QWidget *view, const QString &text)
{
    for (auto *button : view->findChildren<VLPillButton *>()) {
        if (button->text() == text && button->isVisibleTo(view))
            return button;
    }
    return nullptr;
}

// Hidden spinners do not count, since the view may keep one around while idle.
bool anySpinner(QWidget *view)
{
    for (auto *spinner : view->findChildren<VLSpinner *>()) {
        if (spinner->isVisibleTo(view))
            return true;
    }
    return false;
}

} // namespace

// Lets QList<Task> travel through the test data columns. The macro has to stand outside any
// namespace and before the first use of the type in a column.
Q_DECLARE_METATYPE(Task)

class TestBoostButtons : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls initTestCase() once, but init() and cleanup() around every data row, so each row
    // of a table starts with a new m_server.
    void initTestCase();
    void init();
    void cleanup();

    void shows_data();
    void shows();
    void boostShowsAtOnceAndFollowsQueue();
    void busyDisablesEverything();
    void answerLine_data();
    void answerLine();
    void costConsentResends();
    void takeBackSetsLocalOff();
    void offlinePressIsAnswered();
    void shots_data();
    void shots();

private:
    // Puts these tasks in the live queue and waits until it shows them.
    void queue(const QList<Task> &tasks);

    // Answers the presses; replaced for each row, which also drops the replies and the request log
    // of the row before.
    std::unique_ptr<FakeLabServer> m_server;
    // Feeds the shared live queue. Its port is handed over once, so it has to live as long as the
    // test object.
    std::unique_ptr<FakeLabServer> m_queueServer;
};

void TestBoostButtons::initTestCase()
{
    VLSymbolIcons::setThemeIconsEnabled(false);
    m_queueServer = std::make_unique<FakeLabServer>();
    QVERIFY(m_queueServer->listen());
    VLQueueLive::shared().port = m_queueServer->port();
    // An empty list stands ready before the first refresh, so the live queue gets a valid answer
    // from the start.
    m_queueServer->setJson("GET", statusPath, 200, R"({"items":[]})");
}

void TestBoostButtons::init()
{
    m_server = std::make_unique<FakeLabServer>();
    QVERIFY(m_server->listen());
    VLBoost::setPort(m_server->port());
    VLBoost::setToken(std::nullopt);
    // The snapshot is shared by all tests. Without this wait a boosted "t1" from one row could
    // still decide what the next row's view shows.
    queue({});
}

void TestBoostButtons::cleanup()
{
    m_server.reset();
}

void TestBoostButtons::queue(const QList<Task> &tasks)
{
    QByteArray json = "[";
    // The size is 1 while only the opening bracket is there, so the first task gets no comma and
    // later ones do.
    for (const Task &t : tasks)
        json += (json.size() > 1 ? "," : "") + t.json();
    json += "]";
    // The reply has to be in place before refresh(), or the fetch would bring back the previous
    // list.
    m_queueServer->setJson("GET", statusPath, 200, R"({"items":)" + json + "}");
    VLQueueLive::shared().start();
    VLQueueLive::shared().refresh();
    const auto arrived = [&tasks] {
        const QList<VLQueueItem> items = VLQueueLive::shared().snapshot().items;
        // The count is compared first: it rules out leftover items, which the search below would
        // not notice, and for an empty list it is the whole check.
        if (items.size() != tasks.size())
            return false;
        for (const Task &t : tasks) {
            if (std::none_of(items.begin(), items.end(), [&t](const VLQueueItem &item) { return t.shownBy(item); }))
                return false;
        }
        return true;
    };
    // Polls while the event loop runs, because the fetch started above can finish only there.
    QTRY_VERIFY(arrived());
}

// Each row sets the status given by the host against the live queue. An empty live list leaves the
// host's status in charge; a live task with the same id overrides it.
void TestBoostButtons::shows_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("status"); // as the host knows it
    QTest::addColumn<QList<Task>>("live"); // the live queue
    QTest::addColumn<QStringList>("texts");

    const QString priority = QStringLiteral("⚡ Приоритет");
    const QString power = QStringLiteral("🚀 Ускорить");
    const QString back = QStringLiteral("Снять");
    // Without an id nothing is offered, even though "queued" alone would give the priority button.
    QTest::newRow("no id") << QString() << "queued" << QList<Task>() << QStringList();
    QTest::newRow("done, not boosted") << "t1"
                                       << "done" << QList<Task>() << QStringList();
    // A queued task gets priority only; the power button joins it for "working" and "verify".
    QTest::newRow("queued") << "t1"
                            << "queued" << QList<Task>() << QStringList { priority };
    QTest::newRow("working") << "t1"
                             << "working" << QList<Task>() << QStringList { priority, power };
    QTest::newRow("verify") << "t1"
                            << "verify" << QList<Task>() << QStringList { priority, power };
    QTest::newRow("live status wins") << "t1"
                                      << "done" << QList<Task> { task("t1", "working") }
                                      << QStringList { priority, power };
    // A boost by priority turns the priority button into a state label, while power can still be
    // added. In the next row power is on as well, so only taking back remains.
    QTest::newRow("working, priority boost") << "t1"
                                             << "working" << QList<Task> { task("t1", "working", "true") }
                                             << QStringList { QStringLiteral("⚡ в приоритете"), power, back };
    QTest::newRow("working, power boost") << "t1"
                                          << "working" << QList<Task> { task("t1", "working", "true", true) }
                                          << QStringList { QStringLiteral("🚀 ускорена"), back };
    // The live "done" beats the host's "queued". A finished task that is still boosted keeps its
    // label and the button to take the boost back, but loses power.
    QTest::newRow("done, boosted") << "t1"
                                   << "queued" << QList<Task> { task("t1", "done", "true") }
                                   << QStringList { QStringLiteral("⚡ в приоритете"), back };
}

void TestBoostButtons::shows()
{
    QFETCH(QString, id);
    QFETCH(QString, status);
    QFETCH(QList<Task>, live);
    QFETCH(QStringList, texts);

    queue(live);
    VLBoostButtons view(id, status, QStringLiteral("test"), false, {});
    view.show();
    QCOMPARE(visible(&view), texts);
    if (texts.contains(QStringLiteral("⚡ в приоритете")) || texts.contains(QStringLiteral("🚀 ускорена"))) {
        auto *state = view.findChild<VLLabel *>(QStringLiteral("vlBoostState"));
        QVERIFY(state->toolTip().startsWith(QStringLiteral("Первая в очереди")));
        // Compares two booleans, so it checks both directions: the ending about a stronger model
        // must be there with power and must be missing without it.
        QCOMPARE(state->toolTip().endsWith(QStringLiteral("; модель сильнее, помощники-субагенты")),
            texts.contains(QStringLiteral("🚀 ускорена")));
    }
    if (VLPillButton *button = pill(&view, QStringLiteral("🚀 Ускорить")))
        QCOMPARE(button->toolTip(), VLBoostButtons::helpPower);
}

void TestBoostButtons::boostShowsAtOnceAndFollowsQueue()
{
    // "false" makes a task without a boost, so the label seen after the press cannot come from the
    // queue.
    queue({ task("t1", "queued", "false") });
    m_server->setJson("POST", "/api/queue", 200, R"({"ok":true,"done":["в начале очереди"]})");
    // Declared before the view, because the callback holds a reference to it.
    int done = 0;
    VLBoostButtons view(
        QStringLiteral("t1"), QStringLiteral("queued"), QStringLiteral("test"), true, [&done] { ++done; });
    view.show();
    QTest::mouseClick(pill(&view, QStringLiteral("⚡ Приоритет")), Qt::LeftButton);
    QTRY_COMPARE(done, 1);
    const QJsonObject body = QJsonDocument::fromJson(m_server->requests("/api/queue").first().body).object();
    // Compares the whole object: a plain priority press must carry neither "power" nor "okCost".
    QCOMPARE(body, (QJsonObject { { "action", "boost" }, { "id", "t1" }, { "via", "test" } }));
    // Boosted at once, though the queue still says otherwise; compact: no answer line.
    QCOMPARE(view.local(), std::optional<bool>(true));
    QCOMPARE(visible(&view), (QStringList { QStringLiteral("⚡ в приоритете"), QStringLiteral("Снять") }));

    // Once the queue reports the boost itself, the local value is dropped. The texts must stay the
    // same across that handover.
    queue({ task("t1", "queued", "true") });
    QTRY_VERIFY(!view.local().has_value());
    QCOMPARE(visible(&view), (QStringList { QStringLiteral("⚡ в приоритете"), QStringLiteral("Снять") }));
}

void TestBoostButtons::busyDisablesEverything()
{
    queue({ task("t1", "working", "true") });
    FakeLabServer::Reply held;
    // The held reply keeps the request open, so the busy state lasts while the checks below look
    // at it.
    held.mode = FakeLabServer::Mode::hold;
    m_server->setReply("POST", "/api/queue", held);
    VLBoostButtons view(QStringLiteral("t1"), QStringLiteral("working"), QStringLiteral("test"), false, {});
    view.show();
    // Makes sure the spinner seen later was brought up by the press.
    QVERIFY(!anySpinner(&view));
    QTest::mouseClick(pill(&view, QStringLiteral("🚀 Ускорить")), Qt::LeftButton);
    QTRY_VERIFY(view.busy());
    QTRY_VERIFY(anySpinner(&view));
    // Covers the take-back button too, not just the one that was pressed.
    for (auto *button : view.findChildren<VLPillButton *>()) {
        if (button->isVisibleTo(&view))
            QVERIFY2(!button->isEnabled(), qPrintable(button->text()));
    }
}

// Compact hides the answer after a success but not after a failure. The "done" entries are joined
// by line breaks, so ["a","b"] reads "a\nb"; a failure shows its "error" text, even when "warn" is
// there too.
void TestBoostButtons::answerLine_data()
{
    QTest::addColumn<bool>("compact");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("line"); // empty: none shown

    QTest::newRow("full, success") << false << QByteArray(R"({"ok":true,"done":["a","b"]})") << "a\nb";
    QTest::newRow("compact, success") << true << QByteArray(R"({"ok":true,"done":["a"]})") << QString();
    QTest::newRow("compact, failure") << true << QByteArray(R"({"ok":false,"error":"занято"})")
                                      << "⚠️ занято";
    QTest::newRow("compact, consent") << true
                                      << QByteArray(R"({"ok":false,"needOk":true,"warn":"дороже","error":"нужно"})")
                                      << "⚠️ нужно";
}

void TestBoostButtons::answerLine()
{
    QFETCH(bool, compact);
    QFETCH(QByteArray, reply);
    QFETCH(QString, line);

    m_server->setJson("POST", "/api/queue", 200, reply);
    VLBoostButtons view(QStringLiteral("t1"), QStringLiteral("queued"), QStringLiteral("test"), compact, {});
    view.show();
    QTest::mouseClick(pill(&view, QStringLiteral("⚡ Приоритет")), Qt::LeftButton);
    QTRY_VERIFY(view.res().has_value());
    QTRY_VERIFY(!view.busy());
    auto *answer = view.findChild<VLLabel *>(QStringLiteral("vlBoostAnswer"));
    if (line.isEmpty()) {
        // Either way of showing no answer passes: no label made, or one that is hidden.
        QVERIFY(!answer || !answer->isVisibleTo(&view));
        return;
    }
    QVERIFY(answer && answer->isVisibleTo(&view));
    QCOMPARE(answer->text(), line);
    // The text comes from the server, so plain format keeps any markup in it from being rendered.
    QCOMPARE(answer->textFormat(), Qt::PlainText);
    // A refused boost must leave no local value, or the view would claim a boost that was not
    // granted.
    if (!view.res()->ok)
        QVERIFY(view.local() == std::nullopt);
}

void TestBoostButtons::costConsentResends()
{
    // The first answer asks for consent. The live queue is empty here, so the host's "working" is
    // what brings up the power button.
    m_server->setJson("POST", "/api/queue", 200,
        R"({"ok":false,"needOk":true,"warn":"Vuzuz стоит дороже","error":"нужно согласие"})");
    int done = 0;
    VLBoostButtons view(
        QStringLiteral("t1"), QStringLiteral("working"), QStringLiteral("test"), true, [&done] { ++done; });
    view.show();
    QTest::mouseClick(pill(&view, QStringLiteral("🚀 Ускорить")), Qt::LeftButton);
    QTRY_VERIFY(pill(&view, QStringLiteral("💸 Подтвердить Vuzuz (дороже)")));
    VLPillButton *confirm = pill(&view, QStringLiteral("💸 Подтвердить Vuzuz (дороже)"));
    QCOMPARE(confirm->toolTip(), QStringLiteral("Vuzuz стоит дороже"));
    // A request for consent is not a success, so the callback has not run yet.
    QCOMPARE(done, 0);

    m_server->setJson("POST", "/api/queue", 200, R"({"ok":true,"done":["ускорена"]})");
    // With the log cleared, first() below is the confirming request and not the original press.
    m_server->clearLog();
    QTest::mouseClick(confirm, Qt::LeftButton);
    QTRY_COMPARE(done, 1);
    const QJsonObject body = QJsonDocument::fromJson(m_server->requests("/api/queue").first().body).object();
    // Confirming repeats the same boost with "okCost" added, and "power" has to survive from the
    // first press.
    QCOMPARE(body,
        (QJsonObject {
            { "action", "boost" }, { "id", "t1" }, { "via", "test" }, { "power", true }, { "okCost", true } }));
    // The new answer has no consent wanted: the button is gone.
    QTRY_VERIFY(!pill(&view, QStringLiteral("💸 Подтвердить Vuzuz (дороже)")));
}

void TestBoostButtons::takeBackSetsLocalOff()
{
    queue({ task("t1", "queued", "true") });
    m_server->setJson("POST", "/api/queue", 200, R"({"ok":true,"done":["снято"]})");
    VLBoostButtons view(QStringLiteral("t1"), QStringLiteral("queued"), QStringLiteral("test"), false, {});
    view.show();
    QTest::mouseClick(pill(&view, QStringLiteral("Снять")), Qt::LeftButton);
    // The queue still reports the boost, so the local false has to win for the priority button to
    // come back at once.
    QTRY_COMPARE(view.local(), std::optional<bool>(false));
    QCOMPARE(visible(&view), (QStringList { QStringLiteral("⚡ Приоритет"), QStringLiteral("снято") }));
}

void TestBoostButtons::offlinePressIsAnswered()
{
    VLBoost::setPort(FakeLabServer::unusedPort());
    VLBoostButtons view(QStringLiteral("t1"), QStringLiteral("queued"), QStringLiteral("test"), true, {});
    view.show();
    QTest::mouseClick(pill(&view, QStringLiteral("⚡ Приоритет")), Qt::LeftButton);
    // The press returns at once; the answer comes later.
    QVERIFY(view.busy());
    QTRY_VERIFY(view.res().has_value());
    QCOMPARE(view.res()->text(), QStringLiteral("⚠️ Nimbrel не запущен"));
    // The view is compact, yet the failure is still shown as an answer line.
    QVERIFY(visible(&view).contains(QStringLiteral("⚠️ Nimbrel не запущен")));
}

void TestBoostButtons::shots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<double>("textScale");
    QTest::newRow("light") << false << 1.0;
    QTest::newRow("dark") << true << 1.0;
    QTest::newRow("light-large") << false << 1.3;
}

void TestBoostButtons::shots()
{
    QFETCH(bool, dark);
    QFETCH(double, textScale);
    Look::shared().setTextScale(textScale);
    // "t1" is left out on purpose: its view relies on the host's "working" and shows the unboosted
    // buttons, beside one boosted by priority and one with power.
    queue({ task("t2", "working", "true"), task("t3", "working", "true", true) });
    m_server->setJson("POST", "/api/queue", 200,
        R"({"ok":false,"needOk":true,"warn":"Vuzuz стоит дороже","error":"нужно согласие"})");

    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    auto *asking
        = new VLBoostButtons(QStringLiteral("t1"), QStringLiteral("working"), QStringLiteral("test"), true, {});
    column->addWidget(asking);
    column->addWidget(
        new VLBoostButtons(QStringLiteral("t2"), QStringLiteral("working"), QStringLiteral("test"), true, {}));
    column->addWidget(
        new VLBoostButtons(QStringLiteral("t3"), QStringLiteral("working"), QStringLiteral("test"), true, {}));
    column->addStretch(1);
    std::unique_ptr<QWidget> host(LabShots::window(page, dark, QSize(320, 200)));
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    // Brings the first view to the consent question, so that the confirm button is in the picture.
    QTest::mouseClick(pill(asking, QStringLiteral("🚀 Ускорить")), Qt::LeftButton);
    QTRY_VERIFY(pill(asking, QStringLiteral("💸 Подтвердить Vuzuz (дороже)")));
    // The tab reason makes this count as keyboard focus, so the picture can include the focus
    // ring.
    pill(asking, QStringLiteral("💸 Подтвердить Vuzuz (дороже)"))->setFocus(Qt::TabFocusReason);
    // Lets pending repaints happen before the window is saved.
    QCoreApplication::processEvents();
    QVERIFY(LabShots::save(host.get(), QStringLiteral("lab-boost-%1").arg(QTest::currentDataTag())));
    // The text scale is shared, so the 1.3 of the last row must not stay behind.
    Look::shared().reset();
}

QTEST_MAIN(TestBoostButtons)
#include "tst_boostbuttons.moc"
