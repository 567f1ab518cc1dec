/*
 * Checks the status line, which tells in one line how the AI connection stands, and the connect
 * view, where a service is picked and its key saved. Both take a connection object: a test either
 * sets its state by hand to skip the network, or leaves it fresh so that the widget has to ask the
 * fake server. init() gives that server two services and one model, and a test that needs other
 * replies replaces them before making the widget. Requests the server has recorded show what was
 * asked and what was not.
 */
#include "Velmora/lab/AIConn.h"
#include "Velmora/lab/Decisions.h"
#include "Velmora/lab/views/AIConnectView.h"
#include "Velmora/lab/views/AIStatusLine.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/SymbolIcons.h"
#include "Velmora/ui/SystemColors.h"
#include "labui/LabShots.h"
#include "support/FakeLabServer.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

const QByteArray models = "/api/models";
// Serves two purposes, told apart by method: GET lists the services, POST saves a key.
const QByteArray connections = "/api/connections";
// Two services that differ on purpose: the first is connected and has a hint for its key, the
// second has neither. Tests rely on this order and on the count of two.
const QByteArray twoServices
    = R"({"list":[{"id":"openai","name":"OpenAI","vars":[{"name":"OPENAI_API_KEY","hint":"sk-…"}],"on":true},)"
      R"({"id":"groq","name":"Groq","vars":[{"name":"GROQ_KEY"}]}]})";

using LabShots::child;
using LabShots::shown;

} // namespace

class TestAIViews : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void statusLinePerState_data();
    void statusLinePerState();
    void statusLineRefreshesOnceWhileChecking();
    void statusLineFollowsModelChoice();
    void connectViewOffline();
    void recheckLoadsOnlyWhenReachable_data();
    void recheckLoadsOnlyWhenReachable();
    void pickKeepsOrTakesFirst_data();
    void pickKeepsOrTakesFirst();
    void pickerShowsWholeEntries_data();
    void pickerShowsWholeEntries();
    void keyRules_data();
    void keyRules();
    void failedSaveKeepsKey();
    void goodSaveClearsKeyAndCallsReady_data();
    void goodSaveClearsKeyAndCallsReady();
    void nothingOnThePort();
    void disabledConnectLooksDisabled_data();
    void disabledConnectLooksDisabled();
    void shots_data();
    void shots();

private:
    // Made anew for each data row, so recorded requests and replaced replies do not carry over to
    // the next.
    std::unique_ptr<FakeLabServer> m_server;
};

// Runs once, before the first test, so the setting holds for the whole run.
void TestAIViews::initTestCase()
{
    VLSymbolIcons::setThemeIconsEnabled(false);
}

// Runs before each test function and each of its data rows. The port can be handed on after
// listen() has succeeded; if it fails, the test itself is not run.
void TestAIViews::init()
{
    m_server = std::make_unique<FakeLabServer>();
    QVERIFY(m_server->listen());
    VLDecisions::setPortForTesting(m_server->port());
    VLDecisions::setToken(std::nullopt);
    m_server->setJson("GET", connections, 200, twoServices);
    m_server->setJson("GET", models, 200, R"({"models":[{"id":"m1","label":"Gemma"}]})");
}

// The port and token are global settings, not part of a widget, so they are put back after each
// row, failed or not.
void TestAIViews::cleanup()
{
    m_server.reset();
    VLDecisions::setPortForTesting(0);
    VLDecisions::setToken(std::nullopt);
}

// The colours are asked for with false to match the light scheme the test sets on the line.
// Checking has no row here, as it has no text and starts a request; the next test covers it.
void TestAIViews::statusLinePerState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("dot");

    QTest::newRow("ready") << int(VLAIConn::State::ready) << QStringLiteral("ИИ подключён: Gemma")
                           << VLSystemColor::green(false);
    QTest::newRow("none") << int(VLAIConn::State::none) << QStringLiteral("ИИ не подключён")
                          << VLSystemColor::orange(false);
    QTest::newRow("offline") << int(VLAIConn::State::offline) << QStringLiteral("ИИ: Nimbrel не запущен")
                             << VLSystemColor::gray(false);
}

