/*
 * Drives the chat view against a fake server and checks what it shows for each connection state,
 * while an answer streams in, and after a failed send. Widgets are looked up by object name, so a
 * renamed widget breaks the lookup here. The connection object lives as long as the test class
 * while the server is made anew for each run, so init() brings both to a known start. Order
 * matters for streams: the reply is set before the send, and pieces are pushed once the server
 * reports an open stream.
 */
#include "Velmora/lab/AIConn.h"
#include "Velmora/lab/Decisions.h"
#include "Velmora/lab/views/AIChatView.h"
#include "Velmora/lab/views/AIConnectView.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/SymbolIcons.h"
#include "labui/LabShots.h"
#include "support/FakeLabServer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <ctime>
#include <memory>

namespace {

// The path the view posts questions to. The fake server's replies, open stream count and pushes
// are keyed by it.
const QByteArray chat = "/api/chat";

// Builds one stream line carrying a piece of an answer. The text goes into the JSON unescaped, so
// a line break must be passed as a backslash and an n ("\\n" in C++), and a bare quote would end
// the string early.
QByteArray delta(const QByteArray &text)
{
    // For "да" this gives data: {"type":"stream_event","event":{"delta":{"text":"да"}}} and a real
    // line break, which ends the line and lets results be joined into one push.
    return R"(data: {"type":"stream_event","event":{"delta":{"text":")" + text + R"("}}})" + "\n";
}

// Texts of the labels with this name that are not hidden inside the view. isVisibleTo() ignores
// whether the view itself is on screen, so this also works before show().
QStringList bubbles(QWidget *view, const char *name)
{
    QStringList texts;
    for (auto *label : view->findChildren<VLLabel *>(QString::fromLatin1(name))) {
        if (label->isVisibleTo(view))
            texts << label->text();
    }
    return texts;
}

using LabShots::child;
using LabShots::shown;

// The main thread's longest pause, seen by a timer that asks every millisecond: the longest it
// worked without coming back to its event loop (its own processor time between two ticks, which
// other programs on a busy machine do not lengthen), and the longest wall-clock time between ticks.
class PauseProbe final : public QObject
{
public:
    // The connection goes by member pointer, so tick() needs no slot declaration and the class no
    // Q_OBJECT.
    PauseProbe()
    {
        // Qt's default coarse timers may drift by some percent to save wakeups; a precise one aims
        // at the millisecond.
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, &PauseProbe::tick);
    }
    // Takes fresh starting points, so nothing done before this call counts as a pause, and a probe
    // can be started again.
    void start()
    {
        m_clock.start();
        m_lastWall = 0;
        m_lastWork = work();
        m_longestWall = m_longestWork = 0;
        m_timer.start();
    }
    void stop()
    {
        // Closes the last interval by hand. Without it, work done since the timer last fired would
        // be missing from the result.
        tick();
        m_timer.stop();
    }
    double longestWorkMs() const { return m_longestWork / 1e6; }
    double longestWallMs() const { return m_longestWall / 1e6; }

private:
    // Processor time of the calling thread in nanoseconds. Start and ticks must run on the same
    // thread, or the differences mean nothing.
    static qint64 work()
    {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        // Widened before multiplying: 3 seconds are already 3,000,000,000 ns, more than 32 bits
        // can hold with a sign.
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
    // Compares both clocks with the previous tick and keeps the larger gaps. If 35 ms passed but
    // the thread computed for 4 ms of them, the wall gap is 35 ms and the work gap 4 ms.
    void tick()
    {
        const qint64 wall = m_clock.nsecsElapsed();
        const qint64 worked = work();
        m_longestWall = std::max(m_longestWall, wall - m_lastWall);
        m_longestWork = std::max(m_longestWork, worked - m_lastWork);
        m_lastWall = wall;
        m_lastWork = worked;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    // These four are nanoseconds; the two getters divide by 1e6 to give milliseconds.
    qint64 m_lastWall = 0;
    qint64 m_lastWork = 0;
    qint64 m_longestWall = 0;
    qint64 m_longestWork = 0;
};

// The sanitizer build checks every allocation and copy, and the pieces of a stream are many small
// strings: a pause bound is twenty times as wide there.
double slowness()
{
    // Any non-empty value counts, even "0". A bound of 50 ms then becomes 1,000 ms.
    return qEnvironmentVariableIsEmpty("VL_SANITIZE") ? 1 : 20;
}

} // namespace

class TestAIChatView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void contentFollowsConnection_data();
    void contentFollowsConnection();
    void streamingAnswerAndSuggestion();
    void quickRowGoneAfterFailedFirstSend();
    void sendDisabledForSpaces();
    void disabledSendLooksDisabled_data();
    void disabledSendLooksDisabled();
    void modelMenuChooses();
    void twoThousandPiecesKeepTheWindowAnswering();
    void wholeAnswerBecomesSelectableUnderThePointer();
    void nothingOnThePortShowsConnectView();
    void shots_data();
    void shots();

private:
    // Shared by the slots, so a model or state changed in one test is still there when the next
    // init() runs.
    VLAIConn m_ai;
    std::unique_ptr<FakeLabServer> m_server;
};

