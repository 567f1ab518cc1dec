/*
 * Builds real panels from hand-made snapshots and reads their child widgets back by object name,
 * so names such as "banner" or "step:p3" are a contract with the panel. plan() and running() make
 * a snapshot, show() puts it into a visible panel whose clock stands at T0 plus an offset, and
 * Shown fetches texts, rows and buttons from it. An open panel changes through setInputs(),
 * through clicks, or when its clock moves and it refreshes. Panels belong to their test, but the
 * application-active flag is shared by the process, so the test that switches it leaves it on.
 */
#include "Velmora/look/PaletteBox.h"
#include "Velmora/steps/views/AppActive.h"
#include "Velmora/steps/views/PulseDot.h"
#include "Velmora/steps/views/StepsBar.h"
#include "Velmora/steps/views/StepsPanel.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Label.h"

#include <QAbstractButton>
#include <QDir>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include <atomic>
#include <limits>
#include <memory>

// The steps panel's texts, windows, banners and buttons for snapshots of a session, on a clock
// the test sets.
class TestStepsPanel : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs these slots in the order declared here. A slot ending in _data is called ahead
    // of its namesake, which then runs once for each row.
    void headline_data();
    void headline();
    void doneCounter_data();
    void doneCounter();
    void runningCounter_data();
    void runningCounter();
    void stepWindow_data();
    void stepWindow();
    void hiddenLine_data();
    void hiddenLine();
    void placeholderWithoutSteps();
    void doneSession();
    void stallBanner_data();
    void stallBanner();
    void stallButtons();
    void bannerTitleCut_data();
    void bannerTitleCut();
    void endBanner_data();
    void endBanner();
    void waitingBanner();
    void waitMoreSnoozes();
    void activityLine();
    void collapseKeepsHeaderBarBanner();
    void logShowsLastLines();
    void logColours_data();
    void logColours();
    void tickFollowsPhase();
    void ticksRefresh();
    void rowTimes();
    void clockOfAnyTime_data();
    void clockOfAnyTime();
    void headerKeepsItsCounter_data();
    void headerKeepsItsCounter();
    void piecesTakeTheirOwnSize();
    void rippleAndHaloReachBeyondTheirBox();
};

namespace {

constexpr double T0 = 1.7e12; // the session's first event
const QColor accent(10, 132, 255);

// Without a title the step is named after its id, which is why expected texts below say "Шаг p3"
// for the step with id p3.
VLStep step(const QString &id, const QString &status, const QString &title = {})
{
    VLStep s;
    s.id = id;
    s.title = title.isEmpty() ? QStringLiteral("Шаг ") + id : title;
    s.status = status;
    return s;
}

// n plan steps: those before `now` done, the one at `now` in progress, the rest waiting; -1
// leaves none in progress and all done.
QList<VLStep> plan(int n, int now)
{
    QList<VLStep> steps;
    for (int i = 0; i < n; ++i) {
        // The negative case is tested first so that every step becomes done. For plan(7, 2) the
        // result is p1 and p2 done, p3 in progress, p4 to p7 waiting.
        const QString status = now < 0 || i < now ? QStringLiteral("done")
            : i == now                            ? QStringLiteral("now")
                                                  : QStringLiteral("wait");
        steps << step(QStringLiteral("p%1").arg(i + 1), status);
    }
    return steps;
}

// The last event lies 5 seconds after the start, so quiet time is the shown offset less 5000
// unless a test sets last itself.
VLStepsState running(QList<VLStep> steps = {}, const QString &source = QStringLiteral("plan"))
{
    VLStepsState s;
    s.phase = QStringLiteral("running");
    s.source = source;
    s.started = T0;
    s.last = T0 + 5000;
    s.steps = std::move(steps);
    return s;
}

// Owns the panel, so the widgets fetched through it live only as long as this object does.
struct Shown {
    std::unique_ptr<VLStepsPanel> panel;
    VLStepsPanel *operator->() const { return panel.get(); }
    template<typename T = QWidget> T *get(const QString &name) const
    {
        // Searches the whole tree below the panel. A missing name, or a child of another type,
        // gives null, and the warning puts that name in the test log.
        T *w = panel->findChild<T *>(name);
        if (!w)
            qWarning("no child %s", qPrintable(name));
        return w;
    }
    QString text(const QString &name) const { return get<QLabel>(name)->text(); }
    // Asks for visibility relative to the panel: a hidden parent in between counts as hidden,
    // while the state of the panel's own window does not matter.
    bool visible(const QString &name) const { return get(name)->isVisibleTo(panel.get()); }
    QStringList rows() const
    {
        QStringList ids;
        for (QWidget *w : panel->findChildren<QWidget *>()) {
            // Hidden rows are passed over, and mid(5) drops the five characters of "step:", so
            // "step:p3" is listed as "p3".
            if (w->objectName().startsWith(QStringLiteral("step:")) && w->isVisibleTo(panel.get()))
                ids << w->objectName().mid(5);
        }
        return ids;
    }
    // Lists only the banner's buttons that are on show. A button kept in the tree but hidden is
    // left out, so an empty list means the user is offered nothing.
    QStringList buttons() const
    {
        QStringList names;
        for (QAbstractButton *b : get(QStringLiteral("banner"))->findChildren<QAbstractButton *>()) {
            if (b->isVisibleTo(panel.get()))
                names << b->objectName();
        }
        return names;
    }
};

// A panel shown at `at` milliseconds after the session's start.
Shown show(const VLStepsState &state, double at, VLStepsPanel::Callbacks callbacks = {}, qint64 maxSteps = 5,
    std::optional<QString> title = {})
{
    // The offset is captured by value because the panel keeps this clock after show() has
    // returned.
    auto clock = [at] { return QDateTime::fromMSecsSinceEpoch(qint64(T0 + at)); };
    Shown s { std::make_unique<VLStepsPanel>(state, title, accent, maxSteps, false, std::move(callbacks)) };
    // The clock belongs to the panel and can be replaced only once the panel exists, so refresh()
    // must come afterwards to bring the texts onto the test's time.
    s->clock().setForTesting(clock);
    s->resize(420, 300);
    s->show();
    s->refresh();
    return s;
}

} // namespace

