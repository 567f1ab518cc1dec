/*
 * Checks build(), which gathers tasks, programs, files, registry paths and stop marks from one
 * VLSpecsInput into one card per project folder. A test fills the input through Fixture, builds,
 * and compares the fields of the single card it expects, or the order of several. The data rows
 * pin down which source wins when several could fill a field, and how percentages and minutes are
 * rounded. Times are given as seconds from a fixed base through at(), so the expected dates can be
 * worked out by hand.
 */
#include "Velmora/specs/SpecsBuilder.h"

#include "Velmora/lab/QueueLive.h"

#include <QTest>

#include <limits>
#include <optional>

using namespace VLSpecsBuilder;

namespace {

// Seconds after a fixed UTC moment: at(50) is 1700000050. Negative offsets work too.
QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(1700000000 + seconds, Qt::UTC);
}

// Collects the input for one build. Paths hang from the root that VLSpecsInput starts with, so a
// test names a project by its folder name alone.
struct Fixture {
    VLSpecsInput input;
    QString folder(const QString &name) const { return input.root + u'/' + name; }
    // The normalised path, which is the card's id and also the key for registryNames and stopped.
    QString key(const QString &name) const { return VLQueueLive::norm(folder(name)); }

    // Adds a task whose folder lies one level below the project, so the builder has to trace it
    // back to the project. Ids count up from 0 and end the title, as in "P1 · Задача 0". The
    // reference points into the list and may not survive the next call, so set its fields before
    // adding another task.
    VLSpecTask &task(const QString &project, const QString &status, qint64 created = 0)
    {
        VLSpecTask task;
        task.id = QString::number(input.tasks.size());
        task.dir = folder(project) + QStringLiteral("/src");
        task.status = status;
        task.title = QStringLiteral("P1 · Задача ") + task.id;
        task.created = at(created);
        input.tasks.append(task);
        return input.tasks.last();
    }
    // Adds a program placed at the project folder itself. The returned reference is subject to the
    // same limit as the one from task().
    VLSpecProgram &program(const QString &project, const QString &code)
    {
        VLSpecProgram program;
        program.dir = folder(project);
        program.code = code;
        input.programs.append(program);
        return input.programs.last();
    }
    // The card if there is exactly one, otherwise an empty one, so a wrong number of cards shows
    // up as a failed comparison and not as a read past the list.
    VLSpec only() const
    {
        const QList<VLSpec> cards = build(input);
        return cards.size() == 1 ? cards.first() : VLSpec();
    }
};

} // namespace

class TestCardBuilder : public QObject
{
    Q_OBJECT

private slots:
    void folderWithTzOnly();
    void whoGetsACard();
    void programCode_data();
    void programCode();
    void names_data();
    void names();
    void progressAndLight_data();
    void progressAndLight();
    void stoppedProjects_data();
    void stoppedProjects();
    void minutes_data();
    void minutes();
    void featureLines();
    void fieldsFromTasks();
    void cardsInOrder();
};

void TestCardBuilder::folderWithTzOnly()
{
    Fixture f;
    VLSpecFiles files;
    files.tz = { { QStringLiteral("ТЗ.md"), QStringLiteral("# ТЗ: «Погода»\n\nПросто текст задачи здесь.") } };
    // The key is written with a tilde, yet the card is expected under input.root: both spellings
    // must lead to the same folder.
    f.input.files.insert(QStringLiteral("~/Projects/alpha"), files);
    const VLSpec card = f.only();
    QCOMPARE(card.id, f.key(QStringLiteral("alpha")));
    QCOMPARE(card.dir, f.folder(QStringLiteral("alpha")));
    // The name is the quoted part of the heading, without the words before it or the guillemets.
    QCOMPARE(card.name, QStringLiteral("Погода"));
    QCOMPARE(card.light, QStringLiteral("gray"));
    QCOMPARE(card.percent, 0);
    QCOMPARE(card.state, QStringLiteral("пауза"));
    QCOMPARE(card.outcome.label, QStringLiteral("пауза"));
    // An empty list and not nullopt: there is a ТЗ file, but no line in it names a feature.
    QCOMPARE(card.tzFns, std::optional(QStringList()));
    QCOMPARE(card.tzFiles, QStringList { QStringLiteral("ТЗ.md") });
    QCOMPARE(card.understood, QStringLiteral("Просто текст задачи здесь."));
    QCOMPARE(card.understoodFull, QStringLiteral("— ТЗ.md —\n") + files.tz.first().text);
    QVERIFY(!card.account);
    QVERIFY(!card.asked);
}

