/*
 * Drives the progress figures through Qt Test tables: a _data slot fills rows, and the slot of the
 * same name runs once per row and compares the answer of VLProgress. The values form two chains:
 * stage statuses give an exact percent, which is cut to text, while stage minutes and start times
 * give the minutes left, which become a sentence with a clock time. The last two slots work on
 * stored settings and share UserDefaults, so both set the keys themselves before reading them.
 * Rows that depend on time use a fixed moment, since age is measured from the time passed in.
 */
#include "Velmora/specs/Progress.h"

#include "platform/UserDefaults.h"
#include "support/FakeNotifications.h"

#include <QTest>
#include <QTimeZone>

#include <cmath>
#include <limits>

// The percent texts, the exact percent of a card, the time-left estimate and its texts, and the
// shared whole-or-hundredths setting with its notice.
class TestProgress : public QObject
{
    Q_OBJECT

private slots:
    void percentText_data()
    {
        // QFETCH finds a column by this name and needs the same type, so a change here has to be
        // made in percentText() too.
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("hundredths");
        QTest::addColumn<QString>("text");
        QTest::newRow("cut, not rounded") << 42.999 << true << QStringLiteral("42.99%");
        QTest::newRow("cut to hundredths") << 42.379 << true << QStringLiteral("42.37%");
        // Cutting keeps an unfinished card from reading as complete: rounding would turn 99.9 into
        // 100%.
        QTest::newRow("whole cut") << 99.9 << false << QStringLiteral("99%");
        // Values outside 0 to 100 are brought to the nearer end and still follow the chosen
        // format, so -5 gives two decimals here and none in the next row.
        QTest::newRow("below 0, hundredths") << -5.0 << true << QStringLiteral("0.00%");
        QTest::newRow("below 0, whole") << -5.0 << false << QStringLiteral("0%");
        QTest::newRow("above 100") << 150.0 << false << QStringLiteral("100%");
        QTest::newRow("100 in hundredths") << 100.0 << true << QStringLiteral("100.00%");
        // NaN compares false with both limits, so an ordinary clamp would let it through; it has
        // to come out as zero.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << true << QStringLiteral("0.00%");
        // 29 × 100 ÷ 50 is a hair under 58 in binary: the tolerance keeps it at 58.
        QTest::newRow("29 of 50, hundredths") << 29.0 * 100.0 / 50.0 << true << QStringLiteral("58.00%");
        QTest::newRow("29 of 50, whole") << 29.0 * 100.0 / 50.0 << false << QStringLiteral("58%");
        // 66.666… is cut to 66.66 where rounding would give 66.67, so the tolerance must stay far
        // below the 0.0033 missing to the next hundredth.
        QTest::newRow("2 of 3") << 2.0 * 100.0 / 3.0 << true << QStringLiteral("66.66%");
        QTest::newRow("2 of 3, whole") << 2.0 * 100.0 / 3.0 << false << QStringLiteral("66%");
    }
    void percentText()
    {
        QFETCH(double, value);
        QFETCH(bool, hundredths);
        QFETCH(QString, text);
        QCOMPARE(VLProgress::percent(value, hundredths), text);
    }

    void exactOfStages_data()
    {
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<qint64>("fallback");
        QTest::addColumn<double>("exact");
        // Done and review count as finished, working does not, and postponed leaves the total: 2
        // of 3 is 66.67, where counting all four would give 50.
        const QStringList mixed { "done", "review", "working", "postponed" };
        // The fraction is used only when it rounds to the whole figure given: 66.67 rounds to 67,
        // so it may refine it.
        QTest::newRow("2 of 3 rounds to the fallback") << mixed << qint64(67) << 200.0 / 3.0;
        // The stages still round to 67, which is not 60, so the given figure stands.
        QTest::newRow("2 of 3 against another figure") << mixed << qint64(60) << 60.0;
        // With every stage postponed the total is 0, and the fallback takes the place of a
        // division by zero.
        QTest::newRow("only postponed") << QStringList { "postponed", "postponed" } << qint64(40) << 40.0;
        QTest::newRow("no stages") << QStringList() << qint64(12) << 12.0;
        QTest::newRow("29 of 50") << (QStringList(29, "done") + QStringList(21, "queued")) << qint64(58) << 58.0;
        QTest::newRow("half rounds up") << QStringList { "done", "queued" } << qint64(50) << 50.0;
        // Halves must round up here: rounding to even would make 12, miss the fallback and return
        // 13 in place of 12.5.
        QTest::newRow("1 of 8 is 12.5, rounds to 13")
            << (QStringList { "done" } + QStringList(7, "queued")) << qint64(13) << 12.5;
    }
    void exactOfStages()
    {
        QFETCH(QStringList, statuses);
        QFETCH(qint64, fallback);
        QFETCH(double, exact);
        QList<VLSpecStage> stages;
        for (const QString &status : statuses) {
            VLSpecStage stage;
            stage.status = status;
            stages.append(stage);
        }
        // Exactly, not within a tolerance: the value must not be snapped to hundredths.
        QCOMPARE(VLProgress::exact(stages, fallback), exact);
    }

