/*
 * Feeds small JSON replies to the spec parsers and checks what is kept, dropped or replaced. Many
 * cases put one object in a list through oneTask or oneProgram and compare single fields of the
 * result. Two rules run through them: a list with a wrong element is refused whole, while a field
 * of the wrong type falls back to its empty value. The memory cases fill an existing VLSpecsInput
 * in place, so they also check what survives when the bytes cannot be used.
 */
#include "Velmora/specs/SpecsParse.h"

#include "Velmora/core/IsoDate.h"
#include "support/JsonEdit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <limits>

namespace {

const QDateTime instant = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC); // 2023-11-14T22:13:20Z

// Wraps the element in a list of one under the key, so an object with id "a" becomes
// {"items":[{"id":"a"}]}.
QByteArray reply(const QString &key, const QJsonValue &element)
{
    return QJsonDocument(QJsonObject { { key, QJsonArray { element } } }).toJson(QJsonDocument::Compact);
}

// A refused list, or one that does not hold exactly one task, gives a default task, so a broken
// reply shows as failed field checks and not as a crash on an empty list.
VLSpecTask oneTask(const QJsonObject &item)
{
    const std::optional<QList<VLSpecTask>> tasks = VLSpecsParse::tasks(reply(QStringLiteral("items"), item));
    return tasks && tasks->size() == 1 ? tasks->first() : VLSpecTask();
}

// The counterpart of oneTask for VLSpecsParse::chief, with the same fallback to a default value.
VLSpecProgram oneProgram(const QJsonObject &item)
{
    const auto chief = VLSpecsParse::chief(reply(QStringLiteral("programs"), item));
    return chief && chief->programs.size() == 1 ? chief->programs.first() : VLSpecProgram();
}

QString repeated(const QString &unit, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}

} // namespace

