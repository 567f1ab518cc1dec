/*
 * Checks that a session snapshot survives JSON and back, that malformed JSON is refused, and that
 * current() and running() follow from the step statuses and the phase. The filled snapshot from
 * fullState() is the common base: one test sends it through text, another changes one key of its
 * JSON per row, a third alters copies of it to prove them unequal. Rows address its steps and log
 * lines by index, so reordering or shortening its lists changes what those rows test.
 */
#include "Velmora/steps/StepsState.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {

// Leaves ended unset, so the full round trip also covers an optional that is absent.
VLStepsState fullState()
{
    VLStepsState state;
    state.source = QStringLiteral("marks");
    state.phase = QStringLiteral("running");
    state.percent = 66.66;
    // Quarter and half milliseconds are exact in a double of this size, so a decoder that cut
    // times to whole numbers would fail the equality check.
    state.started = 1700000000000.25;
    state.last = 1700000065000.5;
    state.error = QString();
    state.snooze = 1700000030000;
    // The three steps cover both times present, only a start, and neither.
    state.steps = { VLStep { "p1", "Сборка", "", "done", 1700000000000.25, 1700000010000 },
        VLStep { "p2", "Тесты", "бегут", "now", 1700000010000, std::nullopt },
        VLStep { "p3", "Этап 3", "", "wait", std::nullopt, std::nullopt } };
    state.activity = VLStepActivity { "Команда: ctest", 1700000060000, "Bash" };
    state.log = { VLStepLog { 7, 1700000000000.25, "note", "Старт · opus" },
        VLStepLog { 8, 1700000065000.5, "text", "Этап 2 из 3: тесты" } };
    return state;
}

} // namespace

class TestStepsState : public QObject
{
    Q_OBJECT

private slots:
    void defaultSnapshotWritesSevenKeysAndReadsBack()
    {
        const QJsonObject object = VLStepsState().toJson();
        QStringList keys = object.keys();
        keys.sort();
        QCOMPARE(keys, QStringList({ "error", "log", "phase", "snooze", "source", "steps", "v" }));
        // The fallback -1 keeps a missing or non-integer value from passing as 1.
        QCOMPARE(object.value("v").toInteger(-1), 1);
        QCOMPARE(object.value("source"), QJsonValue("auto"));
        QCOMPARE(object.value("phase"), QJsonValue("thinking"));
        QCOMPARE(object.value("error"), QJsonValue(""));
        QCOMPARE(object.value("snooze"), QJsonValue(0));
        QCOMPARE(object.value("steps"), QJsonValue(QJsonArray()));
        QCOMPARE(object.value("log"), QJsonValue(QJsonArray()));
        // Comparing with a filled optional checks in one go that decoding succeeded and that the
        // content matches.
        QCOMPARE(VLStepsState::fromJson(object), std::optional(VLStepsState()));
    }

    void fullSnapshotReadsBackEqual()
    {
        const VLStepsState state = fullState();
        // Through the text form, as another app would get it.
        const QByteArray text = QJsonDocument(state.toJson()).toJson(QJsonDocument::Compact);
        // Numbers become decimal text on the way, so a value like 66.66 must be printed with
        // enough digits to read back as the same double.
        QCOMPARE(VLStepsState::fromJson(QJsonDocument::fromJson(text).object()), std::optional(state));
    }

    void decodingIsStrict_data()
    {
        QTest::addColumn<QString>("path"); // "key" or "steps/0/key", "activity/key", "log/0/key"
        QTest::addColumn<QJsonValue>("value"); // Undefined: the key is removed
        QTest::addColumn<bool>("reads");

        const QJsonValue gone(QJsonValue::Undefined);
        // The keys a default snapshot writes are the required ones: without any of them decoding
        // gives nothing.
        for (const char *key : { "v", "source", "phase", "error", "snooze", "steps", "log" })
            QTest::newRow(qPrintable(QStringLiteral("without %1").arg(key))) << key << gone << false;
        // An optional key may be missing or null, but a value of the wrong type still refuses the
        // whole snapshot.
        for (const char *key : { "percent", "started", "last", "ended", "activity" }) {
            QTest::newRow(qPrintable(QStringLiteral("without %1").arg(key))) << key << gone << true;
            QTest::newRow(qPrintable(QStringLiteral("%1 null").arg(key)))
                << key << QJsonValue(QJsonValue::Null) << true;
            QTest::newRow(qPrintable(QStringLiteral("%1 a text").arg(key))) << key << QJsonValue("12") << false;
        }
        QTest::newRow("v a whole real") << "v" << QJsonValue(1.0) << true;
        QTest::newRow("v a fraction") << "v" << QJsonValue(1.5) << false;
        QTest::newRow("v a text") << "v" << QJsonValue("1") << false;
        // Only the type of the phase is checked, not the word; running() then counts an unknown
        // word as running.
        QTest::newRow("phase outside the words") << "phase" << QJsonValue("dreaming") << true;
        QTest::newRow("snooze a Boolean") << "snooze" << QJsonValue(false) << false;
        QTest::newRow("steps an object") << "steps" << QJsonValue(QJsonObject()) << false;
        QTest::newRow("step without status") << "steps/1/status" << gone << false;
        QTest::newRow("step without end") << "steps/0/end" << gone << true;
        QTest::newRow("step start null") << "steps/0/start" << QJsonValue(QJsonValue::Null) << true;
        // Null stands for absent only where the field is optional: a step's start may be null, its
        // detail may not.
        QTest::newRow("step detail null") << "steps/0/detail" << QJsonValue(QJsonValue::Null) << false;
        QTest::newRow("activity without tool") << "activity/tool" << gone << false;
        QTest::newRow("activity start a text") << "activity/start" << QJsonValue("0") << false;
        QTest::newRow("log line without t") << "log/1/t" << gone << false;
        QTest::newRow("log number a fraction") << "log/0/n" << QJsonValue(7.5) << false;
        // 1e19 is whole but above the signed 64-bit limit of about 9.22e18, so it is refused
        // rather than converted.
        QTest::newRow("log number past 64 bits") << "log/0/n" << QJsonValue(1e19) << false;
        QTest::newRow("other keys ignored") << "extra" << QJsonValue("x") << true;
    }