    void exactOfCard()
    {
        VLSpec card;
        // The card's own percent is the fallback, so it has to agree with the stages below for
        // 66.67 to come through.
        card.percent = 67;
        for (const char *status : { "done", "review", "working", "postponed" }) {
            VLSpecStage stage;
            stage.status = QString::fromLatin1(status);
            card.stages.append(stage);
        }
        QCOMPARE(VLProgress::exact(card), 200.0 / 3.0);
        QCOMPARE(VLProgress::percent(VLProgress::exact(card), true), QStringLiteral("66.66%"));
        // A green light outranks the stages and the stored percent: the same card, still at 2 of
        // 3, becomes 100.
        card.light = QStringLiteral("green");
        QCOMPARE(VLProgress::exact(card), 100.0);
    }

    void estimate_data()
    {
        QTest::addColumn<QList<VLSpecStage>>("stages");
        QTest::addColumn<std::optional<qint64>>("minutes");
        // Keep this equal to the moment in estimate(): the rows place their starts relative to it,
        // and the call measures age from it.
        const QDateTime now(QDate(2026, 3, 1), QTime(14, 0), Qt::UTC);
        // minutes is how long a finished stage took and created is when a running one began;
        // leaving one out makes a stage without that fact.
        const auto stage = [](const char *status, std::optional<qint64> minutes = std::nullopt,
                               std::optional<QDateTime> created = std::nullopt) {
            VLSpecStage s;
            s.status = QString::fromLatin1(status);
            s.minutes = minutes;
            s.created = created;
            return s;
        };
        const QList<VLSpecStage> done { stage("done", 10), stage("done", 20), stage("done", 30), stage("done", 40) };
        // m = 30 (the upper middle of four): 30 queued + 5 left of a working one 25 min old + at
        // least 1 for one 45 min old.
        QTest::newRow("estimate 36") << (done
            + QList<VLSpecStage> { stage("queued"), stage("working", std::nullopt, now.addSecs(-25 * 60)),
                stage("working", std::nullopt, now.addSecs(-45 * 60)) })
                                     << std::optional<qint64>(36);
        // The median of 30 less the 10 minutes already run leaves 20.
        QTest::newRow("verify counts as running")
            << (done + QList<VLSpecStage> { stage("verify", std::nullopt, now.addSecs(-10 * 60)) })
            << std::optional<qint64>(20);
        // Without a start no elapsed time can be taken off, so the full median of 30 counts.
        QTest::newRow("working without a start counts whole")
            << (done + QList<VLSpecStage> { stage("working") }) << std::optional<qint64>(30);
        // Sorted, the durations are 5, 9 and 50, so the queued stage costs 9; a mean would let the
        // 50 pull it above 21.
        QTest::newRow("odd count takes the middle") << QList<VLSpecStage> { stage("done", 5), stage("done", 50),
            stage("done", 9), stage("queued") } << std::optional<qint64>(9);
        // Dropping 0 and -4 leaves no duration to take a median of, so the queued stage cannot be
        // estimated.
        QTest::newRow("durations under 1 do not count")
            << QList<VLSpecStage> { stage("done", 0), stage("done", -4), stage("queued") } << std::optional<qint64>();
        // Durations are known but no stage remains, and the answer is no estimate rather than 0
        // minutes.
        QTest::newRow("nothing left") << done << std::optional<qint64>();
        QTest::newRow("a fraction rounds half away")
            << QList<VLSpecStage> { stage("done", 3), stage("working", std::nullopt, now.addSecs(-90)) }
            << std::optional<qint64>(2); // 3 − 1.5 = 1.5 → 2
        // Figures past any real plan: a sum beyond 64 bits, or one past a year, is no estimate.
        QTest::newRow("durations past 64 bits") << QList<VLSpecStage> { stage("done", qint64(4e18)), stage("queued"),
            stage("queued"), stage("queued") } << std::optional<qint64>();
        // The largest value less one minute still fits in 64 bits, so it is the limit of a year
        // that has to reject this one.
        QTest::newRow("the largest duration") << QList<VLSpecStage> { stage("done", std::numeric_limits<qint64>::max()),
            stage("working", std::nullopt, now.addSecs(-60)) }
                                              << std::optional<qint64>();
        // 365 × 24 × 60 = 525600, and the limit itself is still allowed.
        QTest::newRow("a year of work") << QList<VLSpecStage> { stage("done", 525600), stage("queued") }
                                        << std::optional<qint64>(525600);
        // The limit applies to the sum: one stage of 262801 would pass, but two make 525602.
        QTest::newRow("just past a year") << QList<VLSpecStage> { stage("done", 262801), stage("queued"),
            stage("queued") } << std::optional<qint64>();
        // A start after now gives a negative age, which lengthens the remaining time, here by
        // 200,000 years and so far past the limit.
        QTest::newRow("a start far ahead of now")
            << (done + QList<VLSpecStage> { stage("working", std::nullopt, now.addYears(200000)) })
            << std::optional<qint64>();
    }
    void estimate()
    {
        QFETCH(QList<VLSpecStage>, stages);
        QFETCH(std::optional<qint64>, minutes);
        const QDateTime now(QDate(2026, 3, 1), QTime(14, 0), Qt::UTC);
        QCOMPARE(VLProgress::etaMinutes(stages, now), minutes);
    }

