/*
 * Checks how a queue status reply becomes records and how those records are read, matched to
 * folders and cached. Raw JSON goes through VLQueueLive::parse into a VLQueueSnapshot, whose
 * counts, items and pause flag are compared with hand-built ones. Table rows then cover the values
 * derived from the records: lights, percentages, lists, normalised paths and the tasks chosen for
 * a project. The last tests write a snapshot to its cache form and read it back. Parsing a reply
 * is lenient about single members, while decoding a cache file refuses the whole file for one bad
 * member.
 */
#include "Velmora/core/ReferenceDate.h"
#include "Velmora/lab/QueueLive.h"

#include "support/JsonEdit.h"
#include "support/TestHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// Fills the record by position, in the order its fields are declared. The arguments share one
// type, so two swapped numbers still compile and only show up as a failed comparison.
VLQueueCounts counts(qint64 working, qint64 queued, qint64 needsDecision, qint64 failed, qint64 review, qint64 done,
    qint64 postponed, qint64 total)
{
    return VLQueueCounts { working, queued, needsDecision, failed, review, done, postponed, total };
}

// Sets just the members that choosing tasks by folder or project depends on; the others keep their
// defaults.
VLQueueItem task(const QString &id, const QString &dir, const QString &project = QString())
{
    VLQueueItem item;
    item.id = id;
    item.dir = dir;
    item.project = project;
    return item;
}

// Keeps the order of the tasks, so comparing two id lists checks the order as well as the choice.
QStringList ids(const QList<VLQueueItem> &items)
{
    QStringList out;
    for (const VLQueueItem &item : items)
        out << item.id;
    return out;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills a
// table first, and the slot of the same name then runs once for each row, fetching the columns by
// name and type.
class TestQueueRecords : public QObject
{
    Q_OBJECT

private slots:
    void parseCounts_data();
    void parseCounts();
    void parseItem_data();
    void parseItem();
    void parseCutsByCharacters();
    void lightAndActive_data();
    void lightAndActive();
    void percent_data();
    void percent();
    void countByLight();
    void snapshotLists();
    void norm_data();
    void norm();
    void items_data();
    void items();
    void cacheRoundTrip();
    void cacheRefusesBadFiles_data();
    void cacheRefusesBadFiles();

private:
    // Built together with the test object, before the first slot runs. norm() takes the expected
    // home folder from it.
    TestHome m_home;
};

void TestQueueRecords::parseCounts_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<VLQueueCounts>("expected");
    QTest::addColumn<bool>("paused");

    const VLQueueCounts none;
    // An items array is enough for a valid reply, even an empty one. The rows below lack it, have
    // something else in its place or hold an element that is no object, and then the whole reply
    // is refused.
    QTest::newRow("no tasks") << QByteArray(R"({"items":[]})") << true << none << false;
    QTest::newRow("empty object") << QByteArray("{}") << false << none << false;
    QTest::newRow("array") << QByteArray("[]") << false << none << false;
    QTest::newRow("not JSON") << QByteArray("{\"items\":[") << false << none << false;
    QTest::newRow("items not an array") << QByteArray(R"({"items":{}})") << false << none << false;
    QTest::newRow("a number among the tasks") << QByteArray(R"({"items":[{"id":"a"},3]})") << false << none << false;
    // "verify" counts as working and "error" as failed, which gives 2 each. "Done" with a capital
    // matches no status, so the seven counts add up to 7 while the total is 8.
    QTest::newRow("counted from the tasks") << QByteArray(
        R"({"items":[{"status":"verify"},{"status":"working"},{"status":"error"},{"status":"failed"},)"
        R"({"status":"postponed"},{"status":"done"},{"status":"Done"},{"status":"review"}],"paused":true})")
                                            << true << counts(2, 0, 0, 2, 1, 1, 1, 8) << true;
    // Here only "verify" is missing from counts. It is counted from the tasks as 1 and added to
    // the 5 given for working, which makes 6; the given 5 is not replaced by a recount.
    QTest::newRow("a missing count is counted from the tasks")
        << QByteArray(R"({"items":[{"status":"verify"}],"counts":{"working":5}})") << true
        << counts(6, 0, 0, 0, 0, 0, 0, 1) << false;
    // The text "7" is no number, so queued falls back to the one queued task. Fractions are cut
    // towards zero: 2.9 becomes 2 and -0.5 becomes 0.
    QTest::newRow("counts with fractions, a text count")
        << QByteArray(R"({"items":[{"status":"queued"}],"counts":{"queued":"7","done":2.9,"review":-0.5}})") << true
        << counts(0, 1, 0, 0, 0, 2, 0, 1) << false;
    // The total falls back to the number of tasks, 3. Tasks without a status add to it but to none
    // of the single counts.
    QTest::newRow("total inside counts is not read") << QByteArray(R"({"items":[{},{},{}],"counts":{"total":9}})")
                                                     << true << counts(0, 0, 0, 0, 0, 0, 0, 3) << false;
    // A total at the top level wins over the number of tasks, and 40.7 is cut to 40.
    QTest::newRow("top-level total") << QByteArray(R"({"items":[{}],"total":40.7})") << true
                                     << counts(0, 0, 0, 0, 0, 0, 0, 40) << false;
    // An array in place of counts is treated as if it were missing, so the task is counted. The
    // number 1 does not pass for true, so paused stays false.
    QTest::newRow("counts not an object, paused not a Boolean")
        << QByteArray(R"({"items":[{"status":"needsDecision"}],"counts":[1],"paused":1})") << true
        << counts(0, 0, 1, 0, 0, 0, 0, 1) << false;
    // Working and verify are both beyond qint64 and are then added together. The expected maximum
    // shows that the sum is clamped too; a plain addition would overflow.
    QTest::newRow("huge counts are clamped")
        << QByteArray(R"({"items":[],"counts":{"working":1e300,"verify":1e300},"total":-1e300})") << true
        << counts(std::numeric_limits<qint64>::max(), 0, 0, 0, 0, 0, 0, std::numeric_limits<qint64>::min()) << false;
}

