/*
 * Checks how VLSteps turns what an agent says about its own progress into a list of steps. Three
 * sources are covered: lists published whole, tasks created and updated one by one, and marks such
 * as "Этап 2 из 4: сборка" found in reply text. The tests feed events with explicit times into
 * local trackers and compare the snapshot from state(), so one test leaves nothing for the next.
 * Order matters inside a test, because later events build on the steps, titles and times that
 * earlier ones left. Long lines are also timed, and random lines are compared with a reference
 * pattern.
 */
#include "Velmora/core/IcuRegex.h"
#include "Velmora/steps/Steps.h"

#include "StepEvents.h"
#include "support/TimeBound.h"

#include <QRandomGenerator>
#include <QTest>

using namespace StepEvents;

namespace {

// The active form is the subject with an ellipsis added, so a detail such as "C…" shows that it
// came from activeForm and not from the subject. The empty first argument leaves the call without
// an id.
QJsonObject create(const QString &subject)
{
    return call("", "TaskCreate", { { "subject", subject }, { "activeForm", QString(subject + "…") } });
}

// The id is passed on as a JSON value, so that a test can send a text, a number or a Boolean in
// the same place.
QJsonObject update(const QJsonValue &taskId, const QString &status)
{
    return call("", "TaskUpdate", { { "taskId", taskId }, { "status", status } });
}

// Gives expected mark titles their capital. Only the first UTF-16 unit changes, so a leading
// character of two units stays as it is, and an empty title comes back empty.
QString upperFirst(const QString &text)
{
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

} // namespace

// Qt Test runs the private slots; a slot with the suffix _data fills the table for the slot of the
// same name, which then runs once for each row.
class TestStepPlans : public QObject
{
    Q_OBJECT

private slots:
    void todoListBecomesThePlan()
    {
        VLSteps steps;
        steps.feed(todoWrite({ todo("Read", "completed"), todo("Build", "in_progress", "Building"),
                       todo("Test", "pending", "Testing") }),
            1000);
        const VLStepsState state = steps.state();
        QCOMPARE(state.source, QString("plan"));
        // Ids follow the position in the list. A step first seen as completed gets the event's
        // time as both start and end, one in progress gets a start only, and a pending one gets
        // neither.
        QCOMPARE(state.steps,
            (QList<VLStep> { { "p1", "Read", "", "done", 1000.0, 1000.0 },
                { "p2", "Build", "Building", "now", 1000.0, {} }, { "p3", "Test", "", "wait", {}, {} } }));
        // One of three done is 33.333…, given with two decimals.
        QCOMPARE(state.percent, std::optional(33.33));
        // A plan update is no tool call: no automatic step, activity or open call.
        QVERIFY(!state.activity);
        QCOMPARE(state.log.size(), 1);
        QCOMPARE(state.log.first().text, QString("План: 1 из 3"));
    }

    void todoTitlesAndDetails_data()
    {
        QTest::addColumn<QJsonObject>("todo");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("detail");
        QTest::newRow("no title keys") << QJsonObject { { "status", "pending" } } << "Шаг 1"
                                       << "wait"
                                       << "";
        // A content key that is there but holds no text does not hand over to subject: "S" is
        // ignored and the title falls back to the step's number.
        QTest::newRow("content a number") << QJsonObject { { "content", 5 }, { "subject", "S" } } << "Шаг 1"
                                          << "wait"
                                          << "";
        // Runs of white space, line feeds included, become one blank and the ends are trimmed, so
        // a title always fits on one line.
        QTest::newRow("subject") << QJsonObject { { "subject", " two\n words " } } << "two words"
                                 << "wait"
                                 << "";
        // When the active form already serves as the title, the detail stays empty instead of
        // showing the same words twice.
        QTest::newRow("active form as title")
            << QJsonObject { { "activeForm", "Doing" }, { "status", "in_progress" } } << "Doing"
            << "now"
            << "";
        QTest::newRow("in progress detail")
            << QJsonObject { { "content", "Build" }, { "activeForm", "Building" }, { "status", "in_progress" } }
            << "Build"
            << "now"
            << "Building";
        QTest::newRow("completed has no detail")
            << QJsonObject { { "content", "Build" }, { "activeForm", "Building" }, { "status", "completed" } }
            << "Build"
            << "done"
            << "";
        // A status that is not a text, or not a known word as in the next row, counts as waiting;
        // the step itself is kept.
        QTest::newRow("status not a text") << QJsonObject { { "content", "A" }, { "status", 1 } } << "A"
                                           << "wait"
                                           << "";
        QTest::newRow("unknown status") << QJsonObject { { "content", "A" }, { "status", "blocked" } } << "A"
                                        << "wait"
                                        << "";
    }