    void etaText_data()
    {
        QTest::addColumn<std::optional<qint64>>("minutes");
        QTest::addColumn<bool>("russian");
        QTest::addColumn<QString>("text");
        QTest::newRow("en") << std::optional<qint64>(45) << false << QStringLiteral("≈ 45 min left · by 14:45");
        QTest::newRow("ru") << std::optional<qint64>(45) << true << QStringLiteral("≈ осталось 45 мин · к 14:45");
        // From 60 minutes on, hours are split off, and the minutes stay in the text even when they
        // are 0.
        QTest::newRow("an hour, en") << std::optional<qint64>(60) << false
                                     << QStringLiteral("≈ 1 h 0 min left · by 15:00");
        QTest::newRow("an hour, ru") << std::optional<qint64>(60) << true
                                     << QStringLiteral("≈ осталось 1 ч 0 мин · к 15:00");
        QTest::newRow("59") << std::optional<qint64>(59) << false << QStringLiteral("≈ 59 min left · by 14:59");
        // 605 minutes after 14:00 is 00:05 on the next day; the text gives the clock time without
        // a date.
        QTest::newRow("past midnight") << std::optional<qint64>(10 * 60 + 5) << false
                                       << QStringLiteral("≈ 10 h 5 min left · by 00:05");
        QTest::newRow("none") << std::optional<qint64>() << true << QStringLiteral("—");
        // Beyond a year the clock time says nothing, and past it the arithmetic would overflow.
        QTest::newRow("a year") << std::optional<qint64>(525600) << false
                                << QStringLiteral("≈ 8760 h 0 min left · by 14:00");
        QTest::newRow("past a year") << std::optional<qint64>(525601) << false << QStringLiteral("—");
        QTest::newRow("the largest count")
            << std::optional<qint64>(std::numeric_limits<qint64>::max()) << true << QStringLiteral("—");
        // This count fits in 64 bits, but times 60 for seconds it is about twice what fits, so the
        // range has to be checked before the conversion.
        QTest::newRow("past the clock's minutes")
            << std::optional<qint64>(std::numeric_limits<qint64>::max() / 30) << false << QStringLiteral("—");
        // A negative count gets the dash too. This one has no positive counterpart in 64 bits, so
        // a check through its absolute value would overflow.
        QTest::newRow("the smallest count")
            << std::optional<qint64>(std::numeric_limits<qint64>::min()) << false << QStringLiteral("—");
    }
    void etaText()
    {
        QFETCH(std::optional<qint64>, minutes);
        QFETCH(bool, russian);
        QFETCH(QString, text);
        // 14:00 on the local clock, whatever the zone the test runs in.
        const QDateTime now(QDate(2026, 3, 1), QTime(14, 0), Qt::LocalTime);
        QCOMPARE(VLProgress::eta(minutes, now, russian), text);
    }