void TestQueueRecords::parseCounts()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, valid);
    QFETCH(VLQueueCounts, expected);
    QFETCH(bool, paused);
    const std::optional<VLQueueSnapshot> snapshot = VLQueueLive::parse(reply);
    QCOMPARE(snapshot.has_value(), valid);
    // A refused reply has no snapshot to look into; the expected counts in those rows only fill
    // the column.
    if (!snapshot)
        return;
    QVERIFY(snapshot->counts == expected);
    QCOMPARE(snapshot->paused, paused);
}

void TestQueueRecords::parseItem_data()
{
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<VLQueueItem>("expected");

    // Each member gets a value other than its default, so a member that parse skips makes the
    // comparison fail. The running time 12.9 is cut to 12, and the unknown member "other" changes
    // nothing.
    VLQueueItem full;
    full.id = QStringLiteral("t1");
    full.list = QStringLiteral("main");
    full.title = QStringLiteral("Сборка");
    full.dir = QStringLiteral("~/Projects/Game");
    full.project = QStringLiteral("Game");
    full.status = QStringLiteral("working");
    full.account = QStringLiteral("a@b");
    full.note = QStringLiteral("n");
    full.question = QStringLiteral("q?");
    full.runningMin = 12;
    full.started = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    full.boost = true;
    full.boostPower = true;
    full.yieldTo = QStringLiteral("t0");
    QTest::newRow("every member") << QByteArray(
        R"({"id":"t1","list":"main","title":"Сборка","dir":"~/Projects/Game","project":"Game",)"
        R"("status":"working","account":"a@b","note":"n","question":"q?","runningMin":12.9,)"
        R"("started":1700000000123,"boost":{"power":true},"yieldTo":"t0","other":1})")
                                  << full;

    QTest::newRow("no members") << QByteArray("{}") << VLQueueItem();
    // Stays at its defaults: a member of the wrong type reads as if it were absent and does not
    // spoil the reply. Numbers and dates given as text are not converted, and a bare true is not a
    // boost, which has to be an object.
    VLQueueItem wrongTypes;
    QTest::newRow("members of other types") << QByteArray(
        R"({"id":1,"title":null,"status":true,"runningMin":"12","started":"1700000000000",)"
        R"("boost":true,"yieldTo":5})") << wrongTypes;
    // The boost object alone turns boost on, even when empty. Its power needs a real Boolean, so 1
    // leaves it false.
    VLQueueItem plainBoost;
    plainBoost.boost = true;
    plainBoost.boostPower = false;
    QTest::newRow("boost without power") << QByteArray(R"({"boost":{}})") << plainBoost;
    QTest::newRow("boost power not a Boolean") << QByteArray(R"({"boost":{"power":1}})") << plainBoost;
    // The two numbers are converted differently. The start time is rounded, 1499.6 to 1500 ms,
    // while the minutes are cut towards zero, -3.7 to -3.
    VLQueueItem fraction;
    fraction.started = QDateTime::fromMSecsSinceEpoch(1500, Qt::UTC);
    fraction.runningMin = -3;
    QTest::newRow("started with a fraction, negative minutes")
        << QByteArray(R"({"started":1499.6,"runningMin":-3.7})") << fraction;
    // The start time is left unset because no date can hold 1e300, whereas the minutes are clamped
    // to the largest qint64.
    VLQueueItem huge;
    huge.runningMin = std::numeric_limits<qint64>::max();
    QTest::newRow("beyond every date and integer") << QByteArray(R"({"started":1e300,"runningMin":1e300})") << huge;
}

