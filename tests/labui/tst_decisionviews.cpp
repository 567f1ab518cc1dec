/*
 * Tests the view that answers a permission request or a queue question, and the bar that switches
 * the automatic mode, against a fake server made anew for each test row. A press on the decision
 * view posts to /api/decide when it holds a permission and to /api/queue when it has just a queue
 * id. Some tests hold the reply to look at the busy state, others answer it and read the resulting
 * note. The bar gets its state from a VLDecisionStore, which must have read the mode before the
 * options can be pressed. Ports, token and text scale are shared settings, so they are put back
 * after use.
 */
#include "Velmora/lab/DecisionStore.h"
#include "Velmora/lab/Decisions.h"
#include "Velmora/lab/views/AutoModeBar.h"
#include "Velmora/lab/views/DecisionButtons.h"
#include "Velmora/lab/views/PillButton.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/Spinner.h"
#include "Velmora/ui/SymbolIcons.h"
#include "labui/LabShots.h"
#include "support/FakeLabServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// Serves two purposes: GET reads the settings with the mode, POST switches it. Tests that count
// requests here have to tell the methods apart.
const QByteArray chief = "/api/chief";
const QByteArray pending = "/api/pending?all=1";

// A sample permission whose full argument differs from the short one: it has a second line and a
// tag, so a test can tell which of the two is used and whether markup is left alone.
VLPerm perm(bool macOnly)
{
    VLPerm p;
    p.id = QStringLiteral("p1");
    p.tool = QStringLiteral("Bash");
    p.arg = QStringLiteral("rm -rf build");
    p.project = QStringLiteral("tossline");
    p.macOnly = macOnly;
    p.fullArg = QStringLiteral("rm -rf build\n&& make <b>all</b>");
    return p;
}

using LabShots::child;
using LabShots::shown;

} // namespace

class TestDecisionViews : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void itemShapes_data();
    void itemShapes();
    void titleIsPlainAndWholeArgumentReadable();
    void allowAndDenySendAndShowTheResult_data();
    void allowAndDenySendAndShowTheResult();
    void failureEnablesAgain();
    void nothingToSendKeepsButtonsUsable();
    void sendTrimsClearsAndSkipsBlank_data();
    void sendTrimsClearsAndSkipsBlank();
    void offlineAnswerIsShown();
    void disabledSendLooksDisabled_data();
    void disabledSendLooksDisabled();

    void barFollowsStore_data();
    void barFollowsStore();
    void barOptionSwitchesMode();
    void shots_data();
    void shots();

private:
    void setMode(const QByteArray &mode);

    // Made anew for each row, so the replies and the request log start empty.
    std::unique_ptr<FakeLabServer> m_server;
};

void TestDecisionViews::initTestCase()
{
    VLSymbolIcons::setThemeIconsEnabled(false);
}

void TestDecisionViews::init()
{
    m_server = std::make_unique<FakeLabServer>();
    QVERIFY(m_server->listen());
    // The port is a shared setting, so it has to be given again for each new server.
    VLDecisions::setPortForTesting(m_server->port());
    VLDecisions::setToken(std::nullopt);
}

void TestDecisionViews::cleanup()
{
    m_server.reset();
    // Takes back the port of the server just destroyed, including the unused one set by
    // offlineAnswerIsShown().
    VLDecisions::setPortForTesting(0);
    VLDecisions::setToken(std::nullopt);
}

// A permission decides the title's symbol even when there is a queue id too. The text field needs
// a queue id, and a permission marked for the Mac alone removes both buttons and field, as the
// last row shows.
void TestDecisionViews::itemShapes_data()
{
    QTest::addColumn<bool>("hasPerm");
    QTest::addColumn<bool>("macOnly");
    QTest::addColumn<bool>("hasQueue");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("buttons");
    QTest::addColumn<bool>("field");

    QTest::newRow("permission") << true << false << false << QStringLiteral("🔒 Run it") << true << false;
    QTest::newRow("queue question") << false << false << true << QStringLiteral("❓ Run it") << true << true;
    QTest::newRow("both") << true << false << true << QStringLiteral("🔒 Run it") << true << true;
    QTest::newRow("mac only") << true << true << false << QStringLiteral("🔒 Run it") << false << false;
    QTest::newRow("mac only with queue") << true << true << true << QStringLiteral("🔒 Run it") << false << false;
}