void TestAIViews::statusLinePerState()
{
    QFETCH(int, state);
    QFETCH(QString, text);
    QFETCH(QColor, dot);

    VLAIConn ai;
    // The model is set in all three rows, so "none" and "offline" also prove that its name stays
    // out of their text.
    ai.setModel(VLAIModel { "m1", "Gemma", "" });
    ai.setState(VLAIConn::State(state));
    VLAIStatusLine line(ai);
    VLEnvironment::setColorScheme(&line, Look::ColorScheme::Light);
    line.show();
    QCOMPARE(line.text(), text);
    QCOMPARE(line.dotColor(), dot);
    // The model's name comes from outside; as plain text, any markup in it is shown as typed and
    // not rendered.
    QCOMPARE(child<VLLabel>(&line, "vlAIStatusText")->textFormat(), Qt::PlainText);
    // Only a line that is still checking asks the server.
    QVERIFY(m_server->requests(models).isEmpty());
}

// A fresh connection starts out checking. The line must then show no text and no dot, ask for the
// models by itself, and do so once.
void TestAIViews::statusLineRefreshesOnceWhileChecking()
{
    VLAIConn ai;
    VLAIStatusLine line(ai);
    line.show();
    // Holds because no event has been handled since show(), so a reply cannot have arrived yet.
    QCOMPARE(line.text(), QString());
    QVERIFY(!line.dotColor().isValid());
    QTRY_COMPARE(line.text(), QStringLiteral("ИИ подключён: Gemma"));
    QCOMPARE(m_server->requests(models).size(), 1);
}

void TestAIViews::statusLineFollowsModelChoice()
{
    VLAIConn ai;
    ai.setModel(VLAIModel { "m1", "Gemma", "" });
    ai.setState(VLAIConn::State::ready);
    VLAIStatusLine line(ai);
    // Changed after the line was made. The text is compared without waiting, so the line must
    // follow within the call.
    ai.setModel(VLAIModel { "m2", "Llama", "" });
    QCOMPARE(line.text(), QStringLiteral("ИИ подключён: Llama"));
}

void TestAIViews::connectViewOffline()
{
    VLAIConn ai;
    // Set before the view is made, so the view starts offline and has no reason to load the
    // services.
    ai.setState(VLAIConn::State::offline);
    VLAIConnectView view(ai, {});
    view.show();
    QCOMPARE(child<VLLabel>(&view, "vlAITitle")->text(), QStringLiteral("Nimbrel не запущен"));
    QVERIFY(shown(&view, "vlAIOfflineText"));
    QCOMPARE(child<QPushButton>(&view, "vlAIRecheck")->text(), QStringLiteral("Проверить снова"));
    QVERIFY(shown(&view, "vlAIRecheck"));
    QVERIFY(!shown(&view, "vlAIPicker"));
    QVERIFY(!shown(&view, "vlAIKey"));
    // No services are asked for while the server is known not to run.
    QCoreApplication::processEvents();
    QVERIFY(m_server->requests(connections).isEmpty());
}

void TestAIViews::recheckLoadsOnlyWhenReachable_data()
{
    QTest::addColumn<bool>("reachable");
    QTest::newRow("back") << true;
    QTest::newRow("still gone") << false;
}