void TestAIChatView::initTestCase()
{
    VLSymbolIcons::setThemeIconsEnabled(false);
}

// Qt Test runs this before each test function and again for each data row. The port is read after
// listen(), since it is the listening server that has one.
void TestAIChatView::init()
{
    m_server = std::make_unique<FakeLabServer>();
    QVERIFY(m_server->listen());
    VLDecisions::setPortForTesting(m_server->port());
    VLDecisions::setToken(std::nullopt);
    // Gives a connect view inside the chat view a valid, empty list if it asks for services.
    m_server->setJson("GET", "/api/connections", 200, R"({"list":[]})");
    // The model and state are set by hand, so a test starts ready without waiting for a request.
    m_ai.setModels({ VLAIModel { "m1", "Gemma", "" } });
    m_ai.setModel(VLAIModel { "m1", "Gemma", "" });
    m_ai.setState(VLAIConn::State::ready);
}

// Runs after each row, also when a check in it failed, so the port does not stay pointed at a
// server that is gone.
void TestAIChatView::cleanup()
{
    m_server.reset();
    VLDecisions::setPortForTesting(0);
}

void TestAIChatView::contentFollowsConnection_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("model");
    QTest::addColumn<QString>("shows"); // "chat", "connect" or "checking"
    QTest::newRow("ready") << int(VLAIConn::State::ready) << true << "chat";
    // Being ready is not enough: without a chosen model there is nobody to ask, and the connect
    // view shows.
    QTest::newRow("ready without model") << int(VLAIConn::State::ready) << false << "connect";
    QTest::newRow("none") << int(VLAIConn::State::none) << false << "connect";
    QTest::newRow("offline") << int(VLAIConn::State::offline) << false << "connect";
    QTest::newRow("checking") << int(VLAIConn::State::checking) << false << "checking";
}

void TestAIChatView::contentFollowsConnection()
{
    QFETCH(int, state);
    QFETCH(bool, model);
    QFETCH(QString, shows);

    // init() has chosen a model, so rows without one must take it away.
    if (!model)
        m_ai.setModel(std::nullopt);
    m_ai.setState(VLAIConn::State(state));
    // The view is made first and follows the change.
    VLAIChatView view(m_ai, QStringLiteral("ctx"), QStringLiteral("rule"), { QStringLiteral("Что делать?") }, {});
    // Comparing with a bool checks both directions: each row proves that its own part shows and
    // that the other two do not.
    QCOMPARE(shown(&view, "vlAIText"), shows == QStringLiteral("chat"));
    QCOMPARE(view.findChild<VLAIConnectView *>()->isVisibleTo(&view), shows == QStringLiteral("connect"));
    QCOMPARE(shown(&view, "vlAIChecking"), shows == QStringLiteral("checking"));
    if (shows == QStringLiteral("chat")) {
        QCOMPARE(child<QToolButton>(&view, "vlAIModels")->text(), QStringLiteral("Gemma"));
        QVERIFY(shown(&view, "vlAIQuick"));
    }
}