void TestCardBuilder::whoGetsACard()
{
    Fixture f;
    f.input.files.insert(f.folder(QStringLiteral("bare")), VLSpecFiles());
    VLSpecTask outside;
    outside.dir = QStringLiteral("/elsewhere/app");
    f.input.tasks.append(outside);
    // Neither an entry with no file contents nor a task outside the root is enough for a card.
    QVERIFY(build(f.input).isEmpty());

    // The registry names a folder inside the project, and that alone brings the card about, for
    // the project folder and not for "/sub".
    f.input.registry = { f.folder(QStringLiteral("bare")) + QStringLiteral("/sub") };
    f.input.registryNames.insert(f.key(QStringLiteral("bare")), QStringLiteral("Из каталога"));
    const VLSpec card = f.only();
    QCOMPARE(card.dir, f.folder(QStringLiteral("bare")));
    QCOMPARE(card.name, QStringLiteral("Из каталога"));
}

void TestCardBuilder::programCode_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("expected");
    // Two programs in one folder share a card. The later code wins unless it is empty, whatever
    // the card text says.
    QTest::newRow("empty never replaces") << QStringLiteral("P1") << QString() << QStringLiteral("P1");
    QTest::newRow("later code replaces") << QStringLiteral("P1") << QStringLiteral("P2") << QStringLiteral("P2");
    QTest::newRow("from the card text") << QString() << QString() << QStringLiteral("P9");
}

void TestCardBuilder::programCode()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, expected);
    Fixture f;
    f.program(QStringLiteral("app"), first);
    f.program(QStringLiteral("app"), second);
    VLSpecFiles files;
    // Present in each row, but it counts only when both programs lack a code. The leading spaces
    // are skipped and the first word, P9, is taken.
    files.card = QStringLiteral("  P9 Вход по коду");
    f.input.files.insert(f.folder(QStringLiteral("app")), files);
    QCOMPARE(f.only().code, expected);
}

void TestCardBuilder::names_data()
{
    QTest::addColumn<QString>("programName");
    QTest::addColumn<QString>("readme");
    QTest::addColumn<QString>("expected");
    // The label up to the colon is dropped from the name.
    QTest::newRow("program name") << QStringLiteral("значок: Погода") << QString() << QStringLiteral("Погода");
    // A name that equals the folder name, apart from case, says nothing new, so the README heading
    // is used.
    QTest::newRow("folder name gives way")
        << QStringLiteral("APP") << QStringLiteral("# Погода") << QStringLiteral("Погода");
    QTest::newRow("guillemets") << QStringLiteral("«Мой проект»") << QString() << QStringLiteral("Мой проект");
    // Stripping the outer marks here would leave "А» и «Б", so a text with two quoted parts stays
    // whole.
    QTest::newRow("two quotes") << QStringLiteral("«А» и «Б»") << QString() << QStringLiteral("«А» и «Б»");
    // The name ends at the first " · ".
    QTest::newRow("dot") << QStringLiteral("Alpha · beta") << QString() << QStringLiteral("Alpha");
    QTest::newRow("task title") << QString() << QString() << QStringLiteral("P1");
}

void TestCardBuilder::names()
{
    QFETCH(QString, programName);
    QFETCH(QString, readme);
    QFETCH(QString, expected);
    Fixture f;
    f.program(QStringLiteral("app"), QStringLiteral("P1")).name = programName;
    f.task(QStringLiteral("app"), QStringLiteral("queued"));
    VLSpecFiles files;
    files.readme = readme;
    f.input.files.insert(f.folder(QStringLiteral("app")), files);
    QCOMPARE(f.only().name, expected);
}