// Clicks recheck on an offline view, once with the server there and once with nobody on the port.
// The services may be loaded in the first case alone.
void TestAIViews::recheckLoadsOnlyWhenReachable()
{
    QFETCH(bool, reachable);
    if (!reachable)
        VLDecisions::setPortForTesting(FakeLabServer::unusedPort());
    VLAIConn ai;
    ai.setState(VLAIConn::State::offline);
    // Declared before the view, and so destroyed after it: the callback holds a reference to this
    // counter.
    int ready = 0;
    VLAIConnectView view(ai, [&ready] { ++ready; });
    view.show();
    QTest::mouseClick(child<QPushButton>(&view, "vlAIRecheck"), Qt::LeftButton);
    // Called once in both rows, so the callback reports that the check is over, not that it
    // succeeded.
    QTRY_COMPARE(ready, 1);
    if (reachable) {
        QTRY_COMPARE(view.services().size(), 2);
        QVERIFY(shown(&view, "vlAIPicker"));
        // The title leaves its offline wording as soon as the server answers.
        QCOMPARE(child<VLLabel>(&view, "vlAITitle")->text(), QStringLiteral("ИИ не подключён"));
    } else {
        QCOMPARE(ai.state(), VLAIConn::State::offline);
        QVERIFY(m_server->requests(connections).isEmpty());
        QVERIFY(shown(&view, "vlAIRecheck"));
    }
}

// "google-ai" is the pick to begin with. It is kept when offered, even in last place, gives way to
// the first entry when others are offered without it, and stays when the list is empty.
void TestAIViews::pickKeepsOrTakesFirst_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QString>("pick");
    QTest::addColumn<QStringList>("entries");

    // The tick marks a service whose "on" is true; a service without that field gets none.
    QTest::newRow("no google") << twoServices << "openai" << QStringList { "OpenAI ✓", "Groq" };
    QTest::newRow("google offered last") << QByteArray(
        R"({"list":[{"id":"groq","name":"Groq","vars":[{"name":"K"}]},)"
        R"({"id":"google-ai","name":"Google AI","vars":[{"name":"G"}]}]})")
                                         << "google-ai" << QStringList { "Groq", "Google AI" };
    QTest::newRow("none offered") << QByteArray(R"({"list":[]})") << "google-ai" << QStringList();
}

void TestAIViews::pickKeepsOrTakesFirst()
{
    QFETCH(QByteArray, list);
    QFETCH(QString, pick);
    QFETCH(QStringList, entries);

    m_server->setJson("GET", connections, 200, list);
    VLAIConn ai;
    ai.setState(VLAIConn::State::none);
    VLAIConnectView view(ai, {});
    view.show();
    // In the empty row the size below matches from the start, so waiting for the request is what
    // proves the view asked at all.
    QTRY_COMPARE(m_server->requests(connections).size(), 1);
    QTRY_COMPARE(view.services().size(), entries.size());
    QCOMPARE(view.pick(), pick);
    auto *picker = child<QComboBox>(&view, "vlAIPicker");
    QStringList shownEntries;
    for (int i = 0; i < picker->count(); ++i)
        shownEntries << picker->itemText(i);
    QCOMPARE(shownEntries, entries);
    // With nothing to choose from, the picker is disabled and the key field hidden, as a key would
    // have no service to belong to.
    QCOMPARE(picker->isEnabled(), !entries.isEmpty());
    QCOMPARE(shown(&view, "vlAIKey"), !entries.isEmpty());
}

// In both rows the widest entry comes last and carries the tick, so a width taken from the first
// entry or from the bare name would be too small.
void TestAIViews::pickerShowsWholeEntries_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QString>("widest");
    QTest::newRow("connected mark") << QByteArray(
        R"({"list":[{"id":"groq","name":"Groq","vars":[{"name":"K"}]},)"
        R"({"id":"google-ai","name":"Google AI","vars":[{"name":"G"}],"on":true}]})")
                                    << QStringLiteral("Google AI ✓");
    QTest::newRow("long name") << QByteArray(
        R"({"list":[{"id":"google-ai","name":"Google AI","vars":[{"name":"G"}]},)"
        R"({"id":"openrouter","name":"OpenRouter — все модели","vars":[{"name":"A"}],"on":true}]})")
                               << QStringLiteral("OpenRouter — все модели ✓");
}