void TestStepsPanel::headline_data()
{
    QTest::addColumn<VLStepsState>("state");
    QTest::addColumn<double>("at");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("counter");

    VLStepsState done = running(plan(3, -1));
    done.phase = QStringLiteral("done");
    QTest::newRow("done") << done << 1000.0 << "✓ Готово"
                          << "3 этапа";
    // p2 is still in progress here, yet the phase decides: the headline names the error and the
    // counter is empty.
    VLStepsState error = running(plan(3, 1));
    error.phase = QStringLiteral("error");
    QTest::newRow("error") << error << 1000.0 << "✗ Ошибка"
                           << "";
    VLStepsState stopped = error;
    stopped.phase = QStringLiteral("stopped");
    QTest::newRow("stopped") << stopped << 1000.0 << "■ Остановлено"
                             << "";
    // The session has been quiet for 995 seconds, longer than in the "stuck" row, but waiting for
    // the user does not count as a stall.
    VLStepsState waiting = running(plan(7, 2));
    waiting.phase = QStringLiteral("waiting");
    QTest::newRow("waiting") << waiting << 1000000.0 << "✋ Ждёт тебя"
                             << "этап 3 из 7";
    // Quiet time runs from the last event at 5000: 125 seconds in this row, 495 in the "stuck"
    // one. The counter stays while the headline changes.
    QTest::newRow("slow") << running(plan(7, 2)) << 130000.0 << "Долго не двигается"
                          << "этап 3 из 7";
    QTest::newRow("stuck") << running(plan(7, 2)) << 500000.0 << "Похоже, завис"
                           << "этап 3 из 7";
    QTest::newRow("current step") << running(plan(7, 2)) << 1000.0 << "Шаг p3"
                                  << "этап 3 из 7";
    // With the "auto" source the counter gives no total, so "из 7" is dropped although the list
    // holds seven steps.
    QTest::newRow("auto source") << running(plan(7, 2), QStringLiteral("auto")) << 1000.0 << "Шаг p3"
                                 << "этап 3";
    // With no step in progress the headline falls back to the general phrase. The counter says 4,
    // which here is both the number of done steps and the length of the list.
    QTest::newRow("auto, none current") << running(plan(4, -1), QStringLiteral("auto")) << 1000.0
                                        << "Разбираюсь в задаче"
                                        << "этап 4";
    QTest::newRow("plan, none current counts done") << running(plan(4, -1)) << 1000.0 << "Разбираюсь в задаче"
                                                    << "этап 4 из 4";
    QTest::newRow("no steps") << running() << 1000.0 << "Разбираюсь в задаче"
                              << "";
}

void TestStepsPanel::headline()
{
    QFETCH(VLStepsState, state);
    QFETCH(double, at);
    QFETCH(QString, headline);
    QFETCH(QString, counter);
    Shown s = show(state, at);
    QCOMPARE(s->headerText(), headline);
    QCOMPARE(VLStepsPanel::counter(state), counter);
    // The header puts two spaces before the counter to part it from the headline. An empty counter
    // gets none, so no stray gap is left.
    QCOMPARE(s->counterText(), counter.isEmpty() ? QString() : QStringLiteral("  ") + counter);
}

void TestStepsPanel::doneCounter_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("counter");
    // The noun follows the Russian plural: 1 and 21 take "этап", 2 and 22 "этапа", 0 and 5
    // "этапов".
    QTest::newRow("0") << 0 << "0 этапов";
    QTest::newRow("1") << 1 << "1 этап";
    QTest::newRow("2") << 2 << "2 этапа";
    QTest::newRow("5") << 5 << "5 этапов";
    // 11 and 12 end in 1 and 2 but take the form of 5, so looking at the last digit alone would
    // give the wrong word.
    QTest::newRow("11") << 11 << "11 этапов";
    QTest::newRow("12") << 12 << "12 этапов";
    QTest::newRow("21") << 21 << "21 этап";
    QTest::newRow("22") << 22 << "22 этапа";
}

void TestStepsPanel::doneCounter()
{
    QFETCH(int, n);
    QFETCH(QString, counter);
    VLStepsState s = running(plan(n, -1));
    s.phase = QStringLiteral("done");
    // counter() works from the snapshot alone, so these rows need no panel.
    QCOMPARE(VLStepsPanel::counter(s), counter);
}

void TestStepsPanel::runningCounter_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("counter");
    // The index counts from 0 and the text from 1: index 2 reads as the third step.
    QTest::newRow("plan, third of seven") << "plan" << 2 << "этап 3 из 7";
    QTest::newRow("marks, first") << "marks" << 0 << "этап 1 из 7";
    QTest::newRow("auto, third") << "auto" << 2 << "этап 3";
}

void TestStepsPanel::runningCounter()
{
    QFETCH(QString, source);
    QFETCH(int, current);
    QFETCH(QString, counter);
    QCOMPARE(VLStepsPanel::counter(running(plan(7, current), source)), counter);
}