// Follows one answer from the quick question to the tap on the suggestion. The last line of the
// answer, after "ОТВЕТ:", must leave the bubble and turn into the suggestion.
void TestAIChatView::streamingAnswerAndSuggestion()
{
    FakeLabServer::Reply stream;
    stream.mode = FakeLabServer::Mode::stream;
    m_server->setReply("POST", chat, stream);
    QStringList answered;
    VLAIChatView view(m_ai, QStringLiteral("ctx"), QStringLiteral("rule"), { QStringLiteral("Что делать?") },
        [&answered](const QString &line) { answered << line; });
    view.show();
    QTest::mouseClick(child<QPushButton>(&view, "vlAIQuick"), Qt::LeftButton);
    // Checked without waiting: the quick row has to go within the click itself, before any reply.
    QVERIFY(!shown(&view, "vlAIQuick"));
    QCOMPARE(bubbles(&view, "vlAIBubbleOwner"), QStringList { QStringLiteral("Что делать?") });
    // The dots hold the answer's place until its first piece arrives.
    QTRY_COMPARE(bubbles(&view, "vlAIBubbleAnswer"), QStringList { QStringLiteral("…") });
    QVERIFY(!shown(&view, "vlAISuggestionRow"));
    // The push needs an open stream to go to, so the request must have reached the server first.
    QTRY_COMPARE(m_server->openStreams(chat), 1);
    m_server->push(chat, delta("Лучше подождать.\\nОТВЕТ: подожди"));
    // The marker line is already cut from the bubble while the stream is still open.
    QTRY_COMPARE(bubbles(&view, "vlAIBubbleAnswer"), QStringList { QStringLiteral("Лучше подождать.") });
    m_server->endStreams(chat);
    QTRY_VERIFY(!view.chat().busy());
    QTRY_VERIFY(shown(&view, "vlAISuggestionRow"));
    QCOMPARE(child<VLLabel>(&view, "vlAISuggestion")->text(), QStringLiteral("Совет: подожди"));
    QCOMPARE(bubbles(&view, "vlAIBubbleAnswer"), QStringList { QStringLiteral("Лучше подождать.") });
    QTest::mouseClick(child<QPushButton>(&view, "vlAIAnswer"), Qt::LeftButton);
    // The action gets the bare answer; the "Совет: " prefix belongs to the label.
    QCOMPARE(answered, QStringList { QStringLiteral("подожди") });
}

void TestAIChatView::quickRowGoneAfterFailedFirstSend()
{
    m_server->setJson("POST", chat, 500, QByteArray());
    VLAIChatView view(m_ai, QStringLiteral("ctx"), QStringLiteral("rule"), { QStringLiteral("Что делать?") }, {});
    view.show();
    auto *field = child<QLineEdit>(&view, "vlAIText");
    field->setText(QStringLiteral("Почему?"));
    QTest::keyClick(field, Qt::Key_Return);
    // The field empties on sending, not on success, so a failed question does not stay in it.
    QVERIFY(field->text().isEmpty());
    QTRY_VERIFY(!view.chat().busy());
    QVERIFY(!shown(&view, "vlAIQuick"));
    // The failure is kept as a message of the chat, so the chat is no longer empty and the quick
    // questions stay away.
    QVERIFY(view.chat().msgs().last().error);
    // Without an answer action the suggestion row never shows.
    QVERIFY(!shown(&view, "vlAISuggestionRow"));
}

// The button follows the trimmed text: three spaces count as nothing, " да " as two letters. It
// changes within setText(), so no wait is needed.
void TestAIChatView::sendDisabledForSpaces()
{
    VLAIChatView view(m_ai, QStringLiteral("ctx"), QStringLiteral("rule"), {}, {});
    view.show();
    auto *field = child<QLineEdit>(&view, "vlAIText");
    field->setText(QStringLiteral("   "));
    QVERIFY(!child<QPushButton>(&view, "vlAISend")->isEnabled());
    field->setText(QStringLiteral(" да "));
    QVERIFY(child<QPushButton>(&view, "vlAISend")->isEnabled());
}

