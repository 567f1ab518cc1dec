/*
 * Checks that card data survives the trip between JSON and VLSpec and its parts, and that damaged
 * input costs as little as possible. Most tests feed a JSON literal through from(), then look at
 * the fields, at what encode() writes back, or at equality. The two helpers turn literals into
 * objects and cards. The expected pattern is that a non-object is refused, a bad key falls back to
 * its default, and a list with one bad element is emptied.
 */
#include "Velmora/specs/Spec.h"

#include <QJsonDocument>
#include <QSet>
#include <QTest>

namespace {

// Text that does not parse, or whose top level is not an object, gives an empty object here. A
// typo in a literal therefore shows up as default fields and not as a parse error.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// A refused card also comes back as the default one, so a test expecting defaults should check a
// non-default field too if it must prove that the input was read.
VLSpec card(const char *json)
{
    const std::optional<VLSpec> spec = VLSpec::from(object(json));
    return spec.value_or(VLSpec());
}

} // namespace

class TestSpec : public QObject
{
    Q_OBJECT

private slots:
    void emptyObjectIsTheDefaultCard()
    {
        const std::optional<VLSpec> spec = VLSpec::from(QJsonObject());
        QVERIFY(spec);
        QCOMPARE(*spec, VLSpec());
        QCOMPARE(spec->light, QStringLiteral("gray"));
        QCOMPARE(spec->percent, 0);
        QVERIFY(!spec->asked && !spec->account && !spec->tzUpdated && !spec->tzFns);
    }

    // The four optional keys are left out when unset, not written as null; adding a field that is
    // written unconditionally changes the count of 17.
    void defaultCardWritesSeventeenKeys()
    {
        const QJsonObject written = VLSpec().encode();
        QCOMPARE(written.size(), 17);
        for (const char *optional : { "asked", "account", "tzUpdated", "tzFns" })
            QVERIFY(!written.contains(QLatin1String(optional)));
    }