void TestStepsPanel::stepWindow_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("maxSteps");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // Both ends are zero-based and included, while ids count from 1: ids(4, 8) gives p5 to p9.
    const auto ids = [](int from, int to) {
        QStringList l;
        for (int i = from; i <= to; ++i)
            l << QStringLiteral("p%1").arg(i + 1);
        return l;
    };
    // Five rows with the current step in the middle: indexes 4 to 8 around 6. Four steps are
    // hidden before and one after, which together with the five rows makes ten.
    QTest::newRow("current at 6") << 10 << 6 << 5 << ids(4, 8) << "… ещё 4 этапа готово"
                                  << "… впереди ещё 1";
    // Centring on 9 would run past the end, so the window slides back to indexes 5 to 9 and stays
    // five rows long.
    QTest::newRow("current at 9") << 10 << 9 << 5 << ids(5, 9) << "… ещё 5 этапов готово"
                                  << "";
    // At the other end the window stops at index 0, which leaves the current step second and five
    // steps ahead.
    QTest::newRow("current at 1") << 10 << 1 << 5 << ids(0, 4) << ""
                                  << "… впереди ещё 5";
    // With every step done and none current, the window shows the end of the plan.
    QTest::newRow("none current") << 10 << -1 << 5 << ids(5, 9) << "… ещё 5 этапов готово"
                                  << "";
    QTest::newRow("window wider than plan") << 4 << 2 << 20 << ids(0, 3) << ""
                                            << "";
    // A limit of zero shows no rows, and all four steps are counted as ahead, including the two
    // already done.
    QTest::newRow("no rows") << 4 << 2 << 0 << QStringList() << ""
                             << "… впереди ещё 4";
}

void TestStepsPanel::stepWindow()
{
    QFETCH(int, n);
    QFETCH(int, current);
    QFETCH(int, maxSteps);
    QFETCH(QStringList, rows);
    QFETCH(QString, before);
    QFETCH(QString, after);
    Shown s = show(running(plan(n, current)), 1000, {}, maxSteps);
    QCOMPARE(s.rows(), rows);
    // Visibility is checked for both lines, but the text only where one is expected, so what a
    // hidden line holds does not matter.
    QCOMPARE(s.visible(QStringLiteral("before")), !before.isEmpty());
    QCOMPARE(s.visible(QStringLiteral("after")), !after.isEmpty());
    if (!before.isEmpty())
        QCOMPARE(s.text(QStringLiteral("before")), before);
    if (!after.isEmpty())
        QCOMPARE(s.text(QStringLiteral("after")), after);
}

void TestStepsPanel::hiddenLine_data()
{
    QTest::addColumn<int>("hidden");
    QTest::addColumn<QString>("line");
    // The adjective changes along with the noun: "готов" after 1 and 21, "готово" after the other
    // numbers here.
    QTest::newRow("1") << 1 << "… ещё 1 этап готов";
    QTest::newRow("2") << 2 << "… ещё 2 этапа готово";
    QTest::newRow("5") << 5 << "… ещё 5 этапов готово";
    QTest::newRow("11") << 11 << "… ещё 11 этапов готово";
    QTest::newRow("12") << 12 << "… ещё 12 этапов готово";
    QTest::newRow("21") << 21 << "… ещё 21 этап готов";
    QTest::newRow("22") << 22 << "… ещё 22 этапа готово";
}

void TestStepsPanel::hiddenLine()
{
    QFETCH(int, hidden);
    QFETCH(QString, line);
    // All steps are done and the window holds five, so exactly the wanted number stays hidden
    // before it: 21 hidden needs a plan of 26.
    Shown s = show(running(plan(hidden + 5, -1)), 1000);
    QCOMPARE(s.rows().size(), 5);
    QCOMPARE(s.text(QStringLiteral("before")), line);
}

void TestStepsPanel::placeholderWithoutSteps()
{
    Shown s = show(running(), 65000);
    // An empty plan still gives one row, under the id "_". Its duration counts from the session's
    // start: 65000 ms reads 1:05.
    QCOMPARE(s.rows(), QStringList { QStringLiteral("_") });
    QWidget *row = s.get(QStringLiteral("step:_"));
    QCOMPARE(row->findChild<QLabel *>(QStringLiteral("title"))->text(), QStringLiteral("Разбираюсь в задаче"));
    QCOMPARE(row->findChild<QLabel *>(QStringLiteral("duration"))->text(), QStringLiteral("1:05"));

    VLStepsState unstarted = running();
    unstarted.started.reset();
    s->setInputs(unstarted, {}, accent, 5);
    // Without a start there is nothing to measure, so the duration is empty. The row is looked up
    // again after setInputs(), so the check holds whether or not the panel makes new rows.
    QCOMPARE(s.get(QStringLiteral("step:_"))->findChild<QLabel *>(QStringLiteral("duration"))->text(), QString());
}