    void todoTitlesAndDetails()
    {
        QFETCH(QJsonObject, todo);
        QFETCH(QString, title);
        QFETCH(QString, status);
        QFETCH(QString, detail);
        VLSteps steps;
        steps.feed(todoWrite({ todo }), 1000);
        // value(0) gives a default step when the list is empty, so a missing step fails the
        // comparisons below instead of reading out of range.
        const VLStep step = steps.state().steps.value(0);
        QCOMPARE(step.title, title);
        QCOMPARE(step.status, status);
        QCOMPARE(step.detail, detail);
    }

    void republishedStepsKeepTheirTimes()
    {
        VLSteps steps;
        steps.feed(
            todoWrite({ todo("Read", "completed"), todo("Build", "in_progress"), todo("Test", "pending") }), 1000);
        steps.feed(
            todoWrite({ todo("read", "completed"), todo("BUILD", "completed"), todo("Test", "in_progress") }), 5000);
        // A change of letter case does not make a new step: the newest spelling is shown and the
        // times carry over. Build began at 1000 and ends at 5000, while Read keeps its end of 1000
        // although it was published again as completed.
        QCOMPARE(steps.state().steps,
            (QList<VLStep> { { "p1", "read", "", "done", 1000.0, 1000.0 },
                { "p2", "BUILD", "", "done", 1000.0, 5000.0 }, { "p3", "Test", "", "now", 5000.0, {} } }));
        // Back to pending: the end is lost, the start kept; done again: a new end.
        steps.feed(
            todoWrite({ todo("Read", "pending"), todo("Build", "completed"), todo("Test", "in_progress") }), 7000);
        QCOMPARE(steps.state().steps[0], (VLStep { "p1", "Read", "", "wait", 1000.0, {} }));
        steps.feed(todoWrite({ todo("Read", "completed") }), 9000);
        // The start still dates from the first list at 1000, though the step has gone back to
        // waiting in between.
        QCOMPARE(steps.state().steps[0], (VLStep { "p1", "Read", "", "done", 1000.0, 9000.0 }));
    }

    void taskListNumbers_data()
    {
        QTest::addColumn<QJsonValue>("taskId");
        QTest::addColumn<QStringList>("statuses");
        // Task numbers count from one in order of creation, so a readable 2 completes B. A refused
        // id must leave both tasks waiting.
        const QStringList second { "wait", "done" };
        const QStringList none { "wait", "wait" };
        QTest::newRow("text 2") << QJsonValue("2") << second;
        QTest::newRow("number 2") << QJsonValue(2) << second;
        QTest::newRow("whole real 2") << QJsonValue(2.0) << second;
        QTest::newRow("text +2") << QJsonValue("+2") << second;
        QTest::newRow("0") << QJsonValue(0) << none;
        QTest::newRow("3 of two") << QJsonValue(3) << none;
        QTest::newRow("abc") << QJsonValue("abc") << none;
        QTest::newRow("blank before") << QJsonValue(" 2") << none;
        QTest::newRow("blank after") << QJsonValue("2 ") << none;
        QTest::newRow("2.5") << QJsonValue(2.5) << none;
        QTest::newRow("1e300") << QJsonValue(1e300) << none;
        // This is the lowest 64-bit integer and a double holds it exactly, so it passes a check
        // for whole numbers in range. Taking one from it to get an index would overflow.
        QTest::newRow("-2^63") << QJsonValue(-9223372036854775808.0) << none;
        QTest::newRow("past 64 bits as text") << QJsonValue("99999999999999999999") << none;
        // Reading true as 1 would complete A and give "done", "wait", which the expected list
        // rules out.
        QTest::newRow("Boolean") << QJsonValue(true) << none;
    }