    void onlyObjectsAreCards_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("array") << QJsonValue(QJsonArray());
        QTest::newRow("number") << QJsonValue(3);
        // A string holding JSON text is still a string: from() must not parse it a second time.
        QTest::newRow("text") << QJsonValue(QStringLiteral("{}"));
        QTest::newRow("null") << QJsonValue();
    }
    void onlyObjectsAreCards()
    {
        QFETCH(QJsonValue, value);
        QVERIFY(!VLSpec::from(value));
        QVERIFY(!VLSpecNote::from(value));
        QVERIFY(!VLSpecStage::from(value));
        QVERIFY(!VLSpecCommit::from(value));
        QVERIFY(!VLSpecOutcome::from(value));
        QVERIFY(!VLSpecDates::from(value));
    }

    // Values are not converted between types: the text "50" leaves percent at 0, while the valid
    // name beside it is still read.
    void badKeyLeavesItsDefaultOnly()
    {
        const VLSpec spec = card(R"({"percent":"50","name":"A","light":null,"account":null})");
        QCOMPARE(spec.percent, 0);
        QCOMPARE(spec.name, QStringLiteral("A"));
        QCOMPARE(spec.light, QStringLiteral("gray"));
        QVERIFY(!spec.account);
        // An empty string counts as a present account, whereas null above means no account.
        QCOMPARE(card(R"({"account":""})").account, std::optional<QString>(QString()));
        // A fraction is neither rounded nor truncated to 12; the key counts as bad and keeps its
        // default.
        QCOMPARE(card(R"({"percent":12.5})").percent, 0);
    }

    // One element that is not an object empties the whole list, so the valid note before the 1 is
    // lost as well. An empty object is a valid element and becomes a default note.
    void listReadsAllOrNothing_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("comments");
        QTest::newRow("object and number") << QByteArray(R"({"comments":[{"text":"a"},1]})") << 0;
        QTest::newRow("one empty object") << QByteArray(R"({"comments":[{}]})") << 1;
        QTest::newRow("null element") << QByteArray(R"({"comments":[null]})") << 0;
        QTest::newRow("not a list") << QByteArray(R"({"comments":{"text":"a"}})") << 0;
    }
    void listReadsAllOrNothing()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, comments);
        const VLSpec spec = card(json.constData());
        QCOMPARE(spec.comments.size(), comments);
        if (comments)
            QCOMPARE(spec.comments.first(), VLSpecNote());
    }

    // An empty list and a missing list are different states, and writing must keep them apart: the
    // first gives an empty array, the second no key.
    void emptyFeatureListStaysPresent()
    {
        const VLSpec spec = card(R"({"tzFns":[]})");
        QCOMPARE(spec.tzFns, std::optional<QStringList>(QStringList()));
        QVERIFY(spec.encode().value(QStringLiteral("tzFns")).isArray());
        QVERIFY(!VLSpec().encode().contains(QStringLiteral("tzFns")));
    }

    void unknownKeyIsDroppedOnWriting()
    {
        const VLSpec spec = card(R"({"name":"A","colour":"red"})");
        QVERIFY(!spec.encode().contains(QStringLiteral("colour")));
        QCOMPARE(spec.encode().value(QStringLiteral("name")).toString(), QStringLiteral("A"));
    }

    // Half a second is enough to make two cards unequal, so equality must not round to the whole
    // seconds used in the JSON text.
    void datesCompareExactly()
    {
        const QDateTime t = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        VLSpec a;
        a.dates.updated = t;
        VLSpec b = a;
        b.dates.updated = t.addMSecs(500);
        QVERIFY(!(a == b));
        const char *json = R"({"dates":{"updated":"2023-11-14T22:13:20Z"},"stages":[{"id":"1"}]})";
        // Two separate readings of one text must be equal, so reading may not add anything that
        // varies between calls. The date in the text is the same instant as t, 1700000000 seconds.
        QCOMPARE(card(json), card(json));
        QCOMPARE(card(json).dates.updated, std::optional<QDateTime>(t));
    }

    // Sets all four optional fields and puts an element in each list, then expects an equal card
    // after writing and reading. A new field should be given a non-default value here, or its loss
    // would go unnoticed.
    void fullCardReadsBackEqual()
    {
        const QDateTime t = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        VLSpec spec;
        spec.id = QStringLiteral("/p/a");
        spec.asked = VLSpecNote(t, QStringLiteral("сделай"), QStringLiteral("owner"));
        spec.comments = { VLSpecNote(std::nullopt, QStringLiteral("c"), QStringLiteral("decision")) };
        VLSpecStage stage;
        stage.id = QStringLiteral("7");
        stage.percent = 40;
        stage.created = t;
        stage.minutes = 3;
        spec.stages = { stage };
        VLSpecCommit commit;
        commit.hash = QStringLiteral("abc");
        commit.date = t;
        spec.outcome.commits = { commit };
        spec.outcome.review = 2;
        spec.dates.finished = t;
        spec.account = QStringLiteral("acc");
        spec.tzUpdated = t;
        spec.tzFns = QStringList { QStringLiteral("f") };
        spec.percent = 55;
        QCOMPARE(VLSpec::from(spec.encode()), std::optional<VLSpec>(spec));
    }

    // The bad percent and the null minutes do not disturb their neighbours. An unset minutes is
    // then left out on writing, so null does not come back.
    void stageReadsAroundBadValues()
    {
        const std::optional<VLSpecStage> stage
            = VLSpecStage::from(object(R"({"id":"1","title":"t","status":"done","percent":"5","minutes":null,
                       "created":"2023-11-14T22:13:20Z"})"));
        QVERIFY(stage);
        QCOMPARE(stage->percent, 0);
        QCOMPARE(stage->status, QStringLiteral("done"));
        QVERIFY(stage->created);
        QVERIFY(!stage->minutes);
        QVERIFY(!stage->encode().contains(QStringLiteral("minutes")));
    }

    // The 3 discards both good commits, yet the other outcome fields stay as read.
    void outcomeDropsCommitsWithOneBadElement()
    {
        const std::optional<VLSpecOutcome> outcome = VLSpecOutcome::from(
            object(R"({"label":"l","summary":"s","readme":"r","review":2,"commits":[{"hash":"a"},{"hash":"b"},3]})"));
        QVERIFY(outcome);
        QVERIFY(outcome->commits.isEmpty());
        QCOMPARE(outcome->label, QStringLiteral("l"));
        QCOMPARE(outcome->summary, QStringLiteral("s"));
        QCOMPARE(outcome->readme, QStringLiteral("r"));
        QCOMPARE(outcome->review, 2);
    }

    // A date needs whole seconds and a zone to be read; each of these values leaves the date unset
    // without refusing the commit.
    void commitWithUnreadableDateKeepsTheRest_data()
    {
        QTest::addColumn<QJsonValue>("date");
        QTest::newRow("fraction") << QJsonValue(QStringLiteral("2023-11-14T22:13:20.250Z"));
        QTest::newRow("no zone") << QJsonValue(QStringLiteral("2023-11-14T22:13:20"));
        QTest::newRow("number") << QJsonValue(1700000000);
        QTest::newRow("words") << QJsonValue(QStringLiteral("yesterday"));
    }
    void commitWithUnreadableDateKeepsTheRest()
    {
        QFETCH(QJsonValue, date);
        const std::optional<VLSpecCommit> commit
            = VLSpecCommit::from(QJsonObject { { "hash", "abc" }, { "subject", "s" }, { "date", date } });
        QVERIFY(commit);
        QVERIFY(!commit->date);
        QCOMPARE(commit->hash, QStringLiteral("abc"));
        QCOMPARE(commit->subject, QStringLiteral("s"));
    }

    // Dates have no fixed keys and encode to an empty object, while an outcome writes commits and
    // review even when they are empty or zero. An empty object reads back as the default of each
    // part.
    void emptyPartsEncodeTheirAlwaysFields()
    {
        QCOMPARE(VLSpecDates().encode(), QJsonObject());
        const QJsonObject outcome = VLSpecOutcome().encode();
        QCOMPARE(outcome.value(QStringLiteral("commits")), QJsonValue(QJsonArray()));
        QCOMPARE(outcome.value(QStringLiteral("review")), QJsonValue(0));
        QCOMPARE(VLSpecNote::from(QJsonObject()), std::optional<VLSpecNote>(VLSpecNote()));
        QCOMPARE(VLSpecStage::from(QJsonObject()), std::optional<VLSpecStage>(VLSpecStage()));
        QCOMPARE(VLSpecCommit::from(QJsonObject()), std::optional<VLSpecCommit>(VLSpecCommit()));
        QCOMPARE(VLSpecOutcome::from(QJsonObject()), std::optional<VLSpecOutcome>(VLSpecOutcome()));
        QCOMPARE(VLSpecDates::from(QJsonObject()), std::optional<VLSpecDates>(VLSpecDates()));
    }

    void notesHashByAllFields()
    {
        const QDateTime t = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        const VLSpecNote dated(t, QStringLiteral("x"), QStringLiteral("owner"));
        const VLSpecNote undated(std::nullopt, QStringLiteral("x"), QStringLiteral("owner"));
        QVERIFY(!(dated == undated));
        // The same instant in local time must hash alike, because the hash has to agree with
        // equality, and QDateTime compares instants and not zones.
        QCOMPARE(qHash(dated), qHash(VLSpecNote(t.toLocalTime(), QStringLiteral("x"), QStringLiteral("owner"))));
        // Three insertions leave two notes: the repeated dated one merges, and the undated one
        // stays apart though its text and kind are equal.
        const QSet<VLSpecNote> set { dated, undated, dated };
        QCOMPARE(set.size(), 2);
    }
};

// Runs without a GUI application, so no display is needed. The class is declared in a .cpp file,
// so its moc file has to be included after it.
QTEST_GUILESS_MAIN(TestSpec)
#include "tst_spec.moc"