void TestCardBuilder::progressAndLight_data()
{
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QString>("programLight"); // empty: no program
    QTest::addColumn<qint64>("programTotal");
    QTest::addColumn<QString>("light");
    QTest::addColumn<qint64>("percent");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("finished");
    const QStringList doneReviewPostponed { "done", "review", "postponed" };
    // "done" and "review" both count as complete and "postponed" leaves the total, so this is 2 of
    // 2, or 100. With nothing open, the card also gets a finish date.
    QTest::newRow("done review postponed") << doneReviewPostponed << QString() << qint64(0) << QStringLiteral("green")
                                           << qint64(100) << QStringLiteral("готово") << true;
    // Nothing is left to count, which gives 100 percent, yet the card is paused and gets no finish
    // date.
    QTest::newRow("postponed only") << QStringList { "postponed" } << QString() << qint64(0) << QStringLiteral("gray")
                                    << qint64(100) << QStringLiteral("пауза") << false;
    QTest::newRow("done queued") << QStringList { "done", "queued" } << QString() << qint64(0)
                                 << QStringLiteral("yellow") << qint64(50) << QStringLiteral("в очереди: Задача 1")
                                 << false;
    // The tasks alone would give 1 of 2, or 50, but a program with a total above 0 supplies its
    // own 25. The light still follows the queued task and not the program's green.
    QTest::newRow("program percent") << QStringList { "done", "queued" } << QStringLiteral("green") << qint64(4)
                                     << QStringLiteral("yellow") << qint64(25) << QStringLiteral("в очереди: Задача 1")
                                     << false;
    // A violet program light holds even though the only task is done.
    QTest::newRow("violet") << QStringList { "done" } << QStringLiteral("violet") << qint64(4)
                            << QStringLiteral("violet") << qint64(25) << QStringLiteral("нет задач") << false;
    // The light and the state come from different tasks: the running one makes it blue, while the
    // text names the one waiting for a decision, Задача 2. None of the three is complete, so the
    // percentage is 0.
    QTest::newRow("working wins") << QStringList { "failed", "working", "needsDecision" } << QString() << qint64(0)
                                  << QStringLiteral("blue") << qint64(0) << QStringLiteral("ждёт решения: Задача 2")
                                  << false;
    // 2 of 3 is 66.7, rounded to 67.
    QTest::newRow("error") << QStringList { "error", "done", "done" } << QString() << qint64(0) << QStringLiteral("red")
                           << qint64(67) << QStringLiteral("ошибка") << false;
    // With no tasks and a total of 0 the program's 25 is ignored, and the green light stands for
    // 100. There is no task to take a finish date from.
    QTest::newRow("no tasks") << QStringList() << QStringLiteral("green") << qint64(0) << QStringLiteral("green")
                              << qint64(100) << QStringLiteral("готово") << false;
}

void TestCardBuilder::progressAndLight()
{
    QFETCH(QStringList, statuses);
    QFETCH(QString, programLight);
    QFETCH(qint64, programTotal);
    QFETCH(QString, light);
    QFETCH(qint64, percent);
    QFETCH(QString, state);
    QFETCH(bool, finished);
    Fixture f;
    // The right side of an assignment is evaluated first, so both uses of size() see the count
    // before the new task is added. Task i is created at i and finished at 100 + i.
    for (const QString &status : statuses)
        f.task(QStringLiteral("app"), status, f.input.tasks.size()).finished = at(100 + f.input.tasks.size());
    if (!programLight.isEmpty()) {
        VLSpecProgram &program = f.program(QStringLiteral("app"), QStringLiteral("P1"));
        program.light = programLight;
        program.total = programTotal;
        program.percent = 25;
    }
    const VLSpec card = f.only();
    QCOMPARE(card.light, light);
    QCOMPARE(card.percent, percent);
    QCOMPARE(card.state, state);
    // The outcome label depends on the light alone, while the state may name a task.
    QCOMPARE(card.outcome.label, labelFor(light));
    // The latest finish among the tasks: for three of them 100 + 3 - 1 = 102, which in the first
    // row belongs to the postponed one.
    QCOMPARE(card.dates.finished, finished ? std::optional(at(100 + statuses.size() - 1)) : std::nullopt);
}