void TestStepsPanel::doneSession()
{
    VLStepsState state = running(plan(3, -1));
    state.phase = QStringLiteral("done");
    state.ended = T0 + 125000;
    state.activity = VLStepActivity { QStringLiteral("Пишу ответ"), T0 + 100000, {} };
    Shown s = show(state, 9999999);
    QCOMPARE(s->headerText() + s->counterText(), QStringLiteral("✓ Готово  3 этапа"));
    // Durations stand at the end time, whatever the clock says.
    QCOMPARE(s.text(QStringLiteral("elapsed")), QStringLiteral("2:05"));
    auto *bar = s.get<VLStepsBar>(QStringLiteral("bar"));
    // A finished session fills the bar to its full width even though this snapshot carries no
    // percent.
    QCOMPARE(bar->targetFill(), qreal(bar->width()));
    QVERIFY(!bar->indeterminate());
    QCOMPARE(bar->colors(), (QList<QColor> { VLStepsPanel::ok(), VLStepsPanel::ok() }));
    QVERIFY(!s.get<VLPulseDot>(QStringLiteral("dot"))->live());
    // The snapshot still holds an activity, but it is not shown once the session is done.
    QVERIFY(!s.visible(QStringLiteral("activity")));
    QVERIFY(!s.visible(QStringLiteral("banner")));
}

void TestStepsPanel::stallBanner_data()
{
    QTest::addColumn<bool>("withStep");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<double>("idle");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QColor>("color");
    // 250 seconds of quiet read as 4:10. The tool "Bash" adds the clause about a running command,
    // which the "Read" row does not get.
    QTest::newRow("slow, long tool") << true << "Bash" << 250000.0
                                     << "⏳ Долго: этап «Шаг p3» не двигается уже 4:10 — идёт команда, это может быть "
                                        "долгая сборка."
                                     << VLStepsPanel::warn();
    QTest::newRow("slow, other tool") << true << "Read" << 130000.0 << "⏳ Долго: этап «Шаг p3» не двигается уже 2:10."
                                      << VLStepsPanel::warn();
    // With no step to name, the sentence speaks of "ИИ" instead. 500 seconds read as 8:20 and
    // bring the stronger wording and colour.
    QTest::newRow("stuck, no step") << false << "" << 500000.0 << "⚠ Похоже, завис: ИИ не двигается уже 8:20."
                                    << VLStepsPanel::bad();
}

void TestStepsPanel::stallBanner()
{
    QFETCH(bool, withStep);
    QFETCH(QString, tool);
    QFETCH(double, idle);
    QFETCH(QString, message);
    QFETCH(QColor, color);
    VLStepsState state = running(withStep ? plan(7, 2) : QList<VLStep> {});
    // Moving the last event to the start makes the quiet time equal to the clock's offset.
    state.last = T0;
    state.activity = VLStepActivity { QStringLiteral("Команда: сборка"), T0, tool };
    Shown s = show(state, idle);
    QCOMPARE(s.text(QStringLiteral("bannerText")), message);
    // "waitMore" is offered although no callback was given, while the buttons that need the host's
    // help are absent.
    QCOMPARE(s.buttons(), QStringList { QStringLiteral("waitMore") });
    // The dot, the bar and the percent take the stall's colour.
    auto *dot = s.get<VLPulseDot>(QStringLiteral("dot"));
    QCOMPARE(dot->color(), color);
    QCOMPARE(dot->period(), 3200);
    // The period is the same at both levels of stall, but only the slow session keeps a live dot;
    // the stuck one stands still.
    QCOMPARE(dot->live(), color != VLStepsPanel::bad());
    QCOMPARE(s.get<VLStepsBar>(QStringLiteral("bar"))->colors(), (QList<QColor> { color, color }));
    QVERIFY(!s.get<VLStepsBar>(QStringLiteral("bar"))->indeterminate());
}

void TestStepsPanel::stallButtons()
{
    // The callbacks hold references to these counters, so they are declared before the panel and
    // outlive it.
    int retries = 0, stops = 0;
    VLStepsState state = running(plan(7, 2));
    state.last = T0;
    // The callbacks go by position: the first answers "stopRetry" and the third "stop". The two
    // left empty do not take "waitMore" away.
    Shown s = show(state, 200000, { [&] { ++retries; }, {}, [&] { ++stops; }, {} });
    QCOMPARE(
        s.buttons(), (QStringList { QStringLiteral("waitMore"), QStringLiteral("stopRetry"), QStringLiteral("stop") }));
    QCOMPARE(s.get<QAbstractButton>(QStringLiteral("stopRetry"))->text(), QStringLiteral("Остановить и повторить"));
    QTest::mouseClick(s.get(QStringLiteral("stopRetry")), Qt::LeftButton);
    QTest::mouseClick(s.get(QStringLiteral("stop")), Qt::LeftButton);
    QCOMPARE(retries, 1);
    // One stop after both clicks also shows that "stopRetry" calls the retry callback alone and
    // leaves any stopping to it.
    QCOMPARE(stops, 1);
}

void TestStepsPanel::bannerTitleCut_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("shown");
    // The limit is 60 characters, the ellipsis included: 60 fit whole, while 61 are cut to 59 plus
    // "…".
    QTest::newRow("60 whole") << 60 << 60;
    QTest::newRow("61 cut") << 61 << 59;
}

void TestStepsPanel::bannerTitleCut()
{
    QFETCH(int, length);
    QFETCH(int, shown);
    // Characters of two code points each: the cut counts what the user sees.
    QString title;
    for (int i = 0; i < length; ++i)
        title += QStringLiteral("и\u0306");
    QList<VLStep> steps { step(QStringLiteral("p1"), QStringLiteral("error"), title) };
    VLStepsState state = running(steps);
    state.phase = QStringLiteral("error");
    // A callback is given because an error without any shows no banner, and there would be no
    // title to look at.
    Shown s = show(state, 1000, { {}, [] {}, {}, {} });
    // Each visible character takes two QChars, hence the doubling: for 59 characters the first 118
    // QChars are kept. A cut by QChars would split a letter from its mark or stop too early.
    const QString expected = title.left(shown * 2) + (shown < length ? QStringLiteral("…") : QString());
    QCOMPARE(
        s.text(QStringLiteral("bannerText")), QStringLiteral("✗ Ошибка на этапе «") + expected + QStringLiteral("»."));
}

