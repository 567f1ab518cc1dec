/*
 * Checks how VLSteps follows a session from its event stream: tool calls become automatic steps, a
 * current activity and log lines, and the phase moves from the start through waiting to an ending.
 * Events enter through feed(), or as raw JSON lines through feedLine(), each with a time;
 * finish(), fail(), stop() and wait() act from outside, and state() gives the snapshot to compare.
 * A result is tied to its call by id, so the call has to be fed first. The last tests bound the
 * log's length and the time and memory that huge replies and long sessions take.
 */
#include "Velmora/core/Clock.h"
#include "Velmora/steps/Steps.h"

#include "StepEvents.h"
#include "support/MemoryPeak.h"
#include "support/TimeBound.h"

#include <QTest>

using namespace StepEvents;

namespace {

// The path's last part, a.h, is what titles and details show for this input.
const QJsonObject readA { { "file_path", "/src/a.h" } };

// Takes a new snapshot on each call, so it shows the log as it is at that moment. Calling last()
// on the result needs at least one line.
QList<VLStepLog> logOf(const VLSteps &steps)
{
    return steps.state().log;
}

// `calls` tool calls of the given tools in turn, each on its own file or command and answered
// half a millisecond later.
void feedCalls(VLSteps &tracker, const QStringList &tools, int calls)
{
    // Call i starts at 1000 + i and is answered at 1000.5 + i, so no two calls are open at once
    // and a step's expected end can be worked out from its index.
    for (int i = 0; i < calls; ++i) {
        const QString id = QStringLiteral("t%1").arg(i);
        const QString name = QStringLiteral("f%1.cpp").arg(i);
        // Holds a path and a command, so one input serves both file tools and Bash.
        const QJsonObject input { { "file_path", QString("/src/" + name) }, { "command", QString("make " + name) } };
        // Goes round the list of tools, which must not be empty. With Read and Bash the even calls
        // read and the odd ones run a command.
        tracker.feed(call(id, tools.at(i % tools.size()), input), 1000.0 + i);
        tracker.feed(result(id, "ok"), 1000.5 + i);
    }
}

} // namespace

class TestSteps : public QObject
{
    Q_OBJECT

private slots:
    void freshTrackerGivesTheDefaultSnapshot()
    {
        QCOMPARE(VLSteps().state(), VLStepsState());
        // A tracker counts as running before its first event.
        QVERIFY(VLSteps().running());
    }

    void startLine_data()
    {
        QTest::addColumn<QJsonObject>("event");
        QTest::addColumn<QString>("logged");
        QTest::newRow("with model") << QJsonObject { { "type", "system" }, { "subtype", "init" }, { "model", "opus" } }
                                    << "Старт · opus";
        // A model that is not a text is left out together with its separator dot.
        QTest::newRow("model not a text")
            << QJsonObject { { "type", "system" }, { "subtype", "init" }, { "model", 4 } } << "Старт";
        // No line is logged for this subtype, yet the slot below still expects the start time and
        // the thinking phase: any of these system events opens the session.
        QTest::newRow("other subtype") << QJsonObject { { "type", "system" }, { "subtype", "compact" } } << "";
    }

    void startLine()
    {
        QFETCH(QJsonObject, event);
        QFETCH(QString, logged);
        VLSteps steps;
        steps.feedLine(line(event), 1000);
        const VLStepsState state = steps.state();
        QCOMPARE(state.phase, QString("thinking"));
        QCOMPARE(state.started, std::optional(1000.0));
        // An empty log is read as an empty text, so the row that expects no line goes through the
        // same comparison.
        QCOMPARE(state.log.isEmpty() ? QString() : state.log.first().text, logged);
    }