// The picker is on screen before the services arrive; filled, it is as wide as its widest entry,
// so the connected mark shows.
void TestAIViews::pickerShowsWholeEntries()
{
    QFETCH(QByteArray, list);
    QFETCH(QString, widest);
    m_server->setJson("GET", connections, 200, list);
    VLAIConn ai;
    ai.setState(VLAIConn::State::none);
    auto *view = new VLAIConnectView(ai, {});
    std::unique_ptr<QWidget> host(LabShots::window(view, false, QSize(340, 300)));
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    QTRY_COMPARE(view->services().size(), 2);
    // Filling the picker changes its size hint; the layout adjusts when the posted events run.
    QCoreApplication::processEvents();
    auto *picker = child<QComboBox>(view, "vlAIPicker");
    // Rebuilds what the style needs to place the parts of the picker. The edit field is the room
    // left for text without frame and arrow, so the picker's full width would say too much.
    QStyleOptionComboBox option;
    option.initFrom(picker);
    option.currentText = widest;
    const QRect field
        = picker->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, picker);
    const int needed = picker->fontMetrics().horizontalAdvance(widest);
    QVERIFY2(field.width() >= needed, qPrintable(QStringLiteral("%1 of %2").arg(field.width()).arg(needed)));
    // The picker with its mark, for a person to look at.
    QVERIFY(LabShots::save(host.get(),
        QStringLiteral("lab-ai-picker-") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-')));
}

// At least three characters must be left after trimming: "  ab  " has six but counts as two, while
// "abc" is just enough.
void TestAIViews::keyRules_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("two characters") << "ab" << false;
    QTest::newRow("spaces only") << "     " << false;
    QTest::newRow("two with spaces") << "  ab  " << false;
    QTest::newRow("three") << "abc" << true;
}

void TestAIViews::keyRules()
{
    QFETCH(QString, key);
    QFETCH(bool, enabled);

    VLAIConn ai;
    ai.setState(VLAIConn::State::none);
    VLAIConnectView view(ai, {});
    view.show();
    // The hint and the key field depend on the picked service, so the list must have arrived
    // first.
    QTRY_COMPARE(view.services().size(), 2);
    auto *field = child<QLineEdit>(&view, "vlAIKey");
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    // openai has a hint, groq none.
    QCOMPARE(child<VLLabel>(&view, "vlAIHint")->text(), QStringLiteral("sk-…"));
    QVERIFY(shown(&view, "vlAIHint"));
    field->setText(key);
    QCOMPARE(child<QPushButton>(&view, "vlAIConnect")->isEnabled(), enabled);
    // Return in the field does not go through the button, so a disabled button alone would not
    // stop a short key.
    if (!enabled) {
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(!view.busy());
        // A save would be a second request on the same path, so a count of one means nothing was
        // sent.
        QVERIFY(m_server->requests(connections).size() == 1); // the list only
    }
}

void TestAIViews::failedSaveKeepsKey()
{
    // Replaces the POST reply alone; the list still loads, so the view gets as far as saving.
    m_server->setJson("POST", connections, 500, R"({"error":"x"})");
    VLAIConn ai;
    ai.setState(VLAIConn::State::none);
    VLAIConnectView view(ai, {});
    view.show();
    QTRY_COMPARE(view.services().size(), 2);
    auto *field = child<QLineEdit>(&view, "vlAIKey");
    field->setText(QStringLiteral("sk-secret"));
    QTest::mouseClick(child<QPushButton>(&view, "vlAIConnect"), Qt::LeftButton);
    // Checked right after the click, before the reply can be handled. The button is disabled
    // meanwhile, which keeps a second click from saving twice.
    QVERIFY(view.busy());
    QVERIFY(!child<QPushButton>(&view, "vlAIConnect")->isEnabled());
    QTRY_VERIFY(!view.busy());
    QVERIFY(!view.error().isEmpty());
    QCOMPARE(child<VLLabel>(&view, "vlAIError")->text(), view.error());
    QVERIFY(shown(&view, "vlAIError"));
    // The key stays after a failure, so the user can try again without typing it anew.
    QCOMPARE(field->text(), QStringLiteral("sk-secret"));
}