void TestDecisionViews::itemShapes()
{
    QFETCH(bool, hasPerm);
    QFETCH(bool, macOnly);
    QFETCH(bool, hasQueue);
    QFETCH(QString, title);
    QFETCH(bool, buttons);
    QFETCH(bool, field);

    // The queue id and the permission are independent, and either can be absent; the rows combine
    // them to cover each shape of the view.
    VLDecisionButtons view(QStringLiteral("Run it"),
        hasQueue ? std::optional<QString>(QStringLiteral("q1")) : std::nullopt,
        hasPerm ? std::optional<VLPerm>(perm(macOnly)) : std::nullopt, {});
    view.show();
    QCOMPARE(child<VLLabel>(&view, "vlDecisionTitle")->text(), title);
    QCOMPARE(shown(&view, "vlDecisionAllow"), buttons);
    QCOMPARE(shown(&view, "vlDecisionDeny"), buttons);
    QCOMPARE(shown(&view, "vlDecisionText"), field);
    QCOMPARE(shown(&view, "vlDecisionSend"), field);
    // The label must show for the Mac-only rows and stay hidden in the others, so a normal item
    // does not look locked.
    QCOMPARE(shown(&view, "vlDecisionMacOnly"), macOnly);
    if (macOnly)
        QCOMPARE(child<VLLabel>(&view, "vlDecisionMacOnly")->text(), QStringLiteral("только на Mac"));
    // The view is idle until something is pressed.
    QVERIFY(!shown(&view, "vlDecisionSpinner"));
}

void TestDecisionViews::titleIsPlainAndWholeArgumentReadable()
{
    const VLPerm p = perm(false);
    VLDecisionButtons view(p.human(), std::nullopt, p, {});
    auto *title = child<VLLabel>(&view, "vlDecisionTitle");
    QCOMPARE(title->textFormat(), Qt::PlainText);
    // The title may show a shortened command, so the tool tip has to carry the whole argument,
    // second line included.
    QCOMPARE(title->toolTip(), p.fullArg);
}

// The view always gets the queue id "q1", so the permission rows also show that a permission goes
// to /api/decide first. A "late" reply counts as an answer given elsewhere, and a queue task gets
// the same note for yes and no.
void TestDecisionViews::allowAndDenySendAndShowTheResult_data()
{
    QTest::addColumn<bool>("hasPerm");
    QTest::addColumn<bool>("allow");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("note");

    QTest::newRow("allow permission") << true << true << QByteArray("/api/decide") << QByteArray("{}")
                                      << QStringLiteral("✅ Разрешено");
    QTest::newRow("deny permission") << true << false << QByteArray("/api/decide") << QByteArray("{}")
                                     << QStringLiteral("⛔ Отклонено");
    QTest::newRow("decided elsewhere") << true << true << QByteArray("/api/decide") << QByteArray(R"({"late":true})")
                                       << QStringLiteral("уже решено");
    QTest::newRow("allow queue task") << false << true << QByteArray("/api/queue") << QByteArray("{}")
                                      << QStringLiteral("✅ Ответ передан — задача продолжается");
    QTest::newRow("deny queue task") << false << false << QByteArray("/api/queue") << QByteArray("{}")
                                     << QStringLiteral("✅ Ответ передан — задача продолжается");
}

