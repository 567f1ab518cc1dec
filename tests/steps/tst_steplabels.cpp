/*
 * Checks the pure text and timing functions of VLSteps against tables of rows: tool labels,
 * shortened texts, titles of automatic steps, stall levels, durations, percentages, plural forms
 * and the summary line. Each test reads its columns with QFETCH and makes the call with nothing
 * kept between rows, so rows can be added or reordered freely. Times are plain millisecond numbers
 * passed in by the row, so no clock is involved. The helpers at the top only shorten the building
 * of labels, long strings and states.
 */
#include "Velmora/steps/Steps.h"

#include <QTest>

#include <limits>

using Label = std::optional<VLSteps::ToolLabel>;
// addColumn and QFETCH pass values by their meta-type, so the types used as columns are declared
// here.
Q_DECLARE_METATYPE(Label)
Q_DECLARE_METATYPE(VLSteps::Auto)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

VLSteps::ToolLabel label(const QString &group, const QString &title, const QString &item, const QString &act)
{
    return { group, title, item, act };
}

QString chars(int n)
{
    // Runs through the alphabet again and again, so chars(39) is a prefix of chars(45) and a cut
    // at the wrong place changes the last letter.
    QString out;
    for (int i = 0; i < n; ++i)
        out += QChar('a' + i % 26);
    return out;
}

VLStepsState session(const QString &phase, double last, const QString &tool = QString())
{
    VLStepsState state;
    state.phase = phase;
    state.started = 0;
    state.last = last;
    // Tests for null and not for empty: leaving the argument out gives a state without activity,
    // while an empty string would still create one.
    if (!tool.isNull())
        state.activity = VLStepActivity { "x", last, tool };
    return state;
}

} // namespace

class TestStepLabels : public QObject
{
    Q_OBJECT

private slots:
    void toolInfo_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QJsonObject>("input");
        QTest::addColumn<Label>("label");