// A saved key is not yet a working one. If no model comes after the save, the callback is not
// called and an error asks to check the key.
void TestAIViews::goodSaveClearsKeyAndCallsReady_data()
{
    QTest::addColumn<QByteArray>("modelsAfter");
    QTest::addColumn<int>("ready");
    QTest::addColumn<QString>("error");
    QTest::newRow("a model comes") << QByteArray(R"({"models":[{"id":"m1","label":"Gemma"}]})") << 1 << QString();
    QTest::newRow("no model") << QByteArray(R"({"models":[]})") << 0
                              << QStringLiteral("Ключ сохранён, но моделей нет — проверь ключ");
}

void TestAIViews::goodSaveClearsKeyAndCallsReady()
{
    QFETCH(QByteArray, modelsAfter);
    QFETCH(int, ready);
    QFETCH(QString, error);

    m_server->setJson("POST", connections, 200, R"({"ok":true})");
    // Replaces the model list from init(), which would otherwise make the "no model" row succeed.
    m_server->setJson("GET", models, 200, modelsAfter);
    VLAIConn ai;
    ai.setState(VLAIConn::State::none);
    int readyCalls = 0;
    VLAIConnectView view(ai, [&readyCalls] { ++readyCalls; });
    view.show();
    QTRY_COMPARE(view.services().size(), 2);
    auto *field = child<QLineEdit>(&view, "vlAIKey");
    // Spaces and a line break around the key, as pasting may bring them; they must not reach the
    // server.
    field->setText(QStringLiteral("  sk-secret \n"));
    QTest::keyClick(field, Qt::Key_Return);
    // The view is busy from the key press until the models have been asked for again, so this
    // waits for the save and the reload together.
    QTRY_VERIFY(!view.busy());
    QCOMPARE(readyCalls, ready);
    QCOMPARE(view.error(), error);
    // Emptied in both rows, since the key itself was saved even where no model came.
    QVERIFY(field->text().isEmpty());
    QList<FakeLabServer::Request> posts;
    // The recorded list also holds the GET for the services, so the saves are picked out by
    // method.
    for (const FakeLabServer::Request &request : m_server->requests(connections)) {
        if (request.method == "POST")
            posts << request;
    }
    // Rules out a double save, and makes sure there is a first entry to read below.
    QCOMPARE(posts.size(), 1);
    // Comparing the whole object also rules out extra entries: the one variable of the picked
    // service, with the trimmed key.
    QCOMPARE(QJsonDocument::fromJson(posts.first().body).object().value("values").toObject(),
        (QJsonObject { { "OPENAI_API_KEY", "sk-secret" } }));
}

// The status line finds out that nobody answers. The connect view made afterwards on the same
// connection shows its recheck button at once, with no wait and no check of its own.
void TestAIViews::nothingOnThePort()
{
    VLDecisions::setPortForTesting(FakeLabServer::unusedPort());
    VLAIConn ai;
    VLAIStatusLine line(ai);
    VLEnvironment::setColorScheme(&line, Look::ColorScheme::Light);
    line.show();
    QTRY_COMPARE(line.text(), QStringLiteral("ИИ: Nimbrel не запущен"));
    QCOMPARE(line.dotColor(), VLSystemColor::gray(false));
    VLAIConnectView view(ai, {});
    view.show();
    QVERIFY(shown(&view, "vlAIRecheck"));
}