    void taskListNumbers()
    {
        QFETCH(QJsonValue, taskId);
        QFETCH(QStringList, statuses);
        VLSteps steps;
        steps.feed(create("A"), 1000);
        steps.feed(create("B"), 2000);
        steps.feed(update(taskId, "completed"), 3000);
        const VLStepsState state = steps.state();
        QCOMPARE(state.source, QString("plan"));
        QCOMPARE(titles(state), QStringList({ "A", "B" }));
        // The fetched list named statuses hides the helper of that name, hence the qualified call.
        QCOMPARE(StepEvents::statuses(state), statuses);
    }

    void deletedTasks()
    {
        VLSteps steps;
        steps.feed(create("A"), 1000);
        steps.feed(create("B"), 2000);
        // Deleting takes A off the plan but does not free its number: B remains task 2 and the
        // next task becomes 3.
        steps.feed(update("1", "deleted"), 3000);
        QCOMPARE(titles(steps.state()), QStringList({ "B" }));
        // A new task brings every recorded task back, the deleted one waiting.
        steps.feed(create("C"), 4000);
        QCOMPARE(titles(steps.state()), QStringList({ "A", "B", "C" }));
        QCOMPARE(statuses(steps.state()), QStringList({ "wait", "wait", "wait" }));
        // An update that names no task still makes the plan again, without the deleted one.
        steps.feed(update("abc", "completed"), 5000);
        QCOMPARE(titles(steps.state()), QStringList({ "B", "C" }));
        // The task keeps its activity text and shows it while in progress.
        steps.feed(update(3, "in_progress"), 6000);
        // C is task 3 by creation but stands second once A is gone, so its step id is p2. The
        // update uses the task's number, the step id its place in the visible list.
        QCOMPARE(steps.state().steps[1], (VLStep { "p2", "C", "C…", "now", 6000.0, {} }));
    }

    void taskWithoutSubject()
    {
        VLSteps steps;
        steps.feed(call("", "TaskCreate", { { "description", "From description" } }), 1000);
        steps.feed(call("", "TaskCreate", { { "subject", "" }, { "activeForm", "Doing" } }), 2000);
        // A missing subject is replaced by the description. With an empty subject the active form
        // "Doing" is not used as a title, and the number comes from the task's place, here the
        // second.
        QCOMPARE(titles(steps.state()), QStringList({ "From description", "Шаг 2" }));
    }

    void marksFromOneText()
    {
        VLSteps steps;
        steps.feed(text("Этап 2 из 4: сборка"), 1000);
        // One mark is enough for the whole list: the count 4 gives four steps, those before number
        // 2 are done, those after it wait, and steps not named yet get a numbered title.
        QCOMPARE(titles(steps.state()), QStringList({ "Этап 1", "Сборка", "Этап 3", "Этап 4" }));
        QCOMPARE(statuses(steps.state()), QStringList({ "done", "now", "wait", "wait" }));

        VLSteps both;
        // Both marks in the text are applied from top to bottom. The first names step 2 and makes
        // it current, the second moves on to step 3, which turns step 2 into done but keeps its
        // title.
        both.feed(text("Начинаю.\nЭтап 2 из 4: сборка\nсобрал\nшаг 3/4 — тесты"), 1000);
        const VLStepsState state = both.state();
        QCOMPARE(state.source, QString("marks"));
        QCOMPARE(titles(state), QStringList({ "Этап 1", "Сборка", "Тесты", "Этап 4" }));
        QCOMPARE(statuses(state), QStringList({ "done", "done", "now", "wait" }));
        // Two of four steps are done; the current one adds nothing.
        QCOMPARE(state.percent, std::optional(50.0));
        QCOMPARE(VLSteps::summary(state, 1000), QString("Этап 3 из 4 · Тесты"));
    }