void TestDecisionViews::allowAndDenySendAndShowTheResult()
{
    QFETCH(bool, hasPerm);
    QFETCH(bool, allow);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, reply);
    QFETCH(QString, note);

    // The answer waits until the test has seen the busy state.
    FakeLabServer::Reply held;
    held.mode = FakeLabServer::Mode::hold;
    m_server->setReply("POST", path, held);
    int done = 0;
    VLDecisionButtons view(QStringLiteral("Run it"), QStringLiteral("q1"),
        hasPerm ? std::optional<VLPerm>(perm(false)) : std::nullopt, [&done] { ++done; });
    view.show();
    QTest::mouseClick(child<VLPillButton>(&view, allow ? "vlDecisionAllow" : "vlDecisionDeny"), Qt::LeftButton);
    // Checked right after the click with no event loop in between: the view has to lock itself at
    // once, or a second click could send the answer twice.
    QVERIFY(view.busy());
    QVERIFY(shown(&view, "vlDecisionSpinner"));
    QVERIFY(!child<VLPillButton>(&view, "vlDecisionAllow")->isEnabled());
    QVERIFY(!child<VLPillButton>(&view, "vlDecisionDeny")->isEnabled());
    // The request leaves only when the event loop runs, so its arrival has to be waited for before
    // the body is read.
    QTRY_COMPARE(m_server->requests(path).size(), 1);

    const QJsonObject body = QJsonDocument::fromJson(m_server->requests(path).first().body).object();
    if (hasPerm) {
        QCOMPARE(body.value("id").toString(), QStringLiteral("p1"));
        QCOMPARE(body.value("allow").toBool(), allow);
    } else {
        // Without a permission the press becomes a text reply to the queue question, using the
        // fixed yes or no wording.
        QCOMPARE(body.value("id").toString(), QStringLiteral("q1"));
        QCOMPARE(body.value("text").toString(), allow ? VLDecisions::yes : VLDecisions::no);
    }

    // Once more, this time answered.
    m_server->setJson("POST", path, 200, reply);
    // Drops the first request, so that the log belongs to the second view alone.
    m_server->clearLog();
    // A second view is needed because the first one is still busy with its held reply.
    VLDecisionButtons second(QStringLiteral("Run it"), QStringLiteral("q1"),
        hasPerm ? std::optional<VLPerm>(perm(false)) : std::nullopt, [&done] { ++done; });
    second.show();
    QTest::mouseClick(child<VLPillButton>(&second, allow ? "vlDecisionAllow" : "vlDecisionDeny"), Qt::LeftButton);
    QTRY_VERIFY(!second.busy());
    QCOMPARE(child<VLLabel>(&second, "vlDecisionNote")->text(), note);
    QVERIFY(shown(&second, "vlDecisionNote"));
    QVERIFY(!shown(&second, "vlDecisionSpinner"));
    // The buttons come back after a success as well, not just after a failure.
    QVERIFY(child<VLPillButton>(&second, "vlDecisionAllow")->isEnabled());
    // Both views share this counter. One means that the second called back once and the first,
    // still unanswered, did not.
    QCOMPARE(done, 1);
}

// A server error has to release the view for another try: the note carries a warning sign, the
// button works again and the callback does not run, as nothing was decided.
void TestDecisionViews::failureEnablesAgain()
{
    m_server->setJson("POST", "/api/decide", 500, R"({"error":"broken"})");
    int done = 0;
    VLDecisionButtons view(QStringLiteral("Run it"), std::nullopt, perm(false), [&done] { ++done; });
    view.show();
    QTest::mouseClick(child<VLPillButton>(&view, "vlDecisionAllow"), Qt::LeftButton);
    QTRY_VERIFY(!view.busy());
    QVERIFY(view.note().startsWith(QStringLiteral("⚠️ ")));
    QVERIFY(child<VLPillButton>(&view, "vlDecisionAllow")->isEnabled());
    QCOMPARE(done, 0);
}

// With neither a permission nor a queue id the buttons are there but have no target. A press must
// then leave the view idle, because no answer would ever come to end the busy state.
void TestDecisionViews::nothingToSendKeepsButtonsUsable()
{
    VLDecisionButtons view(QStringLiteral("Run it"), std::nullopt, std::nullopt, {});
    view.show();
    QTest::mouseClick(child<VLPillButton>(&view, "vlDecisionAllow"), Qt::LeftButton);
    QTest::mouseClick(child<VLPillButton>(&view, "vlDecisionDeny"), Qt::LeftButton);
    QVERIFY(!view.busy());
    QVERIFY(child<VLPillButton>(&view, "vlDecisionAllow")->isEnabled());
    QVERIFY(child<VLPillButton>(&view, "vlDecisionDeny")->isEnabled());
    QVERIFY(!shown(&view, "vlDecisionSpinner"));
    QVERIFY(m_server->requests().isEmpty());
}