void TestQueueRecords::parseItem()
{
    QFETCH(QByteArray, item);
    QFETCH(VLQueueItem, expected);
    // parse takes whole replies only, so the row's object is wrapped as the single element of an
    // items array.
    const std::optional<VLQueueSnapshot> snapshot = VLQueueLive::parse("{\"items\":[" + item + "]}");
    // QVERIFY leaves the function when it fails, so the snapshot is not dereferenced below when it
    // is empty.
    QVERIFY(snapshot);
    QCOMPARE(snapshot->items.size(), 1);
    const VLQueueItem &got = snapshot->items.first();
    // Comparing members one at a time makes a failure name the member and print both values. The
    // full comparison at the end also covers those not listed here, such as list, dir, account and
    // note.
    QCOMPARE(got.id, expected.id);
    QCOMPARE(got.title, expected.title);
    QCOMPARE(got.runningMin, expected.runningMin);
    QCOMPARE(got.started, expected.started);
    QCOMPARE(got.boost, expected.boost);
    QCOMPARE(got.boostPower, expected.boostPower);
    QCOMPARE(got.yieldTo, expected.yieldTo);
    QVERIFY(got == expected);
}

void TestQueueRecords::parseCutsByCharacters()
{
    // A family emoji is one character of seven code points.
    const QString family = QStringLiteral("👨‍👩‍👧");
    // 250 emoji, more than the 200 characters a note may keep. Each takes several UTF-16 units, so
    // a cut that counted units would keep fewer of them and could split one in the middle.
    QString note;
    for (int i = 0; i < 250; ++i)
        note += family;
    // 299 letters and one emoji make exactly 300 characters, the most a question keeps, although
    // the QString is longer than 300 units.
    const QString question = QString(299, QLatin1Char('q')) + family;
    const QString longQuestion = question + QStringLiteral("x");
    QJsonArray items;
    items.append(QJsonObject { { QStringLiteral("note"), note }, { QStringLiteral("question"), question } });
    items.append(QJsonObject { { QStringLiteral("question"), longQuestion } });
    const auto snapshot
        = VLQueueLive::parse(QJsonDocument(QJsonObject { { QStringLiteral("items"), items } }).toJson());
    QVERIFY(snapshot);
    // left() counts UTF-16 units, so the 200 characters are multiplied by the units in one emoji.
    QCOMPARE(snapshot->items.at(0).note, note.left(200 * family.size()));
    QCOMPARE(snapshot->items.at(0).question, question);
    // With 301 characters only the final "x" goes; the emoji before it must survive whole.
    QCOMPARE(snapshot->items.at(1).question, question);
}