void TestStepsPanel::endBanner_data()
{
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("retry");
    QTest::addColumn<bool>("cont");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("buttons");
    // An empty error text falls back to "Ошибка"; the next row shows the session's own text in the
    // same place.
    QTest::newRow("error, only continue")
        << "error"
        << "" << false << true << "✗ Ошибка на этапе «Шаг p2»." << QStringList { "continue" };
    QTest::newRow("error text") << "error"
                                << "Сеть упала" << true << true << "✗ Сеть упала на этапе «Шаг p2»."
                                << QStringList { "retry", "continue" };
    QTest::newRow("stopped, retry") << "stopped"
                                    << "" << true << false << "■ Остановлено на этапе «Шаг p2»."
                                    << QStringList { "retry" };
    // With no action to offer there is no banner at all, even though the session failed.
    QTest::newRow("error, no callbacks") << "error"
                                         << "" << false << false << "" << QStringList();
}

void TestStepsPanel::endBanner()
{
    QFETCH(QString, phase);
    QFETCH(QString, error);
    QFETCH(bool, retry);
    QFETCH(bool, cont);
    QFETCH(QString, message);
    QFETCH(QStringList, buttons);
    QList<VLStep> steps = plan(3, 1);
    // p2 was in progress and is now failed, so no step is in progress and the first failed one is
    // named.
    steps[1].status = QStringLiteral("error");
    VLStepsState state = running(steps);
    state.phase = phase;
    state.error = error;
    int continued = 0;
    VLStepsPanel::Callbacks callbacks;
    if (retry)
        callbacks.onRetry = [] {};
    if (cont)
        callbacks.onContinue = [&] { ++continued; };
    Shown s = show(state, 1000, callbacks);
    QCOMPARE(s.visible(QStringLiteral("banner")), !message.isEmpty());
    // Without a banner its text and buttons have no meaning, so the row ends here.
    if (message.isEmpty())
        return;
    QCOMPARE(s.text(QStringLiteral("bannerText")), message);
    QCOMPARE(s.buttons(), buttons);
    if (cont) {
        QCOMPARE(
            s.get<QAbstractButton>(QStringLiteral("continue"))->text(), QStringLiteral("Продолжить с этого места"));
        QTest::mouseClick(s.get(QStringLiteral("continue")), Qt::LeftButton);
        QCOMPARE(continued, 1);
    }
}

void TestStepsPanel::waitingBanner()
{
    VLStepsState state = running(plan(7, 2));
    state.phase = QStringLiteral("waiting");
    state.last = T0;
    // All four callbacks are set and the session has been quiet for 2000 seconds, yet no button
    // appears and no stall is reported: the permission is answered elsewhere.
    Shown s = show(state, 2000000, { [] {}, [] {}, [] {}, [] {} });
    QCOMPARE(
        s.text(QStringLiteral("bannerText")), QStringLiteral("✋ Ждёт твоего разрешения — ответь в карточке ниже."));
    QCOMPARE(s.buttons(), QStringList());
    QCOMPARE(s.get<VLPulseDot>(QStringLiteral("dot"))->color(), VLStepsPanel::wait());
    QCOMPARE(s.get<VLStepsBar>(QStringLiteral("bar"))->colors(),
        (QList<QColor> { VLStepsPanel::wait(), VLStepsPanel::wait() }));
}

void TestStepsPanel::waitMoreSnoozes()
{
    int waits = 0;
    double at = 130000;
    VLStepsState state = running(plan(7, 2));
    state.last = T0;
    Shown s = show(state, 0, { {}, {}, {}, [&] { ++waits; } });
    // The clock from show() holds a fixed copy of its offset. This one reads the variable by
    // reference, so the test can move time under an open panel.
    s->clock().setForTesting([&at] { return QDateTime::fromMSecsSinceEpoch(qint64(T0 + at)); });
    s->refresh();
    QVERIFY(s.visible(QStringLiteral("banner")));
    QTest::mouseClick(s.get(QStringLiteral("waitMore")), Qt::LeftButton);
    QCOMPARE(waits, 1);
    // The panel remembers the moment of the press on its own clock, here T0 + 130000. It does so
    // itself, besides calling the host.
    QCOMPARE(s->snoozed(), T0 + at);
    QVERIFY(!s.visible(QStringLiteral("banner")));
    QCOMPARE(s->headerText(), QStringLiteral("Шаг p3"));
    // Quiet time counts again from the press.
    at += VLSteps::stall.slow - 1000;
    s->refresh();
    QVERIFY(!s.visible(QStringLiteral("banner")));
    // Now it is one second past the limit: slow - 1000 + 2000 = slow + 1000 since the press.
    at += 2000;
    s->refresh();
    QVERIFY(s.visible(QStringLiteral("banner")));
    // The banner's return does not call the host again; only a press does.
    QCOMPARE(waits, 1);
}