    void eventsWithoutEffect_data()
    {
        QTest::addColumn<QString>("line");
        const QJsonObject prompt { { "type", "user" }, { "message", QJsonObject { { "content", "fix it" } } } };
        QTest::newRow("user prompt text") << line(prompt);
        QJsonObject meta = result("t1", "out");
        // The same event without this flag is an ordinary tool result, so the flag alone is what
        // makes it ignored.
        meta.insert("isMeta", true);
        QTest::newRow("meta user event") << line(meta);
        QTest::newRow("user text blocks") << line(QJsonObject { { "type", "user" },
            { "message", QJsonObject { { "content", QJsonArray { QJsonObject { { "type", "text" } } } } } } });
        // One entry that is not an object spoils the list: the valid result block beside it is not
        // used either.
        QTest::newRow("user list with a non-object") << line(QJsonObject { { "type", "user" },
            { "message", QJsonObject { { "content", QJsonArray { resultBlock("t1", "x"), 3 } } } } });
        QTest::newRow("unknown type") << line(QJsonObject { { "type", "progress" } });
        QTest::newRow("type not a text") << line(QJsonObject { { "type", 1 } });
        QTest::newRow("empty object") << "{}";
        QTest::newRow("array") << "[1,2]";
        QTest::newRow("not JSON") << "assistant: hello";
        QTest::newRow("empty line") << "";
        QTest::newRow("pending without items") << line(QJsonObject { { "type", "pending" } });
    }

    void eventsWithoutEffect()
    {
        QFETCH(QString, line);
        VLSteps steps;
        // The raw line is fed because some rows are not JSON objects at all. Comparing with a
        // default snapshot also shows that such lines do not even set the start time.
        steps.feedLine(line, 1000);
        QCOMPARE(steps.state(), VLStepsState());
    }

    void firstLabelledCallMakesTwoSteps()
    {
        VLSteps steps;
        steps.feed(call("t1", "Read", readA), 5000);
        const VLStepsState state = steps.state();
        QCOMPARE(state.phase, QString("running"));
        QCOMPARE(state.steps.size(), 2);
        // The opening step is made by the same event that brings the call, so it starts and ends
        // at 5000 and has no length.
        QCOMPARE(state.steps[0], (VLStep { "s1", "Разбираюсь в задаче", "", "done", 5000.0, 5000.0 }));
        QCOMPARE(state.steps[1], (VLStep { "s2", "Изучаю код", "a.h", "now", 5000.0, std::nullopt }));
        QCOMPARE(state.activity, std::optional(VLStepActivity { "Читаю a.h", 5000, "Read" }));
        QCOMPARE(state.log.last().kind, QString("tool"));
        QCOMPARE(state.log.last().text, QString("Читаю a.h"));
        // The total of automatic steps is not known in advance, so there is no percentage, not
        // even zero.
        QVERIFY(!state.percent);
    }