    void markLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("titles"); // empty: no mark
        QTest::newRow("English, capital S") << "Step 1 of 3. Start" << QStringList { "Start", "Этап 2", "Этап 3" };
        QTest::newRow("bold quote") << "> **Этап 1 из 2: сборка**" << QStringList { "Сборка", "Этап 2" };
        QTest::newRow("upper-case Cyrillic word") << "ШАГ 1/2 – проверка" << QStringList { "Проверка", "Этап 2" };
        // Heading signs and the arrow before the word are skipped, a run of dashes is one
        // separator, and the blank and underscore at the end stay out of the title.
        QTest::newRow("heading and arrow") << "## ▶ step 2 of 2 -- deploy _" << QStringList { "Этап 1", "Deploy" };
        // ICU's \s takes a no-break space, as the agent's text may hold one.
        QTest::newRow("no-break space") << "Этап\u00a01 из\u00a02:\u00a0сборка" << QStringList { "Сборка", "Этап 2" };
        // A text with CR LF line ends leaves the CR at the end of a line once it is split at line
        // feeds; it must not end up in the title.
        QTest::newRow("trailing CR") << "Этап 1 из 1: готово\r" << QStringList { "Готово" };
        QTest::newRow("three digits") << "Этап 100 из 200: x" << QStringList {};
        // The form of the line is right here and in the next row, but the number has to lie
        // between 1 and the count.
        QTest::newRow("zero") << "Этап 0 из 2: x" << QStringList {};
        QTest::newRow("more than all") << "Этап 3 из 2: x" << QStringList {};
        QTest::newRow("no title") << "Этап 1 из 2:" << QStringList {};
        QTest::newRow("not at the start") << "Итак, этап 1 из 2: x" << QStringList {};
        // ICU's \d takes decimal digits of any script, so the pattern alone would let these
        // through; they still make no mark.
        QTest::newRow("other script digits") << "Step ١ of ٢: x" << QStringList {};
    }