void TestAIChatView::disabledSendLooksDisabled_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// "Отправить" with nothing to send shows it cannot be used: it stands out from the page clearly
// less than when it can, though it is still seen.
void TestAIChatView::disabledSendLooksDisabled()
{
    QFETCH(bool, dark);
    auto *view = new VLAIChatView(m_ai, QStringLiteral("ctx"), QStringLiteral("rule"), {}, {});
    // The view goes into the window, so the test holds the host alone and destroys both through
    // it.
    std::unique_ptr<QWidget> host(LabShots::window(view, dark, QSize(360, 200)));
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    auto *field = child<QLineEdit>(view, "vlAIText");
    auto *send = child<QPushButton>(view, "vlAISend");
    // Part of the file names, so the light and dark rows do not overwrite each other's pictures.
    const QString tag = QString::fromLatin1(QTest::currentDataTag());

    field->setText(QStringLiteral("Почему?"));
    QVERIFY(send->isEnabled());
    // Measured with the button enabled first, as the reference for the disabled value. ink() hides
    // the button for a moment and shows it again.
    const double enabled = LabShots::ink(host.get(), send);
    QVERIFY(LabShots::save(host.get(), QStringLiteral("lab-chat-send-enabled-") + tag));
    field->setText(QStringLiteral("   "));
    QVERIFY(!send->isEnabled());
    const double disabled = LabShots::ink(host.get(), send);
    QVERIFY(LabShots::save(host.get(), QStringLiteral("lab-chat-send-disabled-") + tag));
    qInfo("ink enabled %.1f, disabled %.1f", enabled, disabled);
    // With 40.0 enabled, the disabled value must lie between 8.0 and 28.0: fainter, but not gone.
    QVERIFY2(disabled < 0.7 * enabled, qPrintable(QStringLiteral("%1 of %2").arg(disabled).arg(enabled)));
    QVERIFY2(disabled > 0.2 * enabled, qPrintable(QStringLiteral("%1 of %2").arg(disabled).arg(enabled)));
}

void TestAIChatView::modelMenuChooses()
{
    m_ai.setModels({ VLAIModel { "m1", "Gemma", "" }, VLAIModel { "m2", "Llama", "" } });
    VLAIChatView view(m_ai, QStringLiteral("ctx"), QStringLiteral("rule"), {}, {});
    auto *menu = child<QToolButton>(&view, "vlAIModels");
    QAction *llama = nullptr;
    for (QAction *action : menu->menu()->actions()) {
        if (action->text() == QStringLiteral("Llama"))
            llama = action;
    }
    // Stays null if no entry has that text; the check stops the test before the trigger.
    QVERIFY(llama);
    llama->trigger();
    QCOMPARE(menu->text(), QStringLiteral("Llama"));
    // What is saved is the model's id, not the label shown in the menu.
    QCOMPARE(VLAI::savedModel(), std::optional<QString>(QStringLiteral("m2")));
}