// Blank means empty after trimming, so tabs and spaces alone keep the send button off. In the
// first row the two leading spaces and the trailing space and tab are cut, while those between the
// words stay.
void TestDecisionViews::sendTrimsClearsAndSkipsBlank_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("sent"); // empty: nothing is sent

    QTest::newRow("words") << QStringLiteral("  use the cache \t") << true << QStringLiteral("use the cache");
    QTest::newRow("spaces") << QStringLiteral("   ") << false << QString();
    QTest::newRow("tabs") << QStringLiteral("\t\t") << false << QString();
    QTest::newRow("empty") << QString() << false << QString();
}

void TestDecisionViews::sendTrimsClearsAndSkipsBlank()
{
    QFETCH(QString, typed);
    QFETCH(bool, enabled);
    QFETCH(QString, sent);

    FakeLabServer::Reply held;
    // Holding the reply shows that the field is cleared by the sending itself and not by the
    // answer.
    held.mode = FakeLabServer::Mode::hold;
    m_server->setReply("POST", "/api/queue", held);
    VLDecisionButtons view(QStringLiteral("Which one?"), QStringLiteral("q9"), std::nullopt, {});
    view.show();
    auto *field = child<QLineEdit>(&view, "vlDecisionText");
    field->setText(typed);
    QCOMPARE(child<QPushButton>(&view, "vlDecisionSend")->isEnabled(), enabled);
    // Sends with the Return key instead of the button, so the check for blank text has to hold on
    // this path too.
    QTest::keyClick(field, Qt::Key_Return);
    if (sent.isEmpty()) {
        QVERIFY(!view.busy());
        // Blank input is left as typed; only text that was sent is cleared.
        QCOMPARE(field->text(), typed);
        QVERIFY(m_server->requests().isEmpty());
        return;
    }
    // The field is emptied at once, before any answer.
    QVERIFY(view.busy());
    QVERIFY(field->text().isEmpty());
    // Off again, with the field now empty and the request still open.
    QVERIFY(!child<QPushButton>(&view, "vlDecisionSend")->isEnabled());
    QTRY_COMPARE(m_server->requests("/api/queue").size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(m_server->requests("/api/queue").first().body).object();
    QCOMPARE(body.value("id").toString(), QStringLiteral("q9"));
    QCOMPARE(body.value("text").toString(), sent);
}

void TestDecisionViews::offlineAnswerIsShown()
{
    // Nothing listens on this port, so the connection fails. The note then has to say that the
    // program is not running, and the view must not stay busy.
    VLDecisions::setPortForTesting(FakeLabServer::unusedPort());
    VLDecisionButtons view(QStringLiteral("Run it"), std::nullopt, perm(false), {});
    view.show();
    QTest::mouseClick(child<VLPillButton>(&view, "vlDecisionDeny"), Qt::LeftButton);
    QTRY_VERIFY(!view.busy());
    QCOMPARE(view.note(), QStringLiteral("⚠️ ") + VLDecisions::notRunning);
}

// Both looks are tested, as the contrast between button and page differs between them.
void TestDecisionViews::disabledSendLooksDisabled_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// "Отправить" with nothing typed shows it cannot be used: it stands out from the page clearly less
// than when it can, though it is still seen.
void TestDecisionViews::disabledSendLooksDisabled()
{
    QFETCH(bool, dark);
    auto *view = new VLDecisionButtons(QStringLiteral("Продолжить сборку?"), QStringLiteral("q1"), std::nullopt, {});
    std::unique_ptr<QWidget> host(LabShots::window(view, dark, QSize(320, 90)));
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    auto *field = child<QLineEdit>(view, "vlDecisionText");
    auto *send = child<QPushButton>(view, "vlDecisionSend");
    const QString tag = QString::fromLatin1(QTest::currentDataTag());

    // Any text that is not blank will do; it switches the button on for the first measurement.
    field->setText(QStringLiteral("да"));
    QVERIFY(send->isEnabled());
    const double enabled = LabShots::ink(host.get(), send);
    QVERIFY(LabShots::save(host.get(), QStringLiteral("lab-decision-send-enabled-") + tag));
    // Same window and same button, so the enabled state is the only thing that changes between the
    // two measurements.
    field->clear();
    QVERIFY(!send->isEnabled());
    const double disabled = LabShots::ink(host.get(), send);
    QVERIFY(LabShots::save(host.get(), QStringLiteral("lab-decision-send-disabled-") + tag));
    // Printed even when the test passes, which helps when the limits below have to be adjusted.
    qInfo("ink enabled %.1f, disabled %.1f", enabled, disabled);
    // The limits are relative to the enabled value: at 50, the disabled one must lie between 10
    // and 35. Above that the button still looks usable, below it nearly vanishes.
    QVERIFY2(disabled < 0.7 * enabled, qPrintable(QStringLiteral("%1 of %2").arg(disabled).arg(enabled)));
    QVERIFY2(disabled > 0.2 * enabled, qPrintable(QStringLiteral("%1 of %2").arg(disabled).arg(enabled)));
}

// Sets what the next refresh of a store will read; a store that has already read keeps its value
// until then. The mode is pasted in unescaped: "off" gives {"settings":{"auto":"off"}}, and an
// empty mode gives settings without any.
void TestDecisionViews::setMode(const QByteArray &mode)
{
    m_server->setJson(
        "GET", chief, 200, mode.isEmpty() ? QByteArray("{}") : R"({"settings":{"auto":")" + mode + "\"}}");
    // An empty list of pending items, so that the bar tests deal with the mode alone.
    m_server->setJson("GET", pending, 200, "[]");
}