void TestStepsPanel::activityLine()
{
    VLStepsState state = running(plan(3, 1));
    // The activity has the same title as the current step, so its line would only repeat that row
    // and is hidden.
    state.activity = VLStepActivity { QStringLiteral("Шаг p2"), T0 + 1000, {} };
    Shown s = show(state, 11000);
    QVERIFY(!s.visible(QStringLiteral("activity")));

    state.activity->title = QStringLiteral("Читаю main.cpp");
    s->setInputs(state, {}, accent, 5);
    QVERIFY(s.visible(QStringLiteral("activity")));
    QCOMPARE(static_cast<VLLabel *>(s.get<QLabel>(QStringLiteral("activityTitle")))->toolTip(), QString());
    // Counted from the activity's own start: 11000 - 1000 is 10 seconds.
    QCOMPARE(s.text(QStringLiteral("activityTime")), QStringLiteral("10 с"));

    // The title now equals the placeholder's text, but there is no real step for it to repeat, so
    // the line stays.
    state.steps.clear();
    state.activity->title = QStringLiteral("Разбираюсь в задаче");
    s->setInputs(state, {}, accent, 5);
    QVERIFY(s.visible(QStringLiteral("activity")));
}

void TestStepsPanel::collapseKeepsHeaderBarBanner()
{
    VLStepsState state = running(plan(7, 2));
    state.last = T0;
    state.activity = VLStepActivity { QStringLiteral("Команда: make"), T0, QStringLiteral("Bash") };
    state.log << VLStepLog { 1, T0, QStringLiteral("tool"), QStringLiteral("Команда: make") };
    // 300 seconds of quiet bring up the stall banner, which has to be visible before the fold for
    // the test to show that it stays.
    Shown s = show(state, 300000);
    const QStringList kept { "headline", "bar", "banner", "collapse" };
    const QStringList folded { "stepList", "activity", "logView" };
    for (const QString &name : kept + folded)
        QVERIFY2(s.visible(name), qPrintable(name));
    QTest::mouseClick(s.get(QStringLiteral("collapse")), Qt::LeftButton);
    QVERIFY(s->collapsed());
    // The parts ease shut, then hide.
    for (const QString &name : folded)
        QTRY_VERIFY2(!s.visible(name), qPrintable(name));
    for (const QString &name : kept)
        QVERIFY2(s.visible(name), qPrintable(name));
    // A new snapshot from the host keeps the owner's choice.
    s->setInputs(state, {}, accent, 5);
    QVERIFY(!s.visible(QStringLiteral("stepList")));
    QTest::mouseClick(s.get(QStringLiteral("collapse")), Qt::LeftButton);
    QVERIFY(!s->collapsed());
    // When opened again the parts are visible at once, without waiting, while their height may
    // still be growing.
    for (const QString &name : folded)
        QVERIFY2(s.visible(name), qPrintable(name));
    // QWIDGETSIZE_MAX is Qt's value for no limit. Waiting for it proves that the animation lifts
    // its height limit at the end, so a list that grows later is not clipped.
    QTRY_COMPARE(s.get(QStringLiteral("stepList"))->maximumHeight(), QWIDGETSIZE_MAX);
}