// An answer streamed in 2,000 pieces that arrive at once grows one bubble: the window keeps
// answering, and the bubbles already shown are the same widgets at the end.
void TestAIChatView::twoThousandPiecesKeepTheWindowAnswering()
{
    FakeLabServer::Reply stream;
    stream.mode = FakeLabServer::Mode::stream;
    m_server->setReply("POST", chat, stream);
    // An empty action rather than none: without one the suggestion row awaited at the end would
    // never show.
    auto *view = new VLAIChatView(m_ai, QStringLiteral("ctx"), QStringLiteral("rule"), {}, [](const QString &) {});
    std::unique_ptr<QWidget> host(LabShots::window(view, false, QSize(360, 420)));
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    auto *field = child<QLineEdit>(view, "vlAIText");
    field->setText(QStringLiteral("Что будет, если разрешить?"));
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE(m_server->openStreams(chat), 1);
    QTRY_COMPARE(bubbles(view, "vlAIBubbleAnswer"), QStringList { QStringLiteral("…") });
    // QPointer turns null when its widget is destroyed, so a bubble rebuilt on the way is noticed
    // at the end.
    const QPointer<VLLabel> owner = child<VLLabel>(view, "vlAIBubbleOwner");
    const QPointer<VLLabel> answer = child<VLLabel>(view, "vlAIBubbleAnswer");

    // About 9,000 characters in pieces of a word or so, a line break now and then.
    const QList<QByteArray> words { "Лучше ", "да, ", "но ", "не ", "сейчас", ": ", "ждём ", "ответа. " };
    QByteArray lines;
    QString whole;
    // 1,999 pieces here and the suggestion line below make 2,000. Pieces 59, 119 and so on up to
    // 1979 are line breaks, 33 in total.
    for (int i = 0; i < 1999; ++i) {
        // The piece carries the JSON escape, while `whole` gets the real line break the view will
        // have decoded.
        const QByteArray piece = i % 60 == 59 ? QByteArray("\\n") : words.at(i % words.size());
        lines += delta(piece);
        whole += i % 60 == 59 ? QStringLiteral("\n") : QString::fromUtf8(piece);
    }
    lines += delta("\\nОТВЕТ: подожди");
    whole += QStringLiteral("\nОТВЕТ: подожди");
    // The expected text comes from splitting the whole answer at once, so the result must not
    // depend on how the pieces were grouped on the way.
    const QString body = VLAI::split(whole.trimmed()).body;

    PauseProbe probe;
    QElapsedTimer took;
    took.start();
    // Started after the strings are built, so that work is not measured; the push and the end of
    // the stream are.
    probe.start();
    m_server->push(chat, lines);
    m_server->endStreams(chat);
    // An event loop of its own rather than QTRY: QTest's waiting sleeps between its rounds, which
    // the probe would count as pauses.
    QEventLoop loop;
    QTimer check;
    connect(&check, &QTimer::timeout, &loop, [&] {
        // Both conditions are needed: the chat may be done before the bubble has its last text.
        // This check runs on the measured thread, so its own cost counts too.
        if (!view->chat().busy() && bubbles(view, "vlAIBubbleAnswer") == QStringList { body })
            loop.quit();
    });
    check.start(5);
    // Ends the wait after a minute if the answer never completes; the comparisons below then fail
    // instead of the test hanging.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    probe.stop();
    qInfo("2000 pieces shown in %lld ms; longest pause %.1f ms of work, %.1f ms of wall-clock time", took.elapsed(),
        probe.longestWorkMs(), probe.longestWallMs());

    // Null here would mean a bubble was replaced during the stream.
    QVERIFY(owner && answer);
    QCOMPARE(answer->text(), body);
    QCOMPARE(owner->text(), QStringLiteral("Что будет, если разрешить?"));
    QTRY_VERIFY(shown(view, "vlAISuggestionRow"));
    QVERIFY2(probe.longestWorkMs() < 50 * slowness(), qPrintable(QString::number(probe.longestWorkMs())));
    // However busy the machine, the window never stands still for long.
    QVERIFY2(probe.longestWallMs() < 500 * slowness(), qPrintable(QString::number(probe.longestWallMs())));
}