// "think" and "yes" both light option A, and just "off" lights B. Before the first reading neither
// is lit, and the row is disabled at half opacity.
void TestDecisionViews::barFollowsStore_data()
{
    QTest::addColumn<QByteArray>("mode"); // empty: never read
    QTest::addColumn<bool>("aOn");
    QTest::addColumn<bool>("bOn");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<qreal>("opacity");

    QTest::newRow("not read yet") << QByteArray() << false << false << false << 0.5;
    QTest::newRow("think") << QByteArray("think") << true << false << true << 1.0;
    QTest::newRow("yes") << QByteArray("yes") << true << false << true << 1.0;
    QTest::newRow("off") << QByteArray("off") << false << true << true << 1.0;
}

void TestDecisionViews::barFollowsStore()
{
    QFETCH(QByteArray, mode);
    QFETCH(bool, aOn);
    QFETCH(bool, bOn);
    QFETCH(bool, enabled);
    QFETCH(qreal, opacity);

    VLDecisionStore store;
    VLAutoModeBar bar(store);
    bar.show();
    // The row with an empty mode never refreshes, which leaves the store in its unread state.
    if (!mode.isEmpty()) {
        setMode(mode);
        store.refresh();
        // The mode arrives asynchronously. The checks below compare at once, so they need it to be
        // there already.
        QTRY_VERIFY(store.autoMode().has_value());
    }
    auto *a = child<VLModeOption>(&bar, "vlModeA");
    auto *b = child<VLModeOption>(&bar, "vlModeB");
    QCOMPARE(a->text(), QStringLiteral("A · ") + VLDecisions::titleA);
    QCOMPARE(b->text(), QStringLiteral("B · ") + VLDecisions::titleB);
    QCOMPARE(a->toolTip(), VLDecisions::helpA);
    QCOMPARE(b->toolTip(), VLDecisions::helpB);
    QCOMPARE(a->isOn(), aOn);
    QCOMPARE(b->isOn(), bOn);
    QCOMPARE(a->isEnabled(), enabled);
    QCOMPARE(b->isEnabled(), enabled);
    QCOMPARE(bar.rowOpacity(), opacity);
}