void TestQueueRecords::lightAndActive_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("light");
    QTest::addColumn<bool>("active");

    QTest::newRow("working") << QStringLiteral("working") << QStringLiteral("blue") << true;
    QTest::newRow("verify") << QStringLiteral("verify") << QStringLiteral("blue") << true;
    QTest::newRow("queued") << QStringLiteral("queued") << QStringLiteral("yellow") << true;
    QTest::newRow("needsDecision") << QStringLiteral("needsDecision") << QStringLiteral("orange") << true;
    // Postponed shares the yellow light with queued but is not active, so the light alone does not
    // tell whether a task is active.
    QTest::newRow("postponed") << QStringLiteral("postponed") << QStringLiteral("yellow") << false;
    QTest::newRow("failed") << QStringLiteral("failed") << QStringLiteral("red") << false;
    QTest::newRow("error") << QStringLiteral("error") << QStringLiteral("red") << false;
    QTest::newRow("review") << QStringLiteral("review") << QStringLiteral("green") << false;
    QTest::newRow("done") << QStringLiteral("done") << QStringLiteral("green") << false;
    // Statuses are matched with their case. An unknown or empty one falls through to green and
    // inactive, the same as a finished task.
    QTest::newRow("another case") << QStringLiteral("Working") << QStringLiteral("green") << false;
    QTest::newRow("empty") << QString() << QStringLiteral("green") << false;
}

void TestQueueRecords::lightAndActive()
{
    QFETCH(QString, status);
    QFETCH(QString, light);
    QFETCH(bool, active);
    VLQueueItem item;
    item.status = status;
    QCOMPARE(item.light(), light);
    QCOMPARE(item.isActive(), active);
}

void TestQueueRecords::percent_data()
{
    QTest::addColumn<qint64>("review");
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("percent");

    // The percentage is review plus done over total: 1 of 8 is 12.5, rounded to 13.
    QTest::newRow("1 of 8, a half rounded up") << qint64(1) << qint64(0) << qint64(8) << qint64(13);
    // A total of zero gives 0 instead of dividing by it.
    QTest::newRow("no total") << qint64(3) << qint64(2) << qint64(0) << qint64(0);
    QTest::newRow("1 of 3") << qint64(0) << qint64(1) << qint64(3) << qint64(33);
    // Counts and total can come from different members of a reply and need not agree; 10 of 4 is
    // reported as 250.
    QTest::newRow("not capped") << qint64(5) << qint64(5) << qint64(4) << qint64(250);
    QTest::newRow("a negative half away from zero") << qint64(-1) << qint64(0) << qint64(8) << qint64(-13);
}

void TestQueueRecords::percent()
{
    QFETCH(qint64, review);
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(qint64, percent);
    // This local hides the helper function counts() for the rest of the test, so the fields are
    // set by name.
    VLQueueCounts counts;
    counts.review = review;
    counts.done = done;
    counts.total = total;
    QCOMPARE(counts.percent(), percent);
    // The sum of review and done does not depend on the total, so it holds in the row with a total
    // of zero too.
    QCOMPARE(counts.ready(), review + done);
}

void TestQueueRecords::countByLight()
{
    // The seven counts all differ, so a light wired to the wrong field gives a wrong number. Green
    // adds review and done, 5 + 6 = 11; a name that is unknown or differs in case gives 0.
    const VLQueueCounts c = counts(1, 2, 3, 4, 5, 6, 7, 28);
    QCOMPARE(c.count(QStringLiteral("blue")), 1);
    // Postponed tasks show yellow but count under no light.
    QCOMPARE(c.count(QStringLiteral("yellow")), 2);
    QCOMPARE(c.count(QStringLiteral("orange")), 3);
    QCOMPARE(c.count(QStringLiteral("red")), 4);
    QCOMPARE(c.count(QStringLiteral("green")), 11);
    QCOMPARE(c.count(QStringLiteral("gray")), 0);
    QCOMPARE(c.count(QStringLiteral("Blue")), 0);
}