    void consecutiveCallsMerge_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QJsonObject>("input");
        QTest::addColumn<int>("steps"); // after the opening step
        QTest::addColumn<QStringList>("items");
        // A file read again is named once, whereas a command run again is listed each time, as the
        // next row shows: two runs of make are two pieces of work.
        QTest::newRow("same file read thrice") << "Read" << readA << 1 << QStringList { "a.h" };
        QTest::newRow("same command thrice")
            << "Bash" << QJsonObject { { "command", "make" } } << 1 << QStringList { "make", "make", "make" };
        // Each of these calls gets a step of its own. The items stay empty because the slot looks
        // at them only when the calls merge.
        QTest::newRow("helpers do not merge")
            << "Task" << QJsonObject { { "description", "x" } } << 3 << QStringList {};
        QTest::newRow("other tools do not merge") << "mcp__x__y" << QJsonObject {} << 3 << QStringList {};
    }

    void consecutiveCallsMerge()
    {
        QFETCH(QString, tool);
        QFETCH(QJsonObject, input);
        QFETCH(int, steps);
        QFETCH(QStringList, items);
        VLSteps tracker;
        for (int i = 0; i < 3; ++i) {
            tracker.feed(call(QStringLiteral("t%1").arg(i), tool, input), 1000 + i);
            tracker.feed(result(QStringLiteral("t%1").arg(i), "ok"), 1500 + i);
        }
        const VLStepsState state = tracker.state();
        // One more for the opening step that comes before the first call.
        QCOMPARE(state.steps.size(), steps + 1);
        if (steps == 1) {
            const VLStep &merged = state.steps[1];
            QCOMPARE(merged.status, QString("now"));
            // The expected title comes from autoTitle() on a step built by hand with the row's
            // items. The test thus checks that merging collected the right items, without fixing
            // the wording. Both rows that get here use tools for which toolInfo() has an entry, so
            // it can be dereferenced.
            const QString title = VLSteps::autoTitle(
                { merged.id, VLSteps::toolInfo(tool, input)->group, VLSteps::toolInfo(tool, input)->title, items, "now",
                    0, {}, {} }).title;
            QCOMPARE(merged.title, title);
            QCOMPARE(merged.detail, tool == "Bash" ? QString("make · make · make") : QString("a.h"));
        }
    }

    void stepEndsAtItsLastResult()
    {
        VLSteps steps;
        steps.feed(call("t1", "Read", readA), 1000);
        steps.feed(result("t1", "text"), 4000);
        steps.feed(call("t2", "Bash", { { "command", "make" } }), 9000);
        // No result for the Bash step: the next step's beginning ends it.
        steps.feed(call("t3", "Write", { { "file_path", "/b.h" } }), 12000);
        const VLStepsState state = steps.state();
        // The end is the time of the result, not of the next call: the pause from 4000 to 9000 is
        // not counted as reading.
        QCOMPARE(state.steps[1].end, std::optional(4000.0));
        QCOMPARE(state.steps[2].end, std::optional(12000.0));
        QCOMPARE(state.steps[3].status, QString("now"));
    }

    void failedResultLine()
    {
        VLSteps steps;
        steps.feed(call("t1", "Bash", { { "command", "make check" } }), 1000);
        const QString output = QString(200, 'x');
        // The output arrives as a list of parts here, and the last argument marks the result as
        // failed. It comes 65,000 ms after the call.
        steps.feed(result("t1", QJsonArray { QJsonObject { { "type", "text" }, { "text", output } } }, true), 66000);
        const VLStepLog last = logOf(steps).last();
        QCOMPARE(last.kind, QString("err"));
        // The output is cut to 160 characters, 159 and the ellipsis.
        QCOMPARE(last.text, "✗ Команда: make check · " + VLSteps::fmtDur(65000) + " — " + QString(159, 'x') + "…");
        // The line's start up to the dot and blank is 24 characters long, so the duration begins
        // at index 24. The literal 1:05 checks the format itself, which the comparison above takes
        // from fmtDur().
        QCOMPARE(last.text.mid(24, 4), QString("1:05"));
        QCOMPARE(last.t, 66000.0);
    }

    void resultWithoutKnownCall()
    {
        VLSteps steps;
        steps.feed(call("t1", "Read", readA), 1000);
        // Parts of the output are joined with blanks; objects without a text are skipped.
        const QJsonArray parts { QJsonObject { { "text", "a" } }, QJsonObject { { "image", 1 } },
            QJsonObject { { "text", "b" } } };
        // The empty id belongs to no open call, so the line has neither a title nor a duration,
        // only the general word and the output.
        steps.feed(result("", parts), 2000);
        QCOMPARE(logOf(steps).last().text, QString("✓ готово — a b"));
        QCOMPARE(logOf(steps).last().kind, QString("ok"));
        // The open call stays open and stays the activity.
        QCOMPARE(steps.state().activity, std::optional(VLStepActivity { "Читаю a.h", 1000, "Read" }));
    }

    void activityFollowsOpenCalls()
    {
        VLSteps steps;
        // One event opens two calls at once. The later one is shown, and when it is answered the
        // earlier one comes back with its own start of 1000.
        steps.feed(assistant({ toolUse("t1", "Read", readA), toolUse("t2", "Grep", { { "pattern", "x" } }) }), 1000);
        QCOMPARE(steps.state().activity->title, QString("Ищу x"));
        steps.feed(result("t2", "found"), 2000);
        QCOMPARE(steps.state().activity, std::optional(VLStepActivity { "Читаю a.h", 1000, "Read" }));
        steps.feed(result("t1", "text"), 3000);
        // With no call open the agent is thinking, counted from the last result and not from the
        // session's start.
        QCOMPARE(steps.state().activity, std::optional(VLStepActivity { "Думаю…", 3000, "" }));
        // A call without an id is keyed by the step counter.
        steps.feed(call("", "Bash", { { "command", "ls" } }), 4000);
        // The call without an id is found under "x" and the counter's value, 3 at this point. Its
        // second from 4000 to 5000 in the log proves that the two were matched.
        steps.feed(result("x3", "a b"), 5000);
        QCOMPARE(logOf(steps).last().text, QString("✓ Команда: ls · 1 с — a b"));
    }

    void streamedPiecesGrowOneLine()
    {
        VLSteps steps;
        steps.feed(piece("Этап 1 из 2: "), 1000);
        steps.feed(piece("сборка"), 2000);
        QCOMPARE(logOf(steps).size(), 1);
        // The line keeps the number and the time of its first piece while its text grows.
        QCOMPARE(logOf(steps).last(), (VLStepLog { 1, 1000, "text", "Этап 1 из 2: сборка" }));
        // The whole reply comes again as an assistant event: not logged twice, but read for marks.
        steps.feed(text("Этап 1 из 2: сборка"), 3000);
        QCOMPARE(logOf(steps).size(), 1);
        QCOMPARE(steps.state().source, QString("marks"));
        steps.feed(text("дальше"), 4000);
        QCOMPARE(logOf(steps).size(), 2);
        QCOMPARE(logOf(steps).last().text, QString("дальше"));

        // Past 600 characters only the last 600 stay, CR LF counting as one.
        steps.feed(piece(QString(590, 'a')), 5000);
        steps.feed(piece("\r\n" + QString(20, 'b')), 6000);
        const VLStepLog grown = logOf(steps).last();
        QCOMPARE(grown.n, 3);
        // The joined text has 590 + 1 + 20 = 611 characters, so 11 letters go from the front. What
        // remains is 579 + 1 + 20 = 600, and the pair of CR and LF is not split.
        QCOMPARE(grown.text, QString(579, 'a') + "\r\n" + QString(20, 'b'));
    }

    void writingKeepsItsStart()
    {
        VLSteps steps;
        steps.feed(piece("a"), 1000);
        steps.feed(piece("b"), 2000);
        // The second piece does not move the start, so the time shown for writing keeps running
        // from 1000.
        QCOMPARE(steps.state().activity, std::optional(VLStepActivity { "Пишу ответ", 1000, "" }));
        // Another stream event while the agent writes changes nothing.
        steps.feed(QJsonObject { { "type", "stream_event" } }, 2500);
        QCOMPARE(steps.state().activity->start, 1000.0);

        VLSteps busy;
        busy.feed(call("t1", "Bash", { { "command", "make" } }), 1000);
        busy.feed(piece("while make runs"), 2000);
        busy.feed(QJsonObject { { "type", "stream_event" } }, 2500);
        // An open call outranks writing: pieces that arrive while make runs leave its activity and
        // its start in place.
        QCOMPARE(busy.state().activity, std::optional(VLStepActivity { "Команда: make", 1000, "Bash" }));
        busy.feed(result("t1", "ok"), 3000);
        busy.feed(call("t2", "Read", readA), 3500);
        busy.feed(result("t2", "ok"), 3600);
        busy.feed(piece("x"), 4000);
        // The calls in between ended the earlier writing, so this piece starts a new one at 4000
        // instead of going back to 2000.
        QCOMPARE(busy.state().activity, std::optional(VLStepActivity { "Пишу ответ", 4000, "" }));
    }

    void pendingSetsAndClearsWaiting()
    {
        VLSteps steps;
        steps.feed(text("hi"), 1000);
        steps.feed(pending(2), 2000);
        QCOMPARE(steps.state().phase, QString("waiting"));
        // Waiting for permission is part of a running session, not an ending.
        QVERIFY(steps.state().running());
        QCOMPARE(logOf(steps).last(), (VLStepLog { 2, 2000, "note", "Ждёт твоего разрешения" }));
        QCOMPARE(VLSteps::summary(steps.state(), 3000), QString("✋ Ждёт тебя"));
        // Other activity of the agent ends the waiting too, without an empty pending list.
        steps.feed(text("go on"), 3000);
        QCOMPARE(steps.state().phase, QString("running"));

        steps.feed(pending(1), 4000);
        steps.feed(pending(0), 5000);
        QCOMPARE(steps.state().phase, QString("running"));
        // The four lines are the two texts and one note for each wait. The empty list only clears
        // the phase: it logs nothing and leaves the last time at 4000.
        QCOMPARE(logOf(steps).size(), 4);
        QCOMPARE(steps.state().last, std::optional(4000.0));
    }

    void endingsFromTheStream_data()
    {
        QTest::addColumn<QJsonObject>("event");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QString>("kind");
        // The reply's own text is not logged on success; the line is the same for each good
        // ending.
        QTest::newRow("result") << QJsonObject { { "type", "result" }, { "result", "всё" } } << "done"
                                << ""
                                << "■ Готово"
                                << "ok";
        QTest::newRow("failed result without text")
            << QJsonObject { { "type", "result" }, { "is_error", true } } << "error"
            << "Ошибка ИИ"
            << "✗ Ошибка ИИ"
            << "err";
        QTest::newRow("failed result") << QJsonObject { { "type", "result" }, { "is_error", true },
            { "result", "лимит" } } << "error"
                                       << "лимит"
                                       << "✗ лимит"
                                       << "err";
        // Only a JSON Boolean counts as a failure. The text "true" leaves this a normal ending.
        QTest::newRow("is_error not a Boolean")
            << QJsonObject { { "type", "result" }, { "is_error", "true" } } << "done"
            << ""
            << "■ Готово"
            << "ok";
        QTest::newRow("error without text") << QJsonObject { { "type", "error" } } << "error"
                                            << "Ошибка"
                                            << "✗ Ошибка"
                                            << "err";
        QTest::newRow("error message") << QJsonObject { { "type", "error" }, { "message", "сеть" } } << "error"
                                       << "сеть"
                                       << "✗ сеть"
                                       << "err";
        // With both keys present, error is taken and message is ignored.
        QTest::newRow("error over message")
            << QJsonObject { { "type", "error" }, { "error", "квота" }, { "message", "сеть" } } << "error"
            << "квота"
            << "✗ квота"
            << "err";
    }

    void endingsFromTheStream()
    {
        QFETCH(QJsonObject, event);
        QFETCH(QString, phase);
        QFETCH(QString, error);
        QFETCH(QString, logged);
        QFETCH(QString, kind);
        VLSteps steps;
        // Leaves a call open, so the ending also has to close its step and clear the activity.
        steps.feed(call("t1", "Bash", { { "command", "make" } }), 1000);
        steps.feed(event, 9000);
        const VLStepsState state = steps.state();
        QCOMPARE(state.phase, phase);
        QCOMPARE(state.error, error);
        QCOMPARE(state.ended, std::optional(9000.0));
        // Number 2 follows the call's own line: the ending logs exactly one line.
        QCOMPARE(state.log.last(), (VLStepLog { 2, 9000, kind, logged }));
        QVERIFY(!state.activity);
        QCOMPARE(state.steps.last().status, phase == "done" ? QString("done") : QString("error"));
        QCOMPARE(state.steps.last().end, std::optional(9000.0));
        // The first ending wins.
        steps.stop(10000);
        steps.feed(QJsonObject { { "type", "error" } }, 11000);
        QCOMPARE(steps.state().phase, phase);
        QCOMPARE(steps.state().log.size(), 2);
    }

    void finishingAPlan()
    {
        VLSteps steps;
        steps.feed(todoWrite({ todo("A", "completed"), todo("B", "in_progress"), todo("C", "pending") }), 1000);
        steps.finish(true, QString(), 5000);
        VLStepsState state = steps.state();
        // A good ending completes the step in progress, but a step that never began is skipped,
        // not claimed as done.
        QCOMPARE(statuses(state), QStringList({ "done", "done", "skip" }));
        QCOMPARE(state.steps[1].end, std::optional(5000.0));
        QVERIFY(!state.steps[2].end);
        // A finished session shows 100 although one of the three steps was skipped.
        QCOMPARE(state.percent, std::optional(100.0));
        QCOMPARE(state.log.last(), (VLStepLog { 2, 5000, "ok", "■ Готово" }));
        steps.stop(6000);
        // The whole snapshot is compared, so a stop after the ending may not add a log line or
        // move a time either.
        QCOMPARE(steps.state(), state);
    }

    void eventsAfterTheEndingStillCount()
    {
        VLSteps steps;
        steps.feed(call("t1", "Read", readA), 1000);
        steps.finish(true, QString(), 2000);
        QCOMPARE(steps.state().steps[1].end, std::optional(2000.0));
        // A late call of the same kind reopens the last step; the phase stays as the ending left it.
        steps.feed(call("t2", "Read", { { "file_path", "/src/b.h" } }), 3000);
        const VLStepsState state = steps.state();
        QCOMPARE(state.phase, QString("done"));
        // The step keeps its id and its start of 1000 and loses the end of 2000. The second file
        // raises the count in the title and joins the detail.
        QCOMPARE(state.steps[1], (VLStep { "s2", "Изучаю код (2)", "a.h, b.h", "now", 1000.0, std::nullopt }));
        QCOMPARE(state.activity->title, QString("Читаю b.h"));
        QCOMPARE(state.last, std::optional(3000.0));
    }

    void stoppingAPlan()
    {
        VLSteps steps;
        steps.feed(todoWrite({ todo("A", "in_progress"), todo("B", "pending") }), 1000);
        steps.stop(5000);
        const VLStepsState state = steps.state();
        QCOMPARE(state.phase, QString("stopped"));
        // Stopping blames the step that was being worked on and leaves the pending one waiting,
        // whereas finish() would mark it as skipped.
        QCOMPARE(statuses(state), QStringList({ "error", "wait" }));
        QCOMPARE(state.log.last().text, QString("■ Остановлено"));
        QCOMPARE(state.log.last().kind, QString("err"));
        QCOMPARE(state.percent, std::optional(0.0));
        QVERIFY(!steps.running());
    }

    void longErrorIsCut()
    {
        VLSteps steps;
        steps.fail(QString(400, 'e'), 1000);
        // The limit is 300 characters with the ellipsis. The cross in the log line is put before
        // the cut text and does not count.
        QCOMPARE(steps.state().error, QString(299, 'e') + "…");
        QCOMPARE(steps.state().log.last().text, "✗ " + QString(299, 'e') + "…");
    }

    void planPercentIsCutNotRounded()
    {
        VLSteps steps;
        steps.feed(todoWrite({ todo("A", "completed"), todo("B", "completed"), todo("C", "in_progress") }), 1000);
        // Two of three is 66.666…, which rounding would turn into 66.67. One of three would give
        // 33.33 either way and prove nothing.
        QCOMPARE(steps.state().percent, std::optional(66.66));
        QCOMPARE(steps.state().log.last().text, QString("План: 2 из 3"));
    }

    void eventTime_data()
    {
        QTest::addColumn<QJsonValue>("stamp");
        QTest::addColumn<std::optional<double>>("at");
        QTest::addColumn<double>("time");
        // The moment that the stamps name, in UTC and without the fraction, so the expected times
        // do not depend on the machine's time zone.
        const double base = QDateTime(QDate(2025, 3, 1), QTime(10, 15, 30), Qt::UTC).toMSecsSinceEpoch();
        QTest::newRow("given time wins") << QJsonValue("2025-03-01T10:15:30.250Z") << std::optional(7.5) << 7.5;
        QTest::newRow("fraction") << QJsonValue("2025-03-01T10:15:30.250Z") << std::optional<double>() << base + 250;
        QTest::newRow("whole seconds") << QJsonValue("2025-03-01T10:15:30Z") << std::optional<double>() << base;
        QTest::newRow("unreadable") << QJsonValue("yesterday") << std::optional<double>() << 42.25;
        // A number is not taken as a stamp, even though this one would be a valid time in
        // milliseconds; the clock's time is used.
        QTest::newRow("a number") << QJsonValue(base) << std::optional<double>() << 42.25;
        QTest::newRow("none") << QJsonValue(QJsonValue::Undefined) << std::optional<double>() << 42.25;
    }

    void eventTime()
    {
        QFETCH(QJsonValue, stamp);
        QFETCH(std::optional<double>, at);
        QFETCH(double, time);
        // The clock's value differs from the given time of 7.5 and from the stamps, so the result
        // tells which of the three sources was used: the given time first, then the stamp, then
        // the clock.
        VLFixedClock clock(42.25);
        VLClock::setForTesting(&clock);
        QJsonObject event = text("hi");
        if (!stamp.isUndefined())
            event.insert("timestamp", stamp);
        QCOMPARE(VLSteps::evTime(event, at), time);
        VLSteps steps;
        steps.feed(event, at);
        QCOMPARE(steps.state().started, std::optional(time));
        VLClock::setForTesting(nullptr);
    }

    void lastNeverMovesBack()
    {
        VLSteps steps;
        steps.feed(text("a"), 5000);
        // An event with an earlier time is still taken in, but neither the start nor the last time
        // goes back to 3000.
        steps.feed(text("b"), 3000);
        QCOMPARE(steps.state().started, std::optional(5000.0));
        QCOMPARE(steps.state().last, std::optional(5000.0));
        // Waiting is recorded apart from activity: it sets the snooze time and does not count as a
        // sign of life from the agent.
        steps.wait(8000);
        QCOMPARE(steps.state().snooze, 8000.0);
        QCOMPARE(steps.state().last, std::optional(5000.0));
    }

    void logKeepsTheLast300Lines()
    {
        VLSteps steps;
        for (int i = 1; i <= 301; ++i)
            steps.feed(text(QStringLiteral("line %1").arg(i)), i);
        const QList<VLStepLog> log = logOf(steps);
        QCOMPARE(log.size(), 300);
        // Lines keep their numbers when the oldest is dropped, so a number goes on naming the same
        // line.
        QCOMPARE(log.first().n, 2);
        QCOMPARE(log.first().text, QString("line 2"));
        QCOMPARE(log.last().n, 301);
        // Blank texts write nothing and take no number.
        steps.feed(text(" \n\t "), 400);
        QCOMPARE(logOf(steps).last().n, 301);
    }

    // A text's last 600 characters as the user sees them, however the text ends.
    void logKeepsTheLastCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept");
        // Two units make one visible character. Counting units would keep only 300 of these
        // characters.
        const QString accented = QString::fromUtf8("e\u0301");
        QTest::newRow("combining marks") << accented.repeated(700) << accented.repeated(600);
        QTest::newRow("600 characters in more units") << accented.repeated(600) << accented.repeated(600);
        // Three emoji and two joiners, eight units in all, are one character. A cut inside would
        // leave a broken family.
        const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        QTest::newRow("joined emoji") << family.repeated(650) << family.repeated(600);
        // Flag letters pair from the start of their run, so an odd run ends in a letter alone.
        const QString letter = QString::fromUtf8("\U0001F1E6");
        // The "a", 600 pairs and one letter alone make 602 characters. The last 600 leave out the
        // "a" and the first pair, so 599 pairs and the single letter remain: 1,199 letters.
        QTest::newRow("odd run of flag letters") << "a" + letter.repeated(1201) << letter.repeated(1199);
        QTest::newRow("even run of flag letters") << letter.repeated(1202) << letter.repeated(1200);
        // Each repeat is two characters, the x and the line end, so 600 characters are 300
        // repeats.
        QTest::newRow("CR LF") << QString("x\r\n").repeated(400) << QString("x\r\n").repeated(300);
        QTest::newRow("short") << "a\u0301b"
                               << "a\u0301b";
    }

    void logKeepsTheLastCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        VLSteps reply;
        reply.feed(StepEvents::text(text), 1000);
        QCOMPARE(logOf(reply).last().text, kept);
        VLSteps streamed;
        // Ten units can end inside a character: after "a" and four flag letters, the cut splits
        // the fifth letter's two units. The joined line must still match that of the whole reply.
        streamed.feed(piece(text.left(10)), 1000);
        streamed.feed(piece(text.mid(10)), 2000);
        QCOMPARE(logOf(streamed).size(), 1);
        QCOMPARE(logOf(streamed).last().text, kept);
    }

    // A reply of 50 million characters is logged by its tail and read for marks line by line.
    void hugeReply_data()
    {
        QTest::addColumn<bool>("streamed");
        QTest::newRow("reply") << false;
        QTest::newRow("streamed piece") << true;
    }

    void hugeReply()
    {
        QFETCH(bool, streamed);
        // The sanitizer build reads a tenth of it: the time bound is checked in the plain build.
        const qsizetype size = TimeBound::sanitized() ? 5'000'000 : 50'000'000;
        const QString line = QStringLiteral("Собираю проект и правлю сборку, шаг за шагом; step by step.\n");
        // The extra repeat makes up for the rounded division. The filler ends in a line feed, so
        // the mark starts a line of its own at the very end, and the words шаг and step inside the
        // filler are near misses on each line.
        QString body = line.repeated(size / line.size() + 1) + QStringLiteral("Этап 2 из 3: финиш");
        const QString tail = body.right(600); // one unit per character here
        const QJsonObject event = streamed ? piece(body) : text(body);
        // Lets go of the test's own copy of the text before memory is measured.
        body = QString(); // the event holds the text from here on

        // The peak starts again only after the event is built, so the cost of putting the text
        // together is not charged to the tracker.
        QVERIFY(MemoryPeak::reset());
        VLSteps steps;
        const double took = TimeBound::elapsed([&] { steps.feed(event, 1000); });
        const qint64 peak = MemoryPeak::bytes();

        QCOMPARE(logOf(steps).last().text, tail);
        if (!streamed) // marks are read in whole replies only
            QCOMPARE(titles(steps.state()), QStringList({ "Этап 1", "Финиш", "Этап 3" }));
        QVERIFY2(took < TimeBound::ms(1000), qPrintable(QString::number(took)));
        // Comes after the checks of log, marks and time, so these also run where the memory figure
        // says nothing.
        if (!MemoryPeak::meaningful())
            QSKIP("resident memory is not the code's under the sanitizer; the reply was logged and read");
        // The event itself holds the text in 100 MB, and reading it takes one copy of that.
        QVERIFY2(peak < 500 * 1024 * 1024, qPrintable(QString::number(peak)));
    }

    // Consecutive reads join their step in constant time, however many came before: ten times the
    // reads take about ten times as long (the quadratic merging took 78 times as long). The
    // sanitizer build, many times slower, feeds a tenth of them and leaves the pace to the plain one.
    void manyReadsTakeLinearTime()
    {
        const int reads = TimeBound::sanitized() ? 20000 : 200000;
        VLStepsState last;
        // Each session overwrites the snapshot. The small one has to run first, because the checks
        // below expect the steps of the large one.
        const auto session = [&last](int count) {
            return TimeBound::elapsed([&] {
                VLSteps tracker;
                feedCalls(tracker, { "Read" }, count);
                last = tracker.state();
            });
        };
        const double small = session(reads / 10);
        const double large = session(reads);
        QCOMPARE(last.steps.size(), 2);
        QCOMPARE(last.steps[1].title, QStringLiteral("Изучаю код (%1)").arg(reads));
        // Six names are written out and the rest are only counted: for 200,000 reads the detail
        // ends in 199994. It stays short however many files were read.
        QCOMPARE(last.steps[1].detail,
            QStringLiteral("f0.cpp, f1.cpp, f2.cpp, f3.cpp, f4.cpp, f5.cpp и ещё %1").arg(reads - 6));
        if (TimeBound::sanitized())
            QSKIP("the sanitizer's own bookkeeping sets the pace here; the reads were fed and checked");
        // Half as much again for the caches and memory that a session ten times larger outgrows.
        QVERIFY2(large <= 15 * small,
            qPrintable(
                QStringLiteral("%1 reads %2 ms, %3 reads %4 ms").arg(reads / 10).arg(small).arg(reads).arg(large)));
    }

    // Steps of calls that take turns are closed and found again in constant time too.
    void manyStepsTakeLinearTime()
    {
        const int calls = TimeBound::sanitized() ? 10000 : 50000;
        VLStepsState last;
        const auto session = [&last](int count) {
            return TimeBound::elapsed([&] {
                VLSteps tracker;
                // Taking turns keeps neighbouring calls from merging, so each call makes a step,
                // and with the opening one there are calls + 1.
                feedCalls(tracker, { "Read", "Bash" }, count);
                last = tracker.state();
            });
        };
        const double small = session(calls / 10);
        const double large = session(calls);
        QCOMPARE(last.steps.size(), calls + 1);
        // The number of calls is even, so the last one has an odd index and is a Bash call.
        QCOMPARE(last.steps.last().title, QStringLiteral("Команда: make f%1.cpp").arg(calls - 1));
        // Its result has come, but the last step stays current until another step or an ending
        // closes it.
        QCOMPARE(last.steps.last().status, QString("now"));
        // Every earlier step ended when its one result came.
        QCOMPARE(last.steps[1].end, std::optional(1000.5));
        // The opening step shifts the indexes by one: step calls - 1 belongs to call calls - 2,
        // answered at 1000.5 + calls - 2.
        QCOMPARE(last.steps[calls - 1].end, std::optional(1000.5 + calls - 2));
        if (TimeBound::sanitized())
            QSKIP("the sanitizer's own bookkeeping sets the pace here; the calls were fed and checked");
        QVERIFY2(large <= 15 * small,
            qPrintable(
                QStringLiteral("%1 calls %2 ms, %3 calls %4 ms").arg(calls / 10).arg(small).arg(calls).arg(large)));
    }

    void snapshotIsIndependent()
    {
        VLSteps steps;
        steps.feed(call("t1", "Read", readA), 1000);
        const VLStepsState before = steps.state();
        // A copied tracker goes its own way: the result fed to it closes the call there, while the
        // original still has the call open.
        VLSteps copy = steps;
        copy.feed(result("t1", "x"), 2000);
        QCOMPARE(steps.state(), before);
        QVERIFY(copy.state() != before);
    }
};

QTEST_GUILESS_MAIN(TestSteps)
#include "tst_steps.moc"