    // Uses the overload that goes from stages straight to text. A lone queued stage offers no
    // finished duration, so the result is the dash whatever the current time is.
    void etaOfStagesWithoutEstimate()
    {
        VLSpecStage queued;
        queued.status = QStringLiteral("queued");
        QCOMPARE(
            VLProgress::eta(QList<VLSpecStage> { queued }, QDateTime::currentDateTime(), false), QStringLiteral("—"));
    }

    // The setting (one home for the whole program: the shared suite is opened once).
    void settingReadsTheSuiteFirst()
    {
        UserDefaults &shared = UserDefaults::suite(QStringLiteral("app.orlin.velmora.shared"));
        UserDefaults &own = UserDefaults::standard();
        // Stored values can outlast a run, so both keys are cleared before the default of true is
        // checked.
        shared.remove(QStringLiteral("vl.hundredths"));
        own.remove(QStringLiteral("vl.hundredths"));
        QCOMPARE(VLProgress::hundredths(), true);

        // With nothing in the shared suite, the program's own store decides.
        own.set(QStringLiteral("vl.hundredths"), false);
        QCOMPARE(VLProgress::hundredths(), false);
        shared.set(QStringLiteral("vl.hundredths"), true);
        QCOMPARE(VLProgress::hundredths(), true);
        // The stores now disagree the other way round, which shows that the shared one wins by its
        // place and not because it holds true.
        shared.set(QStringLiteral("vl.hundredths"), false);
        own.set(QStringLiteral("vl.hundredths"), true);
        QCOMPARE(VLProgress::hundredths(), false);

        // A value that is no Boolean counts as absent.
        shared.set(QStringLiteral("vl.hundredths"), qint64(0));
        // The own store still holds true, so this answer comes from passing over the 0; reading it
        // as false would fail here.
        QCOMPARE(VLProgress::hundredths(), true);
        // Now neither store holds a Boolean, and the default of true applies again.
        own.set(QStringLiteral("vl.hundredths"), QStringLiteral("NO"));
        QCOMPARE(VLProgress::hundredths(), true);
    }

    void everyWriteStoresBothAndPosts()
    {
        // Created ahead of the first write so that its notice is recorded too.
        FakeNotifications notices;
        VLProgress::setHundredths(false);
        // The repeated value is deliberate: a write posts even when nothing changes, hence two
        // names below.
        VLProgress::setHundredths(false);
        // A write may still be under way when the setter returns, so notices and files are looked
        // at only after this wait.
        VLProgress::waitForWrites();
        QCOMPARE(notices.postedNames(), QStringList(2, QStringLiteral("app.orlin.velmora.hundredths.changed")));
        QVERIFY(!notices.posted.first().object);
        QVERIFY(notices.posted.first().userInfo.isEmpty());
        QCOMPARE(VLProgress::hundredths(), false);
        // On disk by the time the notice went out, in both stores.
        for (const QString &domain : { QStringLiteral("app.orlin.velmora.shared"), UserDefaults::standardDomain() }) {
            // Reads the file itself, so a value that is held only in memory would not pass.
            const std::optional<QVariantMap> file = UserDefaults::readFile(UserDefaults::fileFor(domain));
            // A failed check returns from the test, so the empty optional is not dereferenced on
            // the next line.
            QVERIFY2(file, qPrintable(domain));
            QCOMPARE(file->value(QStringLiteral("vl.hundredths")), QVariant(false));
        }
        VLProgress::setHundredths(true);
        VLProgress::waitForWrites();
        // The recorder was not emptied, so the two earlier notices are part of the three.
        QCOMPARE(notices.posted.size(), 3);
        QCOMPARE(VLProgress::hundredths(), true);
    }
};

QTEST_GUILESS_MAIN(TestProgress)
#include "tst_progress.moc"