void TestCardBuilder::stoppedProjects_data()
{
    QTest::addColumn<bool>("programStopped");
    QTest::newRow("stopped program") << true;
    QTest::newRow("stopped key") << false;
}

void TestCardBuilder::stoppedProjects()
{
    QFETCH(bool, programStopped);
    Fixture f;
    f.task(QStringLiteral("app"), QStringLiteral("done"));
    f.task(QStringLiteral("app"), QStringLiteral("working"));
    // The project can be stopped in two ways, by the program's own flag or by its key in
    // input.stopped, and both must give the same card.
    f.program(QStringLiteral("app"), QStringLiteral("P1")).stopped = programStopped;
    if (!programStopped)
        f.input.stopped.insert(f.key(QStringLiteral("app")), QStringLiteral("причина"));
    const VLSpec card = f.only();
    // The running task would otherwise turn the light blue. Stopping overrides the light and the
    // texts but not the progress, which stays at 1 of 2. The stored reason does not appear in the
    // state.
    QCOMPARE(card.light, QStringLiteral("gray"));
    QCOMPARE(card.state, QStringLiteral("остановлен"));
    QCOMPARE(card.outcome.label, QStringLiteral("остановлен"));
    QCOMPARE(card.percent, 50);
}

void TestCardBuilder::minutes_data()
{
    QTest::addColumn<std::optional<double>>("ms");
    QTest::addColumn<qint64>("seconds"); // from start to finish; -1: no finish
    QTest::addColumn<std::optional<qint64>>("expected");
    // 30000 ms is half a minute and gives 1; in the next row 1.5 minutes gives 2.
    QTest::newRow("half rounds up") << std::optional(30000.0) << qint64(-1) << std::optional<qint64>(1);
    QTest::newRow("ninety seconds") << std::optional(90000.0) << qint64(-1) << std::optional<qint64>(2);
    // 150 s is 2.5 minutes and gives 2, so a span taken from the dates is not rounded up at the
    // half as ms is.
    QTest::newRow("from dates") << std::optional<double>() << qint64(150) << std::optional<qint64>(2);
    QTest::newRow("nothing") << std::optional<double>() << qint64(-1) << std::optional<qint64>();
    // An ms of 0 counts as not given, so the dates decide: 600 / 60 = 10.
    QTest::newRow("zero ms uses dates") << std::optional(0.0) << qint64(600) << std::optional<qint64>(10);
    // A finish before the start would give -10 minutes; the result is held at 1.
    QTest::newRow("negative span") << std::optional<double>() << qint64(-600) << std::optional<qint64>(1);
    // Far beyond what a qint64 can hold, so the value is passed over for the dates: 180 / 60 = 3.
    // The infinite value in the next row has no dates to fall back on and gives nothing.
    QTest::newRow("huge ms uses dates") << std::optional(1e300) << qint64(180) << std::optional<qint64>(3);
    QTest::newRow("infinite ms") << std::optional(std::numeric_limits<double>::infinity()) << qint64(-1)
                                 << std::optional<qint64>();
}

void TestCardBuilder::minutes()
{
    QFETCH(std::optional<double>, ms);
    QFETCH(qint64, seconds);
    QFETCH(std::optional<qint64>, expected);
    Fixture f;
    // Created at 1000 so that the row with -600 still ends at a plain moment, at(400).
    VLSpecTask &task = f.task(QStringLiteral("app"), QStringLiteral("done"), 1000);
    task.ms = ms;
    if (seconds != -1)
        task.finished = at(1000 + seconds);
    const VLSpec card = f.only();
    QCOMPARE(card.stages.size(), 1);
    QCOMPARE(card.stages.first().minutes, expected);
    QCOMPARE(card.stages.first().percent, 100);
    // The "P1 · " in front of the task title is cut off for the stage.
    QCOMPARE(card.stages.first().title, QStringLiteral("Задача 0"));
}