// A streamed answer cannot be selected while it grows; once whole it can, from the moment the
// pointer comes over it, and it looks the same either way.
void TestAIChatView::wholeAnswerBecomesSelectableUnderThePointer()
{
    FakeLabServer::Reply stream;
    stream.mode = FakeLabServer::Mode::stream;
    m_server->setReply("POST", chat, stream);
    auto *view = new VLAIChatView(m_ai, QStringLiteral("ctx"), QStringLiteral("rule"), {}, {});
    std::unique_ptr<QWidget> host(LabShots::window(view, true, QSize(360, 420)));
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    auto *field = child<QLineEdit>(view, "vlAIText");
    field->setText(QStringLiteral("Что будет?"));
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE(m_server->openStreams(chat), 1);
    m_server->push(
        chat, delta("Если разрешить, агент удалит папку сборки и соберёт проект заново; это займёт минут пять.\\n\\n"));
    // value(0) gives an empty string while there is no bubble, so polling early is harmless. The
    // first 14 characters are enough to know that the first piece is shown.
    QTRY_COMPARE(bubbles(view, "vlAIBubbleAnswer").value(0).left(14), QStringLiteral("Если разрешить"));
    const QPointer<VLLabel> answer = child<VLLabel>(view, "vlAIBubbleAnswer");
    QCOMPARE(answer->textInteractionFlags(), Qt::NoTextInteraction);
    m_server->push(chat, delta("Если отклонить, сборка останется старой.\\nОТВЕТ: да"));
    m_server->endStreams(chat);
    QTRY_VERIFY(!view->chat().busy());
    // Lets pending events run, so a label replaced at the end of the stream would be gone before
    // the check.
    QCoreApplication::processEvents();
    QVERIFY(answer);
    QCOMPARE(answer->textInteractionFlags(), Qt::NoTextInteraction);
    const QImage before = answer->grab().toImage();
    QVERIFY(LabShots::save(host.get(), QStringLiteral("lab-chat-long-dark")));

    // Made by hand and sent directly, so the test does not depend on where the real pointer is.
    // sendEvent() returns after delivery, and the flags can be checked at once.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), answer->mapToGlobal(QPointF(10, 10)));
    QCoreApplication::sendEvent(answer, &enter);
    QCOMPARE(answer->textInteractionFlags(), Qt::TextSelectableByMouse);
    QCOMPARE(answer->text(),
        QStringLiteral("Если разрешить, агент удалит папку сборки и соберёт проект заново; это займёт минут пять.\n\n"
                       "Если отклонить, сборка останется старой."));
    // Pixel for pixel: becoming selectable must not move or recolour the text.
    QCOMPARE(answer->grab().toImage(), before);
}

void TestAIChatView::nothingOnThePortShowsConnectView()
{
    VLDecisions::setPortForTesting(FakeLabServer::unusedPort());
    // A fresh connection, as the shared one is already ready; this one starts out checking and has
    // to find out for itself that nobody answers.
    VLAIConn ai;
    VLAIChatView view(ai, QStringLiteral("ctx"), QStringLiteral("rule"), {}, {});
    view.show();
    QVERIFY(shown(&view, "vlAIChecking"));
    QTRY_COMPARE(ai.state(), VLAIConn::State::offline);
    QVERIFY(!shown(&view, "vlAIChecking"));
    QVERIFY(!shown(&view, "vlAIText"));
    QVERIFY(shown(&view, "vlAIRecheck"));
}

void TestAIChatView::shots_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestAIChatView::shots()
{
    QFETCH(bool, dark);
    // The whole answer comes in one ordinary reply here, with no stream to push to or end.
    m_server->setJson("POST", chat, 200, delta("Лучше подождать до утра.\\nОТВЕТ: подожди"));
    auto *view = new VLAIChatView(
        m_ai, QStringLiteral("ctx"), QStringLiteral("rule"), { QStringLiteral("Что делать?") }, [](const QString &) {});
    std::unique_ptr<QWidget> host(LabShots::window(view, dark, QSize(360, 300)));
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    QTest::mouseClick(child<QPushButton>(view, "vlAIQuick"), Qt::LeftButton);
    // This row shows once the answer is complete, so the picture holds the question, the answer
    // and the suggestion.
    QTRY_VERIFY(shown(view, "vlAISuggestionRow"));
    child<QLineEdit>(view, "vlAIText")->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    QVERIFY(LabShots::save(host.get(), QStringLiteral("lab-chat-%1").arg(QTest::currentDataTag())));
}

// Makes the application object and runs the slots. The moc output is included because a Q_OBJECT
// class declared in a .cpp file needs its generated code in the same unit.
QTEST_MAIN(TestAIChatView)
#include "tst_aichatview.moc"