    void markLines()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, titles);
        VLSteps steps;
        steps.feed(text(line), 1000);
        // Without a mark the text only opens the automatic steps.
        QCOMPARE(StepEvents::titles(steps.state()), titles.isEmpty() ? QStringList { "Разбираюсь в задаче" } : titles);
        QCOMPARE(steps.state().source, titles.isEmpty() ? QString("auto") : QString("marks"));
    }

    void longMarkTitleIsCut()
    {
        VLSteps steps;
        steps.feed(text("Этап 1 из 1: " + QString(120, QChar(0x044F))), 1000);
        // Titles hold at most 90 characters, ellipsis included: of 120 letters 89 stay, the first
        // as a capital, and the ellipsis is the ninetieth.
        QCOMPARE(steps.state().steps[0].title, QChar(0x042F) + QString(88, QChar(0x044F)) + "…");
        VLSteps ninety;
        // Exactly 90 characters fit and are not cut.
        ninety.feed(text("Этап 1 из 1: " + QString(90, 'x')), 1000);
        QCOMPARE(ninety.state().steps[0].title, "X" + QString(89, 'x'));
    }

    void marksReuseTitlesOfTheSameCount()
    {
        VLSteps steps;
        steps.feed(text("Этап 1 из 4: анализ"), 1000);
        steps.feed(text("Этап 3 из 4: тесты"), 2000);
        steps.feed(text("Этап 2 из 4: сборка"), 3000);
        // Named steps keep their names; the earlier "now" step waits again under its title.
        QCOMPARE(titles(steps.state()), QStringList({ "Анализ", "Сборка", "Тесты", "Этап 4" }));
        QCOMPARE(statuses(steps.state()), QStringList({ "done", "now", "wait", "wait" }));
        // Another count starts over.
        steps.feed(text("этап 2 из 3: x"), 4000);
        QCOMPARE(titles(steps.state()), QStringList({ "Этап 1", "X", "Этап 3" }));
        QCOMPARE(statuses(steps.state()), QStringList({ "done", "now", "wait" }));
    }

    void publishedListOutranksMarks()
    {
        VLSteps steps;
        steps.feed(text("Этап 1 из 2: a"), 1000);
        steps.feed(todoWrite({ todo("Plan", "in_progress") }), 2000);
        // Taken before the second mark arrives. Only steps and source are compared with it
        // afterwards, since the text may still add to the log.
        const VLStepsState state = steps.state();
        steps.feed(text("Этап 2 из 2: b"), 3000);
        QCOMPARE(steps.state().steps, state.steps);
        QCOMPARE(steps.state().source, QString("plan"));
    }

    // Lines of 100,000 characters of what the mark looks for, each read once.
    void longMarkLinesStayQuick_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("titles"); // empty: no mark
        // At this length a scan that starts again at each character of a run needs some ten
        // thousand million steps, far beyond the time allowed, while a single pass takes a moment.
        const QString blanks(100000, ' ');
        const QString colons(100000, ':');
        const QStringList second { "Этап 2" };
        QTest::newRow("blanks inside the title") << "step 1/2: x" + blanks + "y" << QStringList { "X y" } + second;
        QTest::newRow("blanks after the title") << "step 1/2: x" + blanks << QStringList { "X" } + second;
        QTest::newRow("stars and underscores after the title")
            << "Этап 1 из 2: x" + QString("*_").repeated(50000) << QStringList { "X" } + second;
        // Stars inside the title belong to it because a letter follows them. The title is then too
        // long, so 89 characters and an ellipsis are left.
        QTest::newRow("stars and blanks inside the title")
            << "Этап 1 из 2: x" + QString("* ").repeated(50000) + "y"
            << QStringList { upperFirst(QString("x" + QString("* ").repeated(50000)).left(89)) + "…" } + second;
        QTest::newRow("separators") << "Этап 1 из 2" + colons + " x" << QStringList { "X" } + second;
        // With nothing after them, the separators give their last one to the title.
        QTest::newRow("separators alone") << "Этап 1 из 2" + colons << QStringList { ":" } + second;
        // The pattern's title needs one character and takes a blank, which is then trimmed away.
        // The line is therefore a mark with an empty title, unlike a line that ends right at its
        // separator.
        QTest::newRow("blanks alone after the separator") << "step 1/2:" + blanks << QStringList { "" } + second;
        // A title cannot run on over a line end that the blanks at its end do not take in.
        QTest::newRow("separators before a broken title") << "Этап 1 из 2" + colons + " a\u2028b" << QStringList {};
        QTest::newRow("blanks after the word") << "step" + blanks + "1/2: x" << QStringList { "X" } + second;
        QTest::newRow("blanks after the numbers") << "step 1/2" + blanks + ": x" << QStringList { "X" } + second;
        QTest::newRow("blanks after the separator") << "step 1/2:" + blanks + "x" << QStringList { "X" } + second;
        QTest::newRow("list and heading marks")
            << QString(">*_#").repeated(25000) + " step 1/2: x" << QStringList { "X" } + second;
        QTest::newRow("blanks without a word") << blanks + "x" << QStringList {};
        QTest::newRow("digits") << "step " + QString(100000, '1') + "/2: x" << QStringList {};
        // U+2028 is a line end for ICU, and the dot in the pattern does not match one, so the
        // title cannot reach the y.
        QTest::newRow("line ends inside the title")
            << "step 1/2: x" + QString(100000, QChar(0x2028)) + "y" << QStringList {};
        QTest::newRow("many lines") << QString(100000, '\n') + "step 1/2: x" << QStringList { "X" } + second;
    }

    void longMarkLinesStayQuick()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, titles);
        // Built before the clock starts, so that only feed() is timed.
        const QJsonObject event = text(line);
        VLSteps steps;
        const double took = TimeBound::elapsed([&] { steps.feed(event, 1000); });
        QCOMPARE(StepEvents::titles(steps.state()), titles.isEmpty() ? QStringList { "Разбираюсь в задаче" } : titles);
        QVERIFY2(took < TimeBound::ms(100), qPrintable(QString::number(took)));
    }

    // The mark is read as the pattern below reads it, with the same numbers and title, on lines
    // built from the pieces that decide it: blanks of every kind, line ends other than a line
    // feed, separators, stars, underscores and characters of two units.
    void markTitlesFollowThePattern()
    {
        // Serves as the reference: it runs on the bare line, and its groups give the number, the
        // count and the title the tracker must arrive at.
        const IcuRegex pattern(
            QStringLiteral(
                R"(^[\s>*_#▶➤•-]*(?:этап|шаг|step)\s+(\d{1,2})\s*(?:/|из|of)\s*(\d{1,2})\s*[:.—–-]+\s*(.+?)[\s*_]*$)"),
            IcuRegex::CaseInsensitive);
        // The word in any case as ICU folds it: a long s, and the ligature of s and t.
        const QStringList heads { "step 1/2:", "Этап 1 из 3 —", "ШАГ 2 of 2.", "> **шаг 1/1 -", " step\u00a01 /\t2",
            QStringLiteral(u"\u017Ftep 1/2:"), QStringLiteral(u"\uFB06ep 1/1."), "x step 1/2:", "Итак, этап 1 из 2:" };
        const QStringList pieces { " ", "\t", "\u00a0", "\u3000", ":", "-", "—", ".", "*", "_", "x", "ы", "\r",
            "\u2028", "\u0085", "\v", "\f", "🙂", ">", "#", "1" };
        // The fixed seed produces the same lines on each run, so a failure can be repeated.
        QRandomGenerator random(65);
        int marks = 0;
        for (int i = 0; i < 4000; ++i) {
            QString line = heads.at(random.bounded(heads.size()));
            // Adds none to eight pieces. None of them is a line feed, so the result stays one
            // line.
            for (int k = random.bounded(9); k > 0; --k)
                line += pieces.at(random.bounded(pieces.size()));
            const QList<IcuRegex::Match> found = pattern.matches(line);
            QStringList expected;
            if (!found.isEmpty()) {
                // The heads keep the number between 1 and the count, so a match needs no range
                // check here. A "1" added to the head that ends in 2 only raises the count, to 21.
                const int n = found.first().captured.value(1).toInt();
                const int m = found.first().captured.value(2).toInt();
                for (int k = 1; k <= m; ++k)
                    expected << (k == n ? upperFirst(VLSteps::one(found.first().captured.value(3)))
                                        : QStringLiteral("Этап %1").arg(k));
                ++marks;
            }
            VLSteps steps;
            // The line comes second in the text, so the tracker has to find its start after a line
            // feed, while the pattern sees the line alone.
            steps.feed(text("x\n" + line), 1000);
            const QStringList titles = StepEvents::titles(steps.state());
            QVERIFY2(titles == (expected.isEmpty() ? QStringList { "Разбираюсь в задаче" } : expected),
                qPrintable(QStringLiteral("line «%1»: %2").arg(line, titles.join(" | "))));
        }
        // Seven of the nine heads can begin a mark, which makes about 3,100 of 4,000 lines before
        // the added pieces spoil some. The bounds make sure that both outcomes are really tested.
        QVERIFY(marks > 1500); // the lines are mostly marks, and not all of them
        QVERIFY(marks < 3900);
    }

    void markPatternIsCompiled()
    {
        QVERIFY(VLSteps::markRE().isValid());
        // Equal addresses mean that both calls hand out the same object, so the pattern is not
        // compiled again for each text.
        QVERIFY(&VLSteps::markRE() == &VLSteps::markRE());
    }
};

// Runs the slots without a GUI application. The moc file is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestStepPlans)
#include "tst_stepplans.moc"