void TestCardBuilder::featureLines()
{
    Fixture f;
    VLSpecFiles files;
    // A feature line has F directly followed by digits, perhaps a letter, and then a colon, dot or
    // asterisk. Bold marks, a bullet and a checkbox may come before it. "F 12." fails on the space
    // and "Feature 1." on the letters. Matches keep their marks, lose the indent, and are joined
    // across files in order.
    files.tz = { { QStringLiteral("ТЗ.md"),
                     QStringLiteral("# ТЗ\n  **F12a:** вход по коду\nF 12. нет\nFeature 1. нет\n- [x] F3. есть") },
        { QStringLiteral("ТЗ-1.md"), QStringLiteral("F4* тоже") } };
    f.input.files.insert(f.folder(QStringLiteral("app")), files);
    QCOMPARE(f.only().tzFns,
        std::optional(QStringList {
            QStringLiteral("**F12a:** вход по коду"), QStringLiteral("- [x] F3. есть"), QStringLiteral("F4* тоже") }));
}

void TestCardBuilder::fieldsFromTasks()
{
    Fixture f;
    // Added first but created later, at 50 against 10, so that list order and creation order
    // disagree.
    VLSpecTask &second = f.task(QStringLiteral("app"), QStringLiteral("review"), 50);
    second.account = QStringLiteral("b@x");
    // The summary drops the verdict before the dot and the bold marks around PDF.
    second.note = QStringLiteral("принято · Сделал экспорт в **PDF**");
    second.updated = at(300);
    VLSpecTask &first = f.task(QStringLiteral("app"), QStringLiteral("done"), 10);
    first.account = QStringLiteral("a@x");
    first.text = QStringLiteral("Сделай экран входа по коду. Подробно.");
    first.note = QStringLiteral("Дополнительно улучшил кэширование запросов");
    first.finished = at(200);
    VLSpecFiles files;
    files.commits = { { QStringLiteral("c1"), QStringLiteral("Один"), at(400) } };
    files.firstCommit = at(5);
    f.input.files.insert(f.folder(QStringLiteral("app")), files);
    const VLSpec card = f.only();
    QCOMPARE(card.stages.first().id, QStringLiteral("1")); // creation order
    QCOMPARE(card.account, std::optional(QStringLiteral("b@x")));
    // The request is the text of the earliest task, dated by its creation. "understood" below
    // takes just its first sentence.
    QCOMPARE(card.asked, std::optional(VLSpecNote(at(10), first.text, QStringLiteral("owner"))));
    QCOMPARE(card.understood, QStringLiteral("Сделай экран входа по коду."));
    QCOMPARE(card.outcome.summary, QStringLiteral("Сделал экспорт в PDF"));
    QCOMPARE(card.outcome.review, 1);
    QCOMPARE(card.improved, QStringList { QStringLiteral("Дополнительно улучшил кэширование запросов") });
    // The first commit at 5 comes before the earliest task at 10.
    QCOMPARE(card.dates.created, std::optional(at(5)));
    // The newest of the task update at 300, the finish at 200 and the commit at 400. That commit
    // also heads the timeline, which runs from new to old.
    QCOMPARE(card.dates.updated, std::optional(at(400)));
    QCOMPARE(card.dates.finished, std::optional(at(200)));
    QCOMPARE(card.timeline.first().text, QStringLiteral("Коммит: Один"));
}

void TestCardBuilder::cardsInOrder()
{
    Fixture f;
    f.task(QStringLiteral("b"), QStringLiteral("done")).updated = at(10);
    f.task(QStringLiteral("a"), QStringLiteral("done")).updated = at(20);
    f.task(QStringLiteral("c"), QStringLiteral("queued"));
    QStringList names;
    for (const VLSpec &card : build(f.input))
        names << card.dir.section(u'/', -1);
    // Open work comes first, even though "c" has no update time. The finished projects follow by
    // latest update, 20 before 10.
    QCOMPARE(names, (QStringList { "c", "a", "b" }));
}

QTEST_GUILESS_MAIN(TestCardBuilder)
#include "tst_cardbuilder.moc"