// Switches from B to A and counts the posts, to show that pressing the lit option sends nothing
// and pressing the other sends exactly one.
void TestDecisionViews::barOptionSwitchesMode()
{
    setMode("off");
    m_server->setJson("POST", chief, 200, "{}");
    VLDecisionStore store;
    auto *trailing = new QPushButton(QStringLiteral("Extra"));
    // The name is needed so that shown() can find the extra button inside the bar.
    trailing->setObjectName(QStringLiteral("trailing"));
    VLAutoModeBar bar(store, trailing);
    bar.show();
    store.refresh();
    // The options are disabled until the mode is known, so a press before this point would do
    // nothing.
    QTRY_COMPARE(store.autoMode(), std::optional<QString>(QStringLiteral("off")));
    QVERIFY(shown(&bar, "trailing"));

    // The option already on sends nothing.
    QTest::mouseClick(child<VLModeOption>(&bar, "vlModeB"), Qt::LeftButton);
    // The server takes the switch: its settings read "think" from now on.
    m_server->setJson("GET", chief, 200, R"({"settings":{"auto":"think"}})");
    QTest::mouseClick(child<VLModeOption>(&bar, "vlModeA"), Qt::LeftButton);
    // Reads and switches share one path, so only the POST requests are counted; each comparison
    // adds 1 or 0.
    const auto posts = [this] {
        int count = 0;
        for (const FakeLabServer::Request &request : m_server->requests(chief))
            count += request.method == "POST";
        return count;
    };
    QTRY_COMPARE(posts(), 1);
    // The bar follows the store, so the lit option changes only after the store has the new mode.
    QTRY_VERIFY(child<VLModeOption>(&bar, "vlModeA")->isOn());
    QVERIFY(!child<VLModeOption>(&bar, "vlModeB")->isOn());
    // Counted again once the switch is through: had the press on B sent anything, or the switch
    // been sent twice, this would be 2.
    QCOMPARE(posts(), 1);
}

void TestDecisionViews::shots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<double>("textScale");
    QTest::newRow("light") << false << 1.0;
    QTest::newRow("dark") << true << 1.0;
    QTest::newRow("light-large") << false << 1.3;
}

void TestDecisionViews::shots()
{
    QFETCH(bool, dark);
    QFETCH(double, textScale);
    Look::shared().setTextScale(textScale);
    setMode("think");

    // Declared before the window, so it is destroyed after it and the bar never outlives the store
    // it refers to.
    VLDecisionStore store;
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    auto *bar = new VLAutoModeBar(store);
    column->addWidget(bar);
    // This store is never refreshed, so its bar stays in the dimmed state next to the working one.
    // The page is its parent and deletes it.
    auto *offline = new VLAutoModeBar(*new VLDecisionStore(page));
    column->addWidget(offline);
    const VLPerm p = perm(false);
    // The column shows the shapes one below the other: permission with queue id, queue question
    // alone, Mac only, and a permission that is answered further down.
    column->addWidget(new VLDecisionButtons(p.human(), QStringLiteral("q1"), p, {}));
    column->addWidget(new VLDecisionButtons(
        QStringLiteral("Заменить библиотеку сборки на новую?"), QStringLiteral("q2"), std::nullopt, {}));
    column->addWidget(new VLDecisionButtons(p.human(), std::nullopt, perm(true), {}));
    auto *noted = new VLDecisionButtons(p.human(), std::nullopt, p, {});
    column->addWidget(noted);
    column->addStretch(1);
    std::unique_ptr<QWidget> host(LabShots::window(page, dark, QSize(340, 400)));
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    store.refresh();
    // The first bar has to know its mode before the picture, or both bars would look the same.
    QTRY_VERIFY(store.autoMode().has_value());
    m_server->setJson("POST", "/api/decide", 200, "{}");
    QTest::mouseClick(child<VLPillButton>(noted, "vlDecisionAllow"), Qt::LeftButton);
    // Waits for the note to appear, as it is what this fourth view is there to show.
    QTRY_VERIFY(!noted->note().isEmpty());
    // The keyboard focus ring on the first mode option.
    child<VLModeOption>(bar, "vlModeA")->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    // The row's name goes into the file name, so the three rows do not overwrite each other's
    // pictures.
    QVERIFY(LabShots::save(host.get(), QStringLiteral("lab-decisions-%1").arg(QTest::currentDataTag())));
    // Puts back the shared text scale, which the last row sets to 1.3.
    Look::shared().reset();
}

QTEST_MAIN(TestDecisionViews)
#include "tst_decisionviews.moc"