void TestQueueRecords::snapshotLists()
{
    const auto snapshot
        = VLQueueLive::parse(R"({"items":[{"id":"a","status":"needsDecision"},{"id":"b","status":"done"},)"
                             R"({"id":"c","status":"queued"},{"id":"d","status":"needsDecision"}]})");
    QVERIFY(snapshot);
    // Both lists keep the order of the reply. "b" is done and drops out of the active ones;
    // decisions are the narrower choice, so "c", which is only queued, is missing there.
    QCOMPARE(ids(snapshot->active()), (QStringList { "a", "c", "d" }));
    QCOMPARE(ids(snapshot->decisions()), (QStringList { "a", "d" }));

    // The changes are made to a copy, so the parsed snapshot stays as it was for each comparison.
    VLQueueSnapshot other = *snapshot;
    QVERIFY(other == *snapshot);
    other.items[1].started = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    QVERIFY(!(other == *snapshot));
    // Starts again from an equal copy, so that the pause flag is the only difference being tested.
    other = *snapshot;
    other.paused = true;
    QVERIFY(!(other == *snapshot));
}

void TestQueueRecords::norm_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected"); // "~" stands for the home folder

    // Case is folded and the trailing slash dropped, so different spellings of one folder compare
    // equal.
    QTest::newRow("home, trailing slash") << QStringLiteral("~/Projects/Game/") << QStringLiteral("~/projects/game");
    QTest::newRow("home alone") << QStringLiteral("~") << QStringLiteral("~");
    // The root keeps its slash; dropping it as a trailing one would leave an empty path.
    QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("/");
    // Empty and "." parts vanish, and ".." removes the part before it, here "c".
    QTest::newRow("repeated slashes, dots") << QStringLiteral("/A//b/./c/../D///") << QStringLiteral("/a/b/d");
    // A tilde means the home folder only at the start, and there only when it stands alone or a
    // slash follows, as this row and the next show.
    QTest::newRow("a tilde inside stays") << QStringLiteral("/x/~/Y") << QStringLiteral("/x/~/y");
    QTest::newRow("tilde and a name") << QStringLiteral("~user/X") << QStringLiteral("~user/x");
    // "é" as e and a combining accent is composed before it is lower-cased.
    QTest::newRow("decomposed capital") << QStringLiteral("/Cafe\u0301/E\u0301") << QStringLiteral("/caf\u00e9/\u00e9");
    QTest::newRow("Cyrillic") << QStringLiteral("/Проекты/Игра") << QStringLiteral("/проекты/игра");
}

void TestQueueRecords::norm()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    // The home folder is known only at run time, so the placeholder is replaced here:
    // "~/projects/game" becomes the lower-cased home path followed by "/projects/game". Rows with
    // "~user" are left out because that form is expected to stay as written.
    if (expected.startsWith(QLatin1Char('~')) && !expected.startsWith(QLatin1String("~user")))
        expected = m_home.path().toLower() + expected.mid(1);
    QCOMPARE(VLQueueLive::norm(path), expected);
}