void TestStepsPanel::logShowsLastLines()
{
    VLStepsState state = running(plan(3, 1));
    for (int n = 1; n <= 250; ++n) {
        const char *kinds[] = { "note", "text", "tool", "ok", "err" };
        state.log << VLStepLog { n, T0 + n * 1000, QString::fromLatin1(kinds[n % 5]),
            QStringLiteral("<b>строка %1</b>").arg(n) };
    }
    Shown s = show(state, 300000);
    auto *button = s.get<QAbstractButton>(QStringLiteral("logButton"));
    QCOMPARE(button->text(), QStringLiteral("▸ Что делает помощник — журнал (250)"));
    QVERIFY(!s.visible(QStringLiteral("log")));
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(s->showLog());
    QCOMPARE(button->text(), QStringLiteral("▾ Что делает помощник — журнал (250)"));
    auto *log = s.get<QTextEdit>(QStringLiteral("log"));
    QVERIFY(log->isVisible());
    QVERIFY(log->isReadOnly());
    QVERIFY(log->height() <= 200);
    // This document is read again after setInputs() below, so the panel has to refill it rather
    // than set a new one.
    QTextDocument *doc = log->document();
    // The button counts all 250 lines but the list holds the last 200, so the first one shown is
    // number 51.
    QCOMPARE(doc->blockCount(), 200);
    // Outside text is shown as written, markup and all.
    QCOMPARE(doc->firstBlock().text(), VLStepsPanel::hms(T0 + 51000) + QStringLiteral("  <b>строка 51</b>"));
    QCOMPARE(doc->lastBlock().text(), VLStepsPanel::hms(T0 + 250000) + QStringLiteral("  <b>строка 250</b>"));
    // Retried because the scroll range can settle only after the text has been laid out.
    QTRY_COMPARE(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
    // Without this the comparison above could pass as 0 == 0 on a list too short to scroll.
    QVERIFY(log->verticalScrollBar()->maximum() > 0);

    // A new line scrolls the open list down to it.
    log->verticalScrollBar()->setValue(0);
    state.log << VLStepLog { 251, T0 + 251000, QStringLiteral("ok"), QStringLiteral("готово") };
    s->setInputs(state, {}, accent, 5);
    QCOMPARE(button->text(), QStringLiteral("▾ Что делает помощник — журнал (251)"));
    QCOMPARE(doc->lastBlock().text(), VLStepsPanel::hms(T0 + 251000) + QStringLiteral("  готово"));
    QTRY_COMPARE(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
}

void TestStepsPanel::logColours_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QColor>("color");
    QTest::newRow("ok") << "ok" << VLStepsPanel::ok();
    QTest::newRow("err") << "err" << VLStepsPanel::bad();
    // Tool lines take the accent the host passed in, unlike the panel's own colours for success
    // and failure.
    QTest::newRow("tool") << "tool" << accent;
}

void TestStepsPanel::logColours()
{
    QFETCH(QString, kind);
    QFETCH(QColor, color);
    VLStepsState state = running(plan(3, 1));
    state.log << VLStepLog { 1, T0, kind, QStringLiteral("строка") };
    Shown s = show(state, 1000);
    QTest::mouseClick(s.get(QStringLiteral("logButton")), Qt::LeftButton);
    auto *log = s.get<QTextEdit>(QStringLiteral("log"));
    // The time's colour depends on the scheme and the message's does not, so each is compared in
    // both schemes.
    for (const bool dark : { false, true }) {
        VLEnvironment::setColorScheme(s.panel.get(), dark ? Look::ColorScheme::Dark : Look::ColorScheme::Light);
        // The runs are filled again in the colours of the new scheme.
        QTRY_COMPARE(
            log->document()->firstBlock().begin().fragment().charFormat().foreground().color(), vlDim().resolve(dark));
        // Taken only after the wait above: the refill replaces the text, and an iterator from
        // before it would point into the old runs.
        QTextBlock::iterator run = log->document()->firstBlock().begin();
        QCOMPARE(run.fragment().text(), VLStepsPanel::hms(T0) + QStringLiteral("  "));
        ++run;
        QCOMPARE(run.fragment().text(), QStringLiteral("строка"));
        QCOMPARE(run.fragment().charFormat().foreground().color(), color);
    }
}

void TestStepsPanel::ticksRefresh()
{
    // The clock moves; the panel's own tick shows it.
    std::atomic<qint64> at { 1000 };
    Shown s = show(running(plan(3, 1)), 0);
    s->clock().setForTesting([&at] { return QDateTime::fromMSecsSinceEpoch(qint64(T0) + at); });
    s->refresh();
    QCOMPARE(s.text(QStringLiteral("elapsed")), QStringLiteral("идёт 1 с"));
    // No refresh() follows, so only the panel's own timer can bring the new text. It ticks once a
    // second, within the five seconds QTRY_COMPARE waits by default.
    at = 7000;
    QTRY_COMPARE(s.text(QStringLiteral("elapsed")), QStringLiteral("идёт 7 с"));
}

void TestStepsPanel::tickFollowsPhase()
{
    VLStepsState state = running(plan(3, 1));
    Shown s = show(state, 1000);
    QCOMPARE(s->tickInterval(), 1000);
    state.phase = QStringLiteral("done");
    s->setInputs(state, {}, accent, 5);
    // A finished session's durations no longer move, so the tick drops to once an hour: 3600 *
    // 1000 ms. Going back to running must restore the one-second tick.
    QCOMPARE(s->tickInterval(), 3600 * 1000);
    state.phase = QStringLiteral("running");
    s->setInputs(state, {}, accent, 5);
    QCOMPARE(s->tickInterval(), 1000);
}

void TestStepsPanel::rowTimes()
{
    QList<VLStep> steps = plan(5, 2);
    steps[0].start = T0;
    steps[0].end = T0 + 75000;
    steps[1].start = T0 + 75000;
    steps[1].end = T0 + 75000; // no time between start and end: no duration
    // A step without an end is measured up to the clock: 100000 - 80000 gives "20 с". From a
    // minute on the form changes, as in "1:15" for 75000.
    steps[2].start = T0 + 80000;
    steps[3].status = QStringLiteral("skip");
    Shown s = show(running(steps), 100000);
    const auto duration = [&](const QString &id) {
        return s.get(QStringLiteral("step:") + id)->findChild<QLabel *>(QStringLiteral("duration"))->text();
    };
    QCOMPARE(duration(QStringLiteral("p1")), QStringLiteral("1:15"));
    QCOMPARE(duration(QStringLiteral("p2")), QString());
    QCOMPARE(duration(QStringLiteral("p3")), QStringLiteral("20 с"));
    QWidget *skipped = s.get(QStringLiteral("step:p4"));
    // Visibility is asked relative to the row, so this tests the note itself and not whether the
    // row is on show.
    QVERIFY(skipped->findChild<QLabel *>(QStringLiteral("skipNote"))->isVisibleTo(skipped));
    QCOMPARE(skipped->findChild<QLabel *>(QStringLiteral("skipNote"))->text(), QStringLiteral("не понадобилось"));
    QVERIFY(skipped->findChild<QLabel *>(QStringLiteral("title"))->font().strikeOut());
}

void TestStepsPanel::clockOfAnyTime_data()
{
    QTest::addColumn<double>("t");
    QTest::newRow("a session's time") << T0;
    QTest::newRow("the epoch") << 0.0;
    // Converting a double beyond the integer's range, an infinity or a NaN to an integer is
    // undefined in C++, so hms() has to sort these out before it converts.
    QTest::newRow("1e300") << 1e300;
    QTest::newRow("-1e300") << -1e300;
    QTest::newRow("past 64 bits") << 1e19;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity();
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN();
}

void TestStepsPanel::clockOfAnyTime()
{
    // A log line's time comes from the session's file: any number shows as a clock time.
    QFETCH(double, t);
    // Only the shape is matched, not the hour, so the result does not hang on the machine's time
    // zone. The object is static to compile the pattern once for all rows.
    static const QRegularExpression clock(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    QVERIFY2(clock.match(VLStepsPanel::hms(t)).hasMatch(), qPrintable(VLStepsPanel::hms(t)));

    VLStepsState state = running(plan(2, 0));
    state.log << VLStepLog { 1, t, QStringLiteral("note"), QStringLiteral("строка") };
    Shown s = show(state, 1000);
    // The log starts closed, so it is opened before its first line is read. This takes the same
    // odd times through the widget and not just through hms().
    QTest::mouseClick(s.get<QAbstractButton>(QStringLiteral("logButton")), Qt::LeftButton);
    const QString line = s.get<QTextEdit>(QStringLiteral("log"))->document()->firstBlock().text();
    QVERIFY2(
        QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d  строка$")).match(line).hasMatch(), qPrintable(line));
}

void TestStepsPanel::headerKeepsItsCounter_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("counter");
    QTest::newRow("3 steps") << 3 << "  3 этапа";
    QTest::newRow("5 steps") << 5 << "  5 этапов";
}

// On a card 360 points wide the header's line shows a finished session's whole counter after the
// host's title: the dot takes its 10 points, no more.
void TestStepsPanel::headerKeepsItsCounter()
{
    QFETCH(int, steps);
    QFETCH(QString, counter);
    VLStepsState state = running(plan(steps, -1));
    state.phase = QStringLiteral("done");
    state.ended = T0 + 90000;
    state.percent = 100;
    Shown s = show(state, 90000, {}, 5, QStringLiteral("Tossline"));
    // show() made the panel 420 wide; it is narrowed here and refreshed so that the header is
    // judged at the tighter width.
    s->resize(360, 300);
    s->refresh();
    QCOMPARE(s->headerText(), QStringLiteral("Tossline · ✓ Готово"));
    QCOMPARE(s->counterText(), counter);
    QWidget *line = s.get(QStringLiteral("headline"));
    // The size hint is the width the line asks for, so a smaller width would mean that part of it
    // is cut. The message gives both numbers on failure.
    QVERIFY2(line->width() >= line->sizeHint().width(),
        qPrintable(QStringLiteral("%1 px of %2").arg(line->width()).arg(line->sizeHint().width())));
}

// The dot and the step icons take the room of the dot and the icon; their ripple and halo reach
// beyond it.
void TestStepsPanel::piecesTakeTheirOwnSize()
{
    Shown s = show(running(plan(3, 1)), 10000);
    QCOMPARE(s.get(QStringLiteral("dot"))->size(), QSize(10, 10));
    // p2 is the step in progress, the one whose icon has a halo, so its size is where a halo that
    // took up room would show.
    QCOMPARE(s.get(QStringLiteral("step:p2"))->findChild<QWidget *>(QStringLiteral("icon"))->size(), QSize(16, 16));
}

// While the application is active the dot's ripple and the running step's halo are drawn
// beyond the room the layout gave them: a pixel two points outside each box takes their colour
// at some moment of the animation, where the still panel shows the card.
void TestStepsPanel::rippleAndHaloReachBeyondTheirBox()
{
    // Switched off before the panel is made, so that the reference picture is taken at rest.
    VLAppActive::shared().setActiveForTesting(false);
    Shown s = show(running(plan(3, 1)), 1000);
    QWidget *dot = s.get(QStringLiteral("dot"));
    QWidget *icon = s.get(QStringLiteral("step:p2"))->findChild<QWidget *>(QStringLiteral("icon"));
    // The dot is 10 wide and its last column is 9, so x = 11 is the second column past its right
    // edge. For the icon, x = -2 is the second column before its left edge.
    const QPoint outsideDot = dot->mapTo(s.panel.get(), QPoint(dot->width() + 1, dot->height() / 2));
    const QPoint outsideIcon = icon->mapTo(s.panel.get(), QPoint(-2, icon->height() / 2));
    const QImage still = s->grab().toImage();
    QImage last;
    // Grabs a fresh picture on each call and adds up the differences of the three colour channels.
    // A sum below 12 is taken as no change, and the picture stays in `last` for saving.
    const auto tinted = [&](const QPoint &at) {
        last = s->grab().toImage();
        const QColor now = last.pixelColor(at);
        const QColor was = still.pixelColor(at);
        return std::abs(now.red() - was.red()) + std::abs(now.green() - was.green()) + std::abs(now.blue() - was.blue())
            >= 12;
    };
    // A second picture at rest must match the first at both points; otherwise a later difference
    // would not prove any animation.
    QVERIFY(!tinted(outsideDot));
    QVERIFY(!tinted(outsideIcon));
    VLAppActive::shared().setActiveForTesting(true);
    // Each try grabs another frame, since one taken at a random moment may miss the ripple.
    QTRY_VERIFY_WITH_TIMEOUT(tinted(outsideDot), 4000);
    QTRY_VERIFY_WITH_TIMEOUT(tinted(outsideIcon), 4000);
    const QString shots = qEnvironmentVariable("VL_BUILD_DIR", QDir::currentPath()) + QStringLiteral("/shots");
    QVERIFY(QDir().mkpath(shots));
    // `last` is the frame from the check that has just passed, so the saved picture shows the halo
    // beyond the icon.
    QVERIFY(last.save(shots + QStringLiteral("/stepspanel-halo.png")));
    // Back at rest, nothing of them is left outside.
    VLAppActive::shared().setActiveForTesting(false);
    // Both points must be clear in the same try; the retry leaves time for the effects to end.
    QTRY_VERIFY(!tinted(outsideDot) && !tinted(outsideIcon));
    // The flag is shared by the whole process, so it is switched on again for whatever runs next.
    VLAppActive::shared().setActiveForTesting(true);
}

// Real widgets are shown, so this needs the full application object. The moc output is included
// below because the class with Q_OBJECT is defined in a .cpp.
QTEST_MAIN(TestStepsPanel)
#include "tst_stepspanel.moc"