        const QString read = "Изучаю код";
        // The item is the last part of the path, and the act puts a verb before it.
        QTest::newRow("read") << "Read" << QJsonObject { { "file_path", "/a/b/c.txt" } }
                              << Label(label("read", read, "c.txt", "Читаю c.txt"));
        // The first present path key wins, whatever it holds.
        QTest::newRow("first present path key") << "Read" << QJsonObject { { "file_path", 3 }, { "path", "/a/b" } }
                                                << Label(label("read", read, "", "Читаю "));
        QTest::newRow("notebook path") << "NotebookRead" << QJsonObject { { "notebook_path", "/n/x.ipynb" } }
                                       << Label(label("read", read, "x.ipynb", "Читаю x.ipynb"));
        // There is no last part to take, so the whole path is kept instead of an empty item.
        QTest::newRow("only slashes") << "Read" << QJsonObject { { "path", "///" } }
                                      << Label(label("read", read, "///", "Читаю ///"));
        // At 45 characters the pattern is over the limit: 39 are kept and the ellipsis makes 40.
        const QString pattern = chars(45);
        QTest::newRow("long pattern") << "Grep" << QJsonObject { { "pattern", pattern } }
                                      << Label(label("read", read, chars(39) + "…", "Ищу " + chars(39) + "…"));
        // The query is what was searched for, so it wins over the path.
        QTest::newRow("glob query over path") << "Glob" << QJsonObject { { "query", "*.h" }, { "path", "/src" } }
                                              << Label(label("read", read, "*.h", "Ищу *.h"));
        QTest::newRow("write") << "Write" << QJsonObject { { "file_path", "/p/Steps.cpp" } }
                               << Label(label("edit", "Правлю файлы", "Steps.cpp", "Пишу Steps.cpp"));
        QTest::newRow("multi edit") << "MultiEdit" << QJsonObject { { "file_path", "/p/a.h" } }
                                    << Label(label("edit", "Правлю файлы", "a.h", "Правлю a.h"));
        // The description wins over the command, and its line break, tab and repeated blanks
        // shrink to single spaces with the ends trimmed.
        QTest::newRow("bash description on two lines")
            << "Bash" << QJsonObject { { "description", "  Build\n\tthe   tests " }, { "command", "make" } }
            << Label(label("bash", "Команды", "Build the tests", "Команда: Build the tests"));
        // Commands get more room than patterns: of 80 characters 69 stay, and the ellipsis makes
        // 70.
        QTest::newRow("bash command") << "Bash" << QJsonObject { { "command", chars(80) } }
                                      << Label(
                                             label("bash", "Команды", chars(69) + "…", "Команда: " + chars(69) + "…"));
        // With no item to name, the act is the same as the title.
        QTest::newRow("background") << "BashOutput" << QJsonObject {}
                                    << Label(label("wait", "Жду фоновую команду", "", "Жду фоновую команду"));
        QTest::newRow("helper") << "Agent" << QJsonObject { { "prompt", "find the bug" } }
                                << Label(label("task", "Помощник: find the bug", "", "Помощник: find the bug"));
        // Only the host is left; scheme, path and query string are dropped.
        QTest::newRow("fetch gives the host")
            << "WebFetch" << QJsonObject { { "url", "https://docs.example.org/a/b?c" } }
            << Label(label("web", "Ищу в интернете", "docs.example.org", "Интернет: docs.example.org"));
        QTest::newRow("search gives the query")
            << "WebSearch" << QJsonObject { { "query", "qt json" }, { "url", "http://x.org" } }
            << Label(label("web", "Ищу в интернете", "qt json", "Интернет: qt json"));
        // These tools give no label at all, which differs from a label with empty fields.
        QTest::newRow("todo list") << "TodoWrite" << QJsonObject {} << Label();
        QTest::newRow("task get") << "TaskGet" << QJsonObject {} << Label();
        // The name is split at double underscores and loses its first part, while the single
        // underscore in `read_text` stays. The group keeps the full name, so different tools do
        // not share one.
        QTest::newRow("other tool") << "mcp__files__read_text" << QJsonObject {}
                                    << Label(label("other:mcp__files__read_text", "files · read_text", "",
                                           "files · read_text"));
        // The lower-case name is treated as an unknown tool, so its path is not read and the item
        // stays empty.
        QTest::newRow("names are case-sensitive")
            << "read" << QJsonObject { { "file_path", "/a" } } << Label(label("other:read", "read", "", "read"));
    }

    void toolInfo()
    {
        QFETCH(QString, name);
        QFETCH(QJsonObject, input);
        QFETCH(Label, label);
        const Label got = VLSteps::toolInfo(name, input);
        // Comparing presence first means that `label` is set as well whenever `got` is, so the
        // fields below can be read.
        QCOMPARE(got.has_value(), label.has_value());
        if (got) {
            QCOMPARE(got->group, label->group);
            QCOMPARE(got->title, label->title);
            QCOMPARE(got->item, label->item);
            QCOMPARE(got->act, label->act);
        }
    }

    void textsCountCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("cut");
        QTest::newRow("short stays") << "abc" << 3 << "abc";
        // The ellipsis counts towards the limit: four characters against three leave two and the
        // ellipsis.
        QTest::newRow("one over") << "abcd" << 3 << "ab…";
        // The length is measured after collapsing, so this just fits its limit of 5; the no-break
        // space collapses like any other blank.
        QTest::newRow("blanks collapse first") << " a \n\n b\u00a0 c " << 5 << "a b c";
        // A family emoji is one character, not five UTF-16 units.
        QTest::newRow("emoji") << "\U0001F468\u200D\U0001F469\u200D\U0001F467xyz" << 3
                               << "\U0001F468\u200D\U0001F469\u200D\U0001F467x…";
        // With room for one character the ellipsis takes it and no text remains.
        QTest::newRow("limit one") << "ab" << 1 << "…";
    }

    void textsCountCharacters()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, cut);
        QCOMPARE(VLSteps::cut(text, limit), cut);
        // The same in each row: a value that is not a string reads as empty text.
        QCOMPARE(VLSteps::one(QJsonValue(5)), QString());
        // The slash at the end does not yield an empty name, and the blanks around the last part
        // are kept.
        QCOMPARE(VLSteps::base(QJsonValue("a/ b /")), QString(" b "));
    }

    void autoTitle_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("detail");
        QTest::newRow("bash none") << "bash"
                                   << "Команды" << QStringList {} << "Команда: "
                                   << "";
        // A single command goes into the title itself, so there is no detail to show.
        QTest::newRow("bash one") << "bash"
                                  << "Команды" << QStringList { "make" } << "Команда: make"
                                  << "";
        // From two commands on, the title holds the count and the commands move to the detail.
        QTest::newRow("bash two") << "bash"
                                  << "Команды" << QStringList { "a", "b" } << "Команды (2)"
                                  << "a · b";
        // Commands keep the latest three, with the ellipsis in front for the older ones.
        QTest::newRow("bash five") << "bash"
                                   << "Команды" << QStringList { "a", "b", "c", "d", "e" } << "Команды (5)"
                                   << "… c · d · e";
        // Files keep the first six and count the rest, here 8 - 6 = 2, the opposite end from
        // commands.
        QTest::newRow("read eight") << "read"
                                    << "Изучаю код" << QStringList { "1", "2", "3", "4", "5", "6", "7", "8" }
                                    << "Изучаю код (8)"
                                    << "1, 2, 3, 4, 5, 6 и ещё 2";
        // One file already goes into the detail, and the title gets no count.
        QTest::newRow("read one") << "read"
                                  << "Изучаю код" << QStringList { "a.h" } << "Изучаю код"
                                  << "a.h";
        // A helper's title names its job, so it stays without a count even with three items.
        QTest::newRow("task keeps title") << "task"
                                          << "Помощник: x" << QStringList { "a", "b", "c" } << "Помощник: x"
                                          << "a, b, c";
    }

    void autoTitle()
    {
        QFETCH(QString, group);
        QFETCH(QString, title);
        QFETCH(QStringList, items);
        QFETCH(QString, shown);
        QFETCH(QString, detail);
        // Only group, title and items come from the row; the other fields are fixed, so the
        // expected texts depend on those three.
        const VLSteps::Auto step { "s2", group, title, items, "now", 0, std::nullopt, std::nullopt };
        QCOMPARE(VLSteps::autoTitle(step), (VLSteps::Title { shown, detail }));
    }

    void stallOf_data()
    {
        QTest::addColumn<VLStepsState>("state");
        QTest::addColumn<double>("now");
        QTest::addColumn<double>("snooze");
        QTest::addColumn<QString>("level"); // empty: none
        QTest::addColumn<double>("idle");
        // Idle time runs from the last event: 131000 - 1000 = 130000, enough for slow.
        QTest::newRow("130 s thinking") << session("thinking", 1000) << 131000.0 << 0.0 << "slow" << 130000.0;
        // The same 130 seconds are no stall while Bash runs, since commands get longer limits than
        // other work.
        QTest::newRow("130 s in Bash") << session("thinking", 1000, "Bash") << 131000.0 << 0.0 << "" << 0.0;
        QTest::newRow("901 s in Bash") << session("running", 1000, "Bash") << 902000.0 << 0.0 << "stuck" << 901000.0;
        QTest::newRow("241 s in Bash") << session("running", 0, "Bash") << 241000.0 << 0.0 << "slow" << 241000.0;
        // Read does not get the longer limits of Bash: 480 seconds are stuck here, while 241 in
        // Bash are only slow.
        QTest::newRow("480 s reading") << session("running", 0, "Read") << 480000.0 << 0.0 << "stuck" << 480000.0;
        QTest::newRow("just below slow") << session("running", 0) << 119999.0 << 0.0 << "" << 0.0;
        // Idle time counts from the later of last event and snooze: 500000 - 400000 = 100000,
        // which is below slow.
        QTest::newRow("later snooze") << session("running", 0) << 500000.0 << 400000.0 << "" << 0.0;
        QTest::newRow("snooze counts") << session("running", 0) << 530000.0 << 400000.0 << "slow" << 130000.0;
        VLStepsState snoozed = session("running", 0);
        // The state carries its own snooze too, which applies when the argument is 0: 530000 -
        // 390000 = 140000.
        snoozed.snooze = 390000;
        QTest::newRow("snapshot's snooze") << snoozed << 530000.0 << 0.0 << "slow" << 140000.0;
        // Done, waiting and stopped sessions never stall here, however long ago the last event
        // was.
        QTest::newRow("done") << session("done", 0) << 1e9 << 0.0 << "" << 0.0;
        QTest::newRow("waiting") << session("waiting", 0) << 1e9 << 0.0 << "" << 0.0;
        QTest::newRow("stopped") << session("stopped", 0) << 1e9 << 0.0 << "" << 0.0;
        // The idle time would be negative, as with clocks that disagree, and that counts as no
        // stall.
        QTest::newRow("last in the future") << session("running", 1e9) << 0.0 << 0.0 << "" << 0.0;
        VLStepsState fresh;
        QTest::newRow("no times") << fresh << 1e9 << 0.0 << "" << 0.0;
    }

    void stallOf()
    {
        QFETCH(VLStepsState, state);
        QFETCH(double, now);
        QFETCH(double, snooze);
        QFETCH(QString, level);
        QFETCH(double, idle);
        const auto stall = VLSteps::stallOf(state, now, snooze);
        // No stall is compared as an empty level, so the idle column of such rows is filler and is
        // not checked.
        QCOMPARE(stall ? stall->level : QString(), level);
        if (stall)
            QCOMPARE(stall->idle, idle);
    }

    void fmtDur_data()
    {
        QTest::addColumn<double>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0 с";
        // Part seconds are dropped, not rounded, so one millisecond short of a minute still reads
        // 59.
        QTest::newRow("59999") << 59999.0 << "59 с";
        QTest::newRow("60000") << 60000.0 << "1:00";
        QTest::newRow("65000") << 65000.0 << "1:05";
        QTest::newRow("hour less 1 ms") << 3599999.0 << "59:59";
        QTest::newRow("hour") << 3600000.0 << "1:00:00";
        // 93789 seconds are 26 hours, 3 minutes and 9 seconds; hours go on past 24 and do not turn
        // into days.
        QTest::newRow("26:03:09") << 93789000.0 << "26:03:09";
        QTest::newRow("negative") << -5000.0 << "0 с";
        QTest::newRow("half a ms below zero") << -0.5 << "0 с";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "0 с";
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << "0 с";
        // Past the 64-bit range the seconds stop at its end.
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "2562047788015215:30:07";
        QTest::newRow("huge") << 1e300 << "2562047788015215:30:07";
    }

    void fmtDur()
    {
        QFETCH(double, ms);
        QFETCH(QString, text);
        QCOMPARE(VLSteps::fmtDur(ms), text);
    }

    void fmtPercent_data()
    {
        QTest::addColumn<std::optional<double>>("percent");
        QTest::addColumn<QString>("text");
        // An absent percentage gives empty text, whereas one that is not a number gives 0%.
        QTest::newRow("absent") << std::optional<double>() << "";
        // Further decimals are cut off, not rounded; rounding would give 33.34%.
        QTest::newRow("33.339") << std::optional(33.339) << "33.33%";
        // A double cannot hold 78.57 exactly, so the cut must not lose the last digit to that tiny
        // error.
        QTest::newRow("78.57 is not 78.56") << std::optional(78.57) << "78.57%";
        QTest::newRow("12.5") << std::optional(12.5) << "12.50%";
        // Whole numbers drop their decimals, while 12.5 is padded to two places.
        QTest::newRow("50") << std::optional(50.0) << "50%";
        // Values outside 0 to 100 are held at the nearer end.
        QTest::newRow("150") << std::optional(150.0) << "100%";
        QTest::newRow("-1") << std::optional(-1.0) << "0%";
        QTest::newRow("not a number") << std::optional(std::numeric_limits<double>::quiet_NaN()) << "0%";
        QTest::newRow("66.666") << std::optional(200.0 / 3.0) << "66.66%";
        // Since digits are cut, unfinished work does not show as 100%.
        QTest::newRow("99.999") << std::optional(99.999) << "99.99%";
    }

    void fmtPercent()
    {
        QFETCH(std::optional<double>, percent);
        QFETCH(QString, text);
        QCOMPARE(VLSteps::fmtPercent(percent), text);
    }

    void plural_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("form");
        // The last digit decides the form except for 11 to 14, also after a hundred: 111 and 114
        // are many, while 21 is one and 104 is few. Zero and negative numbers take many.
        const QList<QPair<qint64, QString>> rows { { 1, "one" }, { 2, "few" }, { 5, "many" }, { 11, "many" },
            { 12, "many" }, { 21, "one" }, { 22, "few" }, { 25, "many" }, { 111, "many" }, { 0, "many" },
            { 104, "few" }, { 114, "many" }, { -1, "many" }, { -22, "many" } };
        for (const auto &[n, form] : rows)
            QTest::newRow(qPrintable(QString::number(n))) << n << form;
    }

    void plural()
    {
        QFETCH(qint64, n);
        QFETCH(QString, form);
        QCOMPARE(VLSteps::plural(n, "one", "few", "many"), form);
    }

    void summary_data()
    {
        QTest::addColumn<VLStepsState>("state");
        QTest::addColumn<double>("now");
        QTest::addColumn<QString>("text");

        // Makes n finished steps with ids p1 to pn; rows then change single steps or the phase as
        // needed.
        const auto steps = [](int n, const QString &source = "plan") {
            VLStepsState state;
            state.source = source;
            for (int i = 1; i <= n; ++i)
                state.steps.append(
                    VLStep { QStringLiteral("p%1").arg(i), QStringLiteral("Шаг %1").arg(i), "", "done" });
            return state;
        };
        VLStepsState done = steps(3);
        done.phase = "done";
        done.started = 1000;
        // The fixed end counts, not the much later `now`: 126000 - 1000 is 125 seconds, shown as
        // 2:05.
        done.ended = 126000;
        QTest::newRow("done, 3") << done << 9e9 << "✓ Готово · 3 этапа · 2:05";
        VLStepsState one = steps(1);
        one.phase = "done";
        one.started = 1000;
        // Without an end the time runs to `now`: 6000 - 1000 gives 5 seconds.
        QTest::newRow("done, 1, not ended") << one << 6000.0 << "✓ Готово · 1 этап · 5 с";
        VLStepsState eleven = steps(11);
        eleven.phase = "done";
        QTest::newRow("done, 11, no times") << eleven << 6000.0 << "✓ Готово · 11 этапов · 0 с";
        VLStepsState failed;
        failed.phase = "error";
        QTest::newRow("error without text") << failed << 0.0 << "✗ Ошибка";
        failed.error = "нет сети";
        QTest::newRow("error") << failed << 0.0 << "✗ нет сети";
        VLStepsState stopped;
        stopped.phase = "stopped";
        QTest::newRow("stopped") << stopped << 0.0 << "■ Остановлено";
        VLStepsState waiting;
        waiting.phase = "waiting";
        QTest::newRow("waiting") << waiting << 0.0 << "✋ Ждёт тебя";
        QTest::newRow("starting") << VLStepsState() << 0.0 << "Начинаю";

        VLStepsState plan = steps(5);
        plan.phase = "running";
        // Two steps are current, and the summary must take the first one in the list.
        plan.steps[1].status = "now";
        plan.steps[3].status = "now";
        QTest::newRow("plan, first now") << plan << 0.0 << "Этап 2 из 5 · Шаг 2";
        plan.activity = VLStepActivity { "Читаю a.h", 1000, "Read" };
        // An activity replaces the step's title and adds its own running time: 66000 - 1000 is 65
        // seconds, or 1:05.
        QTest::newRow("plan with activity") << plan << 66000.0 << "Этап 2 из 5 · Читаю a.h · 1:05";
        VLStepsState autoSteps = steps(3, "auto");
        autoSteps.steps[2].status = "error";
        // Automatic steps have no known total, so only the number appears; the failed step is not
        // current, so its title is left out.
        QTest::newRow("auto, error is no current") << autoSteps << 0.0 << "Этап 3";
        VLStepsState twice = steps(3, "marks");
        twice.steps[0].id = "p9";
        twice.steps[2].id = "p9";
        twice.steps[2].status = "now";
        // The title comes from the current third step, but its position is found by id, and the
        // first step has the same id, hence 1 of 3.
        QTest::newRow("position of the first same id") << twice << 0.0 << "Этап 1 из 3 · Шаг 3";
    }

    void summary()
    {
        QFETCH(VLStepsState, state);
        QFETCH(double, now);
        QFETCH(QString, text);
        QCOMPARE(VLSteps::summary(state, now), text);
    }
};

// These functions need no widgets, so the test runs without a GUI application or a display.
QTEST_GUILESS_MAIN(TestStepLabels)
#include "tst_steplabels.moc"