void TestQueueRecords::items_data()
{
    QTest::addColumn<QList<VLQueueItem>>("tasks");
    QTest::addColumn<QStringList>("dirs");
    QTest::addColumn<std::optional<QString>>("project");
    QTest::addColumn<QStringList>("expected");

    // Each task tests one rule. "inside" and "exact" match the folder under another project name,
    // "sibling" only shares the beginning /p/Game with it, and "unnamed" has an empty project
    // name.
    const QList<VLQueueItem> tasks {
        task("inside", "/p/Game/sub", "Other"),
        task("exact", "/P/game/", "Other"),
        task("sibling", "/p/GameX", "Game"),
        task("nodir", "", "Game"),
        task("named", "/q", "GAME"),
        task("unnamed", "/r", ""),
    };
    // The empty folder in the list selects nothing. As the other one matches, the name is not
    // consulted, so "sibling", "nodir" and "named" stay out although their project fits.
    QTest::newRow("by folder; names are not added")
        << tasks << QStringList { "", "/p/game" } << std::optional<QString>("game")
        << QStringList { "inside", "exact" };
    // The name is a fallback for when no folder matches. It is compared without regard to case, so
    // "GAME" is found.
    QTest::newRow("no folder matches: by name in any case")
        << tasks << QStringList { "/none" } << std::optional<QString>("Game")
        << QStringList { "sibling", "nodir", "named" };
    QTest::newRow("no folder matches, no name")
        << tasks << QStringList { "/none" } << std::optional<QString>() << QStringList {};
    // Without this rule an empty name would pick up "unnamed", whose project is empty as well.
    QTest::newRow("an empty name selects none")
        << tasks << QStringList {} << std::optional<QString>("") << QStringList {};
    // As a plain parent folder "/" would contain every absolute path here. It matches only a task
    // in the root itself, and there is none.
    QTest::newRow("the root folder is itself only")
        << tasks << QStringList { "/" } << std::optional<QString>() << QStringList {};
    // Both sides are normalised before comparing: the tilde, the case and the trailing slash make
    // no difference.
    QTest::newRow("home folder by tilde")
        << QList<VLQueueItem> { task("home", "~/Projects/A") } << QStringList { "~/projects/a/" }
        << std::optional<QString>() << QStringList { "home" };
}

void TestQueueRecords::items()
{
    QFETCH(QList<VLQueueItem>, tasks);
    QFETCH(QStringList, dirs);
    QFETCH(std::optional<QString>, project);
    QFETCH(QStringList, expected);
    QCOMPARE(ids(VLQueueLive::items(tasks, dirs, project)), expected);
}

void TestQueueRecords::cacheRoundTrip()
{
    // A quarter of a second shows whether milliseconds survive. Counted from 2001 this is
    // 1765000000.25 - 978307200 = 786692800.25 seconds, which a double holds exactly.
    const qint64 ms = 1765000000250;
    const QByteArray reply = QStringLiteral(
        R"({"items":[{"id":"a","status":"verify","started":%1,"boost":{"power":false},"runningMin":12.9,)"
        R"("note":"строка\nвторая","yieldTo":"b"},{"id":"b","status":"postponed"}],"paused":true,"total":5})")
                                 .arg(ms)
                                 .toUtf8();
    const std::optional<VLQueueSnapshot> snapshot = VLQueueLive::parse(reply);
    QVERIFY(snapshot);
    QCOMPARE(snapshot->items.first().started->toMSecsSinceEpoch(), ms);

    const QByteArray file = snapshot->encode();
    // The note contains a line break, which JSON writes as an escape. A raw one in the output
    // could only come from indented formatting.
    QVERIFY(!file.contains('\n'));
    const QJsonObject object = QJsonDocument::fromJson(file).object();
    const QJsonObject first = object.value(QStringLiteral("items")).toArray().first().toObject();
    // In the file, moments count in seconds from 2001.
    QCOMPARE(first.value(QStringLiteral("started")).toDouble(), double(ms) / 1000.0 - 978307200.0);
    // The cache keeps the two boost flags side by side, whereas the reply nests the power inside a
    // boost object. A cache file is therefore no valid input for parse's boost, nor the other way
    // round.
    QCOMPARE(first.value(QStringLiteral("boost")), QJsonValue(true));
    QCOMPARE(first.value(QStringLiteral("boostPower")), QJsonValue(false));
    QCOMPARE(first.value(QStringLiteral("runningMin")), QJsonValue(12));
    // The second task has no start time, boost or yieldTo. Such optional members are left out of
    // the file, not written as null.
    const QJsonObject second = object.value(QStringLiteral("items")).toArray().last().toObject();
    QVERIFY(!second.contains(QStringLiteral("started")));
    QVERIFY(!second.contains(QStringLiteral("boost")));
    QVERIFY(!second.contains(QStringLiteral("yieldTo")));
    // QJsonObject returns its keys sorted, hence the alphabetical list. There is no "verify",
    // because parse has already added it to working.
    QCOMPARE(object.value(QStringLiteral("counts")).toObject().keys(),
        (QStringList { "done", "failed", "needsDecision", "postponed", "queued", "review", "total", "working" }));
    // The reply's own total of 5 is kept, although only two tasks are listed.
    QCOMPARE(object.value(QStringLiteral("counts")).toObject().value(QStringLiteral("total")), QJsonValue(5));

    // Equality covers the whole snapshot, including the line break in the note and the fraction of
    // the start time.
    const std::optional<VLQueueSnapshot> back = VLQueueSnapshot::decode(file);
    QVERIFY(back);
    QVERIFY(*back == *snapshot);
    QCOMPARE(VLReferenceDate::seconds(*back->items.first().started), double(ms) / 1000.0 - 978307200.0);
}