    // The number of path parts gives the depth: "v" edits the top object, "activity/tool" a nested
    // one, and "steps/1/status" the second element of an array.
    void decodingIsStrict()
    {
        QFETCH(QString, path);
        QFETCH(QJsonValue, value);
        QFETCH(bool, reads);

        const auto set = [&value](QJsonObject &object, const QString &key) {
            if (value.isUndefined())
                object.remove(key);
            else
                object.insert(key, value);
        };
        QJsonObject object = fullState().toJson();
        const QStringList parts = path.split('/');
        if (parts.size() == 1) {
            set(object, path);
        } else if (parts.size() == 2) {
            QJsonObject inner = object.value(parts[0]).toObject();
            set(inner, parts[1]);
            // toObject() and toArray() return copies, so each edited level has to be put back into
            // its parent or the change would be lost.
            object.insert(parts[0], inner);
        } else {
            QJsonArray list = object.value(parts[0]).toArray();
            QJsonObject inner = list.at(parts[1].toInt()).toObject();
            set(inner, parts[2]);
            list[parts[1].toInt()] = inner;
            object.insert(parts[0], list);
        }
        QCOMPARE(VLStepsState::fromJson(object).has_value(), reads);
    }

    void absentOptionalsAreLeftOut()
    {
        const QJsonObject step = VLStep { "s1", "Команды (2)", "", "now", 5.0, std::nullopt }.toJson();
        QVERIFY(step.contains("start"));
        QVERIFY(!step.contains("end"));
        const QJsonObject state = VLStepsState().toJson();
        // The default snapshot leaves these keys out instead of writing null, though the decoder
        // takes both.
        for (const char *key : { "percent", "started", "last", "ended", "activity" })
            QVERIFY2(!state.contains(key), key);
    }

    void current_data()
    {
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<int>("current"); // index, -1: none
        // A step in progress wins even behind a failed one: index 2 is found, not 1.
        QTest::newRow("now wins over error") << QStringList { "done", "error", "now" } << 2;
        QTest::newRow("first error") << QStringList { "done", "error", "error" } << 1;
        QTest::newRow("none") << QStringList { "done", "wait" } << -1;
        QTest::newRow("first now") << QStringList { "now", "now" } << 0;
        QTest::newRow("no steps") << QStringList {} << -1;
    }

    void current()
    {
        QFETCH(QStringList, statuses);
        QFETCH(int, current);
        VLStepsState state;
        // Distinct ids keep steps of equal status unequal. indexOf() compares by value, so without
        // them it would report the first twin whichever one current() had picked.
        for (qsizetype i = 0; i < statuses.size(); ++i)
            state.steps.append(VLStep { QStringLiteral("p%1").arg(i + 1), "t", "", statuses[i] });
        const auto found = state.current();
        QCOMPARE(found ? int(state.steps.indexOf(*found)) : -1, current);
    }

    void running_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<bool>("running");
        QTest::newRow("thinking") << "thinking" << true;
        QTest::newRow("running") << "running" << true;
        QTest::newRow("waiting") << "waiting" << true;
        // The words are matched with their case: "Done" is not "done", so the session still counts
        // as running.
        QTest::newRow("outside the words") << "Done" << true;
        QTest::newRow("done") << "done" << false;
        QTest::newRow("error") << "error" << false;
        QTest::newRow("stopped") << "stopped" << false;
    }

    void running()
    {
        QFETCH(QString, phase);
        QFETCH(bool, running);
        VLStepsState state;
        state.phase = phase;
        QCOMPARE(state.running(), running);
    }

    void equalityIsFieldByField()
    {
        const VLStepsState state = fullState();
        QCOMPARE(state, fullState());
        VLStepsState swapped = state;
        swapped.log.swapItemsAt(0, 1);
        QVERIFY(swapped != state);
        VLStepsState later = state;
        // Adding 1 to a number near 1.7e12 is well within a double's precision, so the value
        // really changes.
        later.log[1].t += 1;
        QVERIFY(later != state);
        VLStepsState noEnd = state;
        noEnd.steps[0].end.reset();
        QVERIFY(noEnd != state);
    }
};

// No widgets are used, so a core application is enough and the test needs no display.
QTEST_GUILESS_MAIN(TestStepsState)
#include "tst_stepsstate.moc"