// A slot ending in _data fills the table for the slot it is named after, which then runs once for
// each row. QFETCH finds a column by its name, and the type there must match the one given to
// addColumn.
class TestSpecsParse : public QObject
{
    Q_OBJECT

private slots:
    void taskListPresence_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("count"); // -1: no list at all
        QTest::newRow("empty items") << QByteArray(R"({"items":[]})") << 0;
        QTest::newRow("two objects") << QByteArray(R"({"items":[{},{"id":"a"}]})") << 2;
        // One element that is no object refuses the whole list; the good object before it is not
        // kept.
        QTest::newRow("number among objects") << QByteArray(R"({"items":[{},1]})") << -1;
        QTest::newRow("items absent") << QByteArray(R"({"other":1})") << -1;
        QTest::newRow("items an object") << QByteArray(R"({"items":{}})") << -1;
        QTest::newRow("empty object") << QByteArray("{}") << -1;
        QTest::newRow("array") << QByteArray("[]") << -1;
        QTest::newRow("not json") << QByteArray("<html>") << -1;
    }
    void taskListPresence()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, count);
        const std::optional<QList<VLSpecTask>> tasks = VLSpecsParse::tasks(bytes);
        QCOMPARE(tasks ? int(tasks->size()) : -1, count);
        // The same rows serve the programs list by renaming the key. replace edits bytes in place,
        // so this has to come after the tasks are parsed.
        const std::optional<VLSpecsParse::Chief> chief = VLSpecsParse::chief(bytes.replace("items", "programs"));
        QCOMPARE(chief ? int(chief->programs.size()) : -1, count);
    }

    void postponedWaitingForTheOwner_data()
    {
        QTest::addColumn<QJsonValue>("status");
        QTest::addColumn<QJsonValue>("ownerWait");
        QTest::addColumn<QString>("read");
        QTest::newRow("true") << QJsonValue("postponed") << QJsonValue(true) << "needsDecision";
        QTest::newRow("false") << QJsonValue("postponed") << QJsonValue(false) << "postponed";
        QTest::newRow("absent") << QJsonValue("postponed") << QJsonValue(QJsonValue::Undefined) << "postponed";
        // Only the JSON boolean true turns postponed into needsDecision; the text "true" does not
        // count.
        QTest::newRow("text true") << QJsonValue("postponed") << QJsonValue("true") << "postponed";
        QTest::newRow("other status") << QJsonValue("working") << QJsonValue(true) << "working";
        QTest::newRow("number status") << QJsonValue(3) << QJsonValue(true) << "";
    }
    void postponedWaitingForTheOwner()
    {
        QFETCH(QJsonValue, status);
        QFETCH(QJsonValue, ownerWait);
        QFETCH(QString, read);
        QJsonObject item { { "status", status } };
        // Undefined stands for a row without the key, so the item then carries the status alone.
        if (!ownerWait.isUndefined())
            item.insert(QStringLiteral("ownerWait"), ownerWait);
        QCOMPARE(oneTask(item).status, read);
    }

    void labTimes_data()
    {
        QTest::addColumn<QJsonValue>("created");
        QTest::addColumn<std::optional<QDateTime>>("read");
        QTest::newRow("seconds") << QJsonValue(1.7e9) << std::optional<QDateTime>(instant);
        QTest::newRow("milliseconds") << QJsonValue(1.7e12) << std::optional<QDateTime>(instant);
        QTest::newRow("fraction") << QJsonValue(1700000000.25) << std::optional<QDateTime>(instant.addMSecs(250));
        // Pins the seconds side of the choice between units: 1e11 is still seconds, in the year
        // 5138. Read as milliseconds it would fall in 1973.
        QTest::newRow("1e11 is seconds") << QJsonValue(
            1e11) << std::optional<QDateTime>(QDateTime::fromSecsSinceEpoch(100000000000, Qt::UTC));
        // Zero and negative numbers mean no date, not a moment in or before 1970.
        QTest::newRow("zero") << QJsonValue(0) << std::optional<QDateTime>();
        QTest::newRow("negative") << QJsonValue(-5) << std::optional<QDateTime>();
        QTest::newRow("null") << QJsonValue() << std::optional<QDateTime>();
        QTest::newRow("text") << QJsonValue("1700000000") << std::optional<QDateTime>();
        // Casting a double that does not fit the integer type is undefined in C++, so the range
        // has to be checked before the cast. Both rows must come out as no date.
        QTest::newRow("overflow") << QJsonValue(1e300) << std::optional<QDateTime>();
        QTest::newRow("largest") << QJsonValue(std::numeric_limits<double>::max()) << std::optional<QDateTime>();
    }
    void labTimes()
    {
        QFETCH(QJsonValue, created);
        QFETCH(std::optional<QDateTime>, read);
        QCOMPARE(oneTask(QJsonObject { { "created", created }, { "finished", created } }).created, read);
        // A date that was read must also keep its year when written as text. The comparison takes
        // four characters, which suffices even for the 1e11 row.
        if (read)
            QCOMPARE(VLIsoDate::text(*read).left(4), read->toString(QStringLiteral("yyyy")));
    }

    void taskFieldsByRule()
    {
        const VLSpecTask task = oneTask(QJsonObject { { "id", 42 }, { "title", "P1 · t" }, { "dir", "~/Projects/a" },
            { "project", "a" }, { "note", "n" }, { "question", "q" }, { "answer", QJsonValue() }, { "account", "acc" },
            { "updated", 1.7e12 }, { "ms", 0 }, { "extra", 1 } });
        // Numbers are not turned into text: id 42 reads as empty, just like the null answer
        // further down.
        QCOMPARE(task.id, QString());
        QCOMPARE(task.title, QStringLiteral("P1 · t"));
        QCOMPARE(task.dir, QStringLiteral("~/Projects/a"));
        QCOMPARE(task.project, QStringLiteral("a"));
        QCOMPARE(task.note, QStringLiteral("n"));
        QCOMPARE(task.question, QStringLiteral("q"));
        QCOMPARE(task.answer, QString());
        QCOMPARE(task.account, QStringLiteral("acc"));
        QCOMPARE(task.updated, std::optional<QDateTime>(instant));
        // ms is a plain number without the rule for times: 0 and negative values are kept, where
        // created would read as no date. The text "5" is not converted.
        QCOMPARE(task.ms, std::optional<double>(0));
        QCOMPARE(oneTask(QJsonObject { { "ms", -1e308 } }).ms, std::optional<double>(-1e308));
        QVERIFY(!oneTask(QJsonObject { { "ms", "5" } }).ms);
    }

    void textsAreCutInCharacters_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("limit");
        QTest::newRow("text") << "text" << 4000;
        QTest::newRow("note") << "note" << 1500;
        QTest::newRow("question") << "question" << 800;
        QTest::newRow("answer") << "answer" << 800;
    }
    void textsAreCutInCharacters()
    {
        QFETCH(QString, key);
        QFETCH(int, limit);
        // One character to a reader, but two code points and four UTF-16 units. It shows whether
        // the cut counts characters or QString units.
        const QString thumb = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"); // thumbs up, skin tone
        // Exactly limit characters, yet limit + 3 QString units: for text that is 4000 characters
        // in 4003 units. A cut by units would drop three letters too many. The added "z" is
        // character limit + 1, the only one that may go.
        const QString kept = thumb + repeated(QStringLiteral("я"), limit - 1);
        const VLSpecTask task = oneTask(QJsonObject { { key, QJsonValue(kept + QStringLiteral("z")) } });
        const QString read = key == "text" ? task.text
            : key == "note"                ? task.note
            : key == "question"            ? task.question
                                           : task.answer;
        QCOMPARE(read, kept);
        // A value of just the allowed length, looked up in text: only the text row may fill that
        // field, so the other keys must leave it empty.
        QCOMPARE(oneTask(QJsonObject { { key, QJsonValue(kept) } }).text.isEmpty(), key != "text");
    }

    void programNumbers_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<qint64>("whole");
        // The fraction is cut toward zero: 99.9 gives 99 and -2.5 gives -2, where rounding down
        // would give -3.
        QTest::newRow("99.9") << QJsonValue(99.9) << qint64(99);
        QTest::newRow("-2.5") << QJsonValue(-2.5) << qint64(-2);
        QTest::newRow("text") << QJsonValue("50") << qint64(0);
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << qint64(0);
        QTest::newRow("true") << QJsonValue(true) << qint64(1);
        QTest::newRow("false") << QJsonValue(false) << qint64(0);
        // Numbers beyond the qint64 range stop at its ends, here and in the next row, since a bare
        // cast of 1e300 would be undefined.
        QTest::newRow("huge") << QJsonValue(1e300) << std::numeric_limits<qint64>::max();
        QTest::newRow("huge negative") << QJsonValue(-1e300) << std::numeric_limits<qint64>::min();
        // JSON has no NaN and Qt writes it as null, so the parser meets a null here and falls back
        // to 0.
        QTest::newRow("nan") << QJsonValue(std::numeric_limits<double>::quiet_NaN()) << qint64(0);
    }
    void programNumbers()
    {
        QFETCH(QJsonValue, value);
        QFETCH(qint64, whole);
        QJsonObject item;
        // One value goes under all three keys, so each row checks the rule on every number. The
        // absent row sends an empty object.
        if (!value.isUndefined())
            item = { { "percent", value }, { "total", value }, { "done", value } };
        const VLSpecProgram program = oneProgram(item);
        QCOMPARE(program.percent, whole);
        QCOMPARE(program.total, whole);
        QCOMPARE(program.done, whole);
    }

    void programFields()
    {
        VLSpecProgram program = oneProgram(QJsonObject { { "code", "P1" }, { "name", "n" }, { "dir", "/p" },
            { "light", "green" }, { "now", QJsonObject { { "step", "s" }, { "status", "working" } } },
            { "steps", QJsonArray { "a", "b" } }, { "stopped", true } });
        QCOMPARE(program.code, QStringLiteral("P1"));
        QCOMPARE(program.stepNow, QStringLiteral("s"));
        QCOMPARE(program.nowStatus, QStringLiteral("working"));
        QCOMPARE(program.steps, QStringList({ "a", "b" }));
        QVERIFY(program.stopped);
        // Wrong types fall back field by field: now as text gives no step, and the 2 empties the
        // whole steps list, "a" included. stopped needs a real boolean, so 1 is not true here,
        // although programNumbers accepts true as 1.
        program = oneProgram(QJsonObject { { "now", "s" }, { "steps", QJsonArray { "a", 2 } }, { "stopped", 1 } });
        QCOMPARE(program.stepNow, QString());
        QVERIFY(program.steps.isEmpty());
        QVERIFY(!program.stopped);
    }

    void chiefMemoryBlock_data()
    {
        QTest::addColumn<QJsonValue>("memory");
        QTest::addColumn<std::optional<QByteArray>>("bytes");
        QTest::newRow("object") << QJsonValue(QJsonObject { { "decisions", QJsonArray() } })
                                << std::optional<QByteArray>(R"({"decisions":[]})");
        // An array is passed on as bytes like an object. It is VLSpecsParse::memory that turns it
        // down later, as the array row of memoryThatIsNoObject shows.
        QTest::newRow("array") << QJsonValue(QJsonArray { 1 }) << std::optional<QByteArray>("[1]");
        QTest::newRow("text") << QJsonValue("x") << std::optional<QByteArray>();
        QTest::newRow("null") << QJsonValue() << std::optional<QByteArray>();
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << std::optional<QByteArray>();
    }
    void chiefMemoryBlock()
    {
        QFETCH(QJsonValue, memory);
        QFETCH(std::optional<QByteArray>, bytes);
        const auto chief = VLSpecsParse::chief(withKey(R"({"programs":[]})", QStringLiteral("memory"), memory));
        QVERIFY(chief);
        QCOMPARE(chief->memory, bytes);
    }

    void memoryReplacesDecisionsAndStops()
    {
        VLSpecsInput input;
        VLSpecsParse::memory(
            R"({"decisions":[{"t":1700000000,"text":"d1","kind":"stop","key":"P1"},{"text":"d2","kind":"Stop"}],
            "stopped":[{"dir":"/p/A/","why":"first"},{"dir":"/p/a","why":"later"},{"why":"no dir"},{"dir":5,"why":"x"}]})",
            input);
        // Kinds are compared with case: "stop" is kept, while "Stop" becomes "decision". The
        // missing t gives a note without a date and does not drop it.
        QCOMPARE(input.decisions,
            QList<VLSpecNote>({ VLSpecNote(instant, QStringLiteral("d1"), QStringLiteral("stop")),
                VLSpecNote(std::nullopt, QStringLiteral("d2"), QStringLiteral("decision")) }));
        // Runs parallel to decisions: the key at an index belongs to the decision at the same
        // index. A decision without a key therefore adds an empty string, as skipping it would
        // shift the later ones.
        QCOMPARE(input.decisionKeys, QStringList({ QStringLiteral("P1"), QString() }));
        // Folders are keyed in lower case without the closing slash, so "/p/A/" and "/p/a" meet in
        // one entry and the later reason wins. The items with no dir or with the number 5 add
        // nothing.
        QCOMPARE(input.stopped, (QMap<QString, QString> { { QStringLiteral("/p/a"), QStringLiteral("later") } }));
    }

    void memoryThatIsNoObject_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // False where the bytes are no JSON object and the old lists must survive; true where an
        // object was read and its lists, even missing or malformed ones, replace the old.
        QTest::addColumn<bool>("emptied");
        QTest::newRow("array") << QByteArray(R"([{"decisions":[]}])") << false;
        QTest::newRow("not json") << QByteArray("{") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("object without lists") << QByteArray(R"({"other":1})") << true;
        QTest::newRow("lists of numbers") << QByteArray(R"({"decisions":[1],"stopped":[2]})") << true;
    }
    void memoryThatIsNoObject()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, emptied);
        VLSpecsInput input;
        // Old values in each list that memory replaces, so that "left alone" and "emptied" can be
        // told apart.
        input.decisions = { VLSpecNote(std::nullopt, QStringLiteral("old"), QStringLiteral("decision")) };
        input.decisionKeys = { QStringLiteral("k") };
        input.stopped = { { QStringLiteral("/p"), QStringLiteral("why") } };
        input.registry = { QStringLiteral("/p") };
        VLSpecsParse::memory(bytes, input);
        QCOMPARE(input.decisions.isEmpty(), emptied);
        QCOMPARE(input.decisionKeys.isEmpty(), emptied);
        QCOMPARE(input.stopped.isEmpty(), emptied);
        // The registry does not come from the memory bytes, so it stays in every row, even when
        // the other lists are emptied.
        QCOMPARE(input.registry, QStringList({ QStringLiteral("/p") }));
    }

    void ownerLogKeepsTheOwnersLines()
    {
        // The role must be exactly "owner": "Owner" and a line without a role are skipped. An
        // owner's line with neither time nor text is still kept, as a note with no date and an
        // empty text.
        const QList<VLSpecNote> notes = VLSpecsParse::ownerLog(
            R"([{"role":"owner","t":1.7e12,"text":"a"},{"role":"Owner","text":"b"},{"text":"c"},{"role":"owner"}])");
        QCOMPARE(notes,
            QList<VLSpecNote>({ VLSpecNote(instant, QStringLiteral("a"), QStringLiteral("owner")),
                VLSpecNote(std::nullopt, QString(), QStringLiteral("owner")) }));
        // As with the tasks, one element that is no object spoils the whole list. The result is a
        // plain list, so a refused log looks the same as an empty one.
        QVERIFY(VLSpecsParse::ownerLog(R"([{"role":"owner","text":"a"},1])").isEmpty());
        QVERIFY(VLSpecsParse::ownerLog(R"({"role":"owner","text":"a"})").isEmpty());
    }

    void numbersIncludeBooleans_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<std::optional<double>>("number");
        QTest::newRow("double") << QJsonValue(2.5) << std::optional<double>(2.5);
        QTest::newRow("integer") << QJsonValue(qint64(7)) << std::optional<double>(7);
        // Booleans count as 1 and 0, the same rule that gives 1 for true in programNumbers.
        QTest::newRow("true") << QJsonValue(true) << std::optional<double>(1);
        QTest::newRow("false") << QJsonValue(false) << std::optional<double>(0);
        // Digits in a text are not parsed. What is no number gives no value here, and the 0 seen
        // in programNumbers is filled in afterwards.
        QTest::newRow("text") << QJsonValue("12") << std::optional<double>();
        QTest::newRow("null") << QJsonValue() << std::optional<double>();
        QTest::newRow("none") << QJsonValue(QJsonValue::Undefined) << std::optional<double>();
        QTest::newRow("array") << QJsonValue(QJsonArray { 1 }) << std::optional<double>();
    }
    void numbersIncludeBooleans()
    {
        QFETCH(QJsonValue, value);
        QFETCH(std::optional<double>, number);
        // Called directly and not through a JSON reply, so Undefined can be passed as a value of
        // its own.
        QCOMPARE(VLSpecsParse::num(value), number);
    }
};

// A core application is enough, so the test runs without a display. The class with Q_OBJECT is
// defined in a .cpp, which is why its moc output is included after it.
QTEST_GUILESS_MAIN(TestSpecsParse)
#include "tst_specsparse.moc"