void TestQueueRecords::cacheRefusesBadFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("readable");

    VLQueueSnapshot snapshot;
    VLQueueItem item;
    item.id = QStringLiteral("a");
    // The first moment of 2001, which the cache stores as 0, so the rows start from a file with
    // that edge value.
    item.started = QDateTime::fromMSecsSinceEpoch(978307200000, Qt::UTC);
    snapshot.items.append(item);
    const QJsonObject good = snapshot.toJson();
    const QJsonObject goodItem = good.value(QStringLiteral("items")).toArray().first().toObject();
    // Builds a file whose single task differs from the good one in one member; an undefined value
    // removes the member. Each call edits copies, so rows do not affect one another. The captures
    // are references, so it can be used only inside this function.
    const auto withItem = [&](const QString &key, const QJsonValue &value) {
        QJsonObject edited = goodItem;
        if (value.isUndefined())
            edited.remove(key);
        else
            edited.insert(key, value);
        QJsonObject file = good;
        file.insert(QStringLiteral("items"), QJsonArray { edited });
        return QJsonDocument(file).toJson(QJsonDocument::Compact);
    };
    const QByteArray goodFile = QJsonDocument(good).toJson(QJsonDocument::Compact);

    QTest::newRow("as written") << goodFile << true;
    // Zero is a real moment here and must not be taken for a missing or bad one.
    QTest::newRow("started at 2001 is 0") << withItem(QStringLiteral("started"), 0.0) << true;
    // An optional member may be null as well as absent; a required one such as note or runningMin
    // may not be missing.
    QTest::newRow("null optional") << withItem(QStringLiteral("yieldTo"), QJsonValue::Null) << true;
    QTest::newRow("no runningMin") << withItem(QStringLiteral("runningMin"), QJsonValue::Undefined) << false;
    // Stricter than a server reply, where 12.9 is simply cut to 12: one bad member makes the whole
    // file unreadable.
    QTest::newRow("runningMin with a fraction") << withItem(QStringLiteral("runningMin"), 1.5) << false;
    QTest::newRow("no note") << withItem(QStringLiteral("note"), QJsonValue::Undefined) << false;
    // An object is how the server sends a boost; the cache form wants a Boolean.
    QTest::newRow("boost as an object") << withItem(QStringLiteral("boost"), QJsonObject()) << false;
    QTest::newRow("started as text") << withItem(QStringLiteral("started"), QStringLiteral("0")) << false;
    QTest::newRow("no paused") << withKey(goodFile, QStringLiteral("paused"), QJsonValue::Undefined) << false;
    // parse would count the missing numbers from the tasks, but decoding does not repair anything.
    QTest::newRow("counts without total")
        << withKey(goodFile, QStringLiteral("counts"), QJsonObject { { QStringLiteral("working"), 0 } }) << false;
    QTest::newRow("not JSON") << QByteArray("{") << false;
}

void TestQueueRecords::cacheRefusesBadFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, readable);
    // Only readability is checked here; that the values come back unchanged is the business of
    // cacheRoundTrip().
    QCOMPARE(VLQueueSnapshot::decode(file).has_value(), readable);
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc file has to be
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestQueueRecords)
#include "tst_queuerecords.moc"