void TestAIViews::disabledConnectLooksDisabled_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// "Подключить ИИ" with too short a key cannot be used, and shows it: it stands out from the page
// clearly less than when it can, though it is still seen.
void TestAIViews::disabledConnectLooksDisabled()
{
    QFETCH(bool, dark);
    VLAIConn ai;
    ai.setState(VLAIConn::State::none);
    auto *view = new VLAIConnectView(ai, {});
    // The window takes the view, so destroying the host cleans up both. It goes before `ai`, which
    // is declared earlier and which the view uses.
    std::unique_ptr<QWidget> host(LabShots::window(view, dark, QSize(340, 300)));
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    // Without services the key field is hidden and the button has nothing to save to, so the
    // measuring waits for the list.
    QTRY_COMPARE(view->services().size(), 2);
    auto *key = child<QLineEdit>(view, "vlAIKey");
    auto *button = child<QPushButton>(view, "vlAIConnect");
    const QString tag = QString::fromLatin1(QTest::currentDataTag());

    key->setText(QStringLiteral("sk-secret"));
    QVERIFY(button->isEnabled());
    // The button's shadow reaches about 12 pixels beyond it.
    const double enabled = LabShots::ink(host.get(), button, 12);
    QVERIFY(LabShots::save(host.get(), QStringLiteral("lab-ai-connect-enabled-") + tag));
    // Two characters are one short of the limit, so the button is disabled by the key rule and not
    // by an empty field.
    key->setText(QStringLiteral("ab"));
    QVERIFY(!button->isEnabled());
    const double disabled = LabShots::ink(host.get(), button, 12);
    QVERIFY(LabShots::save(host.get(), QStringLiteral("lab-ai-connect-disabled-") + tag));
    qInfo("ink enabled %.1f, disabled %.1f", enabled, disabled);
    // With 30.0 enabled, the disabled value must lie between 6.0 and 21.0.
    QVERIFY2(disabled < 0.7 * enabled, qPrintable(QStringLiteral("%1 of %2").arg(disabled).arg(enabled)));
    QVERIFY2(disabled > 0.2 * enabled, qPrintable(QStringLiteral("%1 of %2").arg(disabled).arg(enabled)));
}

// The larger text is pictured in the light scheme alone; the rows give three files.
void TestAIViews::shots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<double>("textScale");
    QTest::newRow("light") << false << 1.0;
    QTest::newRow("dark") << true << 1.0;
    QTest::newRow("light-large") << false << 1.3;
}

// Puts the three states of the status line and two connect views, one offline and one with a
// failed save, into a single picture per row.
void TestAIViews::shots()
{
    QFETCH(bool, dark);
    QFETCH(double, textScale);
    // Set before the widgets are made, so they are laid out at this scale from the start. The
    // object is shared by the whole program, hence the reset at the end.
    Look::shared().setTextScale(textScale);
    m_server->setJson("POST", connections, 500, R"({"error":"x"})");

    // The connections are declared before the host and so destroyed after it; the widgets on the
    // page use them until then.
    VLAIConn ready;
    ready.setModel(VLAIModel { "m1", "Gemma", "" });
    ready.setState(VLAIConn::State::ready);
    VLAIConn offline;
    offline.setState(VLAIConn::State::offline);
    VLAIConn none;
    none.setState(VLAIConn::State::none);

    auto *page = new QWidget;
    // The layout is installed on the page, which becomes the parent of the widgets added to it, so
    // none of them is deleted by hand.
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    column->addWidget(new VLAIStatusLine(ready));
    column->addWidget(new VLAIStatusLine(none));
    column->addWidget(new VLAIStatusLine(offline));
    column->addWidget(new VLAIConnectView(offline, {}));
    auto *connect = new VLAIConnectView(none, {});
    column->addWidget(connect);
    std::unique_ptr<QWidget> host(LabShots::window(page, dark, QSize(340, 460)));
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    QTRY_COMPARE(connect->services().size(), 2);
    // A key long enough to enable the button; the click then runs into the 500 reply and brings up
    // the error text for the picture.
    child<QLineEdit>(connect, "vlAIKey")->setText(QStringLiteral("sk-secret"));
    QTest::mouseClick(child<QPushButton>(connect, "vlAIConnect"), Qt::LeftButton);
    QTRY_VERIFY(!connect->error().isEmpty());
    // Moves the focus as the Tab key would, so the picture shows the field with keyboard focus.
    child<QLineEdit>(connect, "vlAIKey")->setFocus(Qt::TabFocusReason);
    // Lets the pending layout and focus changes take effect before the window is grabbed.
    QCoreApplication::processEvents();
    QVERIFY(LabShots::save(host.get(), QStringLiteral("lab-ai-%1").arg(QTest::currentDataTag())));
    Look::shared().reset();
}

// Makes the application object that widgets need and runs the slots. The moc output follows
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestAIViews)
#include "tst_aiviews.moc"
