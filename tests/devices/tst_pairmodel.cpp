/*
 * Drives the pairing model through its life: polling, spotting a new phone, the slow flag, the
 * allow and new-code taps, and loads that end late, throw or outlive the model. Most tests use a
 * scripted host whose answers, clock and counters they control, and some also feed states straight
 * in through apply. The last three pass their own callables to the model to control each load.
 * Loads run on the global thread pool and their results arrive through the event loop, so the
 * tests wait with macros that keep events running.
 */
#include "Velmora/devices/PairModel.h"
#include "support/PairHost.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Shares the host's start time, so an offset from it is also the time that has passed for the
// model.
const QDateTime start = PairHost::start;

VLPairPhone phone(const QString &id)
{
    return { id, u"Phone "_s + id, QString() };
}

VLPairData state(const QList<VLPairPhone> &phones, const QString &code = u"111111"_s)
{
    VLPairData d;
    d.on = true;
    d.addr = u"10.0.0.2"_s;
    // The code is also part of the link, so two states with different codes differ in both fields.
    d.link = u"https://pair.local/"_s + code;
    d.code = code;
    d.expires = start.addSecs(300);
    d.phones = phones;
    return d;
}

} // namespace

class TestPairModel : public QObject
{
    Q_OBJECT

private slots:
    void firstUsableStateFillsKnownThenANewPhoneConnects()
    {
        PairHost host;
        host.answer(state({ phone(u"a"_s), phone(u"b"_s) }));
        auto model = host.model();
        int called = 0;
        model->onConnected = [&] { ++called; };
        model->start();
        QTRY_VERIFY(model->data().has_value());
        // The first usable state only sets the baseline: a and b were there already, so neither
        // counts as connected.
        QCOMPARE(model->known(), std::optional(QSet<QString> { u"a"_s, u"b"_s }));
        QVERIFY(!model->connected());
        QVERIFY(model->polling());

        // The new phone sits in the middle of the list, so it must be found by its id, not by its
        // position. The running timer picks this answer up, and finding the phone ends the
        // polling.
        host.answer(state({ phone(u"a"_s), phone(u"c"_s), phone(u"b"_s) }));
        QTRY_VERIFY(model->connected().has_value());
        QCOMPARE(*model->connected(), u"Phone c"_s);
        QCOMPARE(model->data()->phones.size(), 3);
        QVERIFY(!model->polling());
        QCOMPARE(called, 1);

        // Later states change nothing shown, and the callback does not run again.
        const VLPairData shown = *model->data();
        // Phone d is not in the known set either, so only the finished state of the model keeps it
        // from being reported.
        model->apply(state({ phone(u"d"_s) }, u"999999"_s));
        model->apply(std::nullopt);
        QCOMPARE(*model->data(), shown);
        QCOMPARE(called, 1);
    }

    void absentLoadsBeforeTheFirstStateReportNoPhone()
    {
        PairHost host;
        host.answer(std::nullopt);
        auto model = host.model();
        model->start();
        model->apply(std::nullopt);
        QVERIFY(!model->data());
        // Known must stay absent, not become an empty set. With an empty set, phone a in the next
        // state would count as new instead of joining the baseline.
        QVERIFY(!model->known());
        model->apply(state({ phone(u"a"_s) }));
        QVERIFY(!model->connected());
        QCOMPARE(model->known(), std::optional(QSet<QString> { u"a"_s }));
        model->stop();
    }

    void slowAfterMoreThanAMinute_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<bool>("slow");
        QTest::newRow("59 s") << qint64(59'000) << true << false;
        // The limit itself is not slow yet: 60,000 ms passes and 60,001 ms is over.
        QTest::newRow("60.0 s") << qint64(60'000) << true << false;
        QTest::newRow("60.001 s") << qint64(60'001) << true << true;
        // Time alone is not enough: without a usable state the flag stays off even at 90 s.
        QTest::newRow("no state at 90 s") << qint64(90'000) << false << false;
    }
    void slowAfterMoreThanAMinute()
    {
        QFETCH(qint64, ms);
        QFETCH(bool, usable);
        QFETCH(bool, slow);
        PairHost host;
        auto model = host.model();
        model->start();
        // Stopping ends the polling but not the measured wait, which still counts from start when
        // the state below is applied.
        model->stop();
        host.time = start.addMSecs(ms);
        model->apply(usable ? std::optional(state({})) : std::nullopt);
        QCOMPARE(model->slow(), slow);
    }

    void startClearsTheWaitButKeepsData()
    {
        PairHost host;
        host.answer(state({}));
        auto model = host.model();
        model->start();
        QTRY_VERIFY(model->data().has_value());
        model->stop();
        host.time = start.addSecs(61);
        // The first state had no phones, so the known set is empty and x counts as new. This works
        // after stop as well, because apply doesn't need the timer.
        model->apply(state({ phone(u"x"_s) }));
        QVERIFY(model->connected());
        host.time = start.addSecs(120);
        model->apply(state({}, u"222222"_s)); // not a new phone: data stays
        // 120 s is past the limit, but a connected phone has ended the wait.
        QVERIFY(!model->slow());

        // The restart's own load answers "nothing" so that what start leaves can be seen.
        host.answer(std::nullopt);
        const VLPairData kept = *model->data();
        model->start();
        QVERIFY(!model->connected());
        QVERIFY(!model->known());
        QVERIFY(!model->slow());
        QCOMPARE(*model->data(), kept);
        // A second start while already polling must reuse the timer; a second one would double the
        // loads.
        model->start();
        QCOMPARE(model->findChildren<QTimer *>().size(), 1);
        QVERIFY(model->polling());
        model->stop();
        QVERIFY(!model->polling());
    }

    void allowRunsOnceWhileItRuns()
    {
        PairHost host;
        host.answer(state({}));
        auto model = host.model();
        model->tapAllow();
        // The first tap marks the model as allowing at once, before the host's work has run, so
        // this second tap is already ignored.
        model->tapAllow();
        QVERIFY(model->allowing());
        QTRY_COMPARE(host.allows.load(), 1);
        // The host's work is held at the gate here, so this tap arrives in the middle of the run.
        model->tapAllow();
        QCOMPARE(host.allows.load(), 1);
        // Taken before the gate opens, so that a higher count later can only come from loads after
        // this point.
        const int loadsBefore = host.loads;
        host.allowGate.release();
        QTRY_VERIFY(!model->allowing());
        QTRY_VERIFY(host.loads > loadsBefore); // the model reloads after the host's answer
        QTRY_VERIFY(model->data().has_value());
        QCOMPARE(host.allows.load(), 1);
    }

    void newCodeReloads()
    {
        PairHost host;
        host.answer(state({}, u"333333"_s));
        auto model = host.model();
        // The model was never started, so no timer is polling and the state can only come from the
        // reload after the tap.
        model->tapNew();
        // Codes stay out of the test's output, even made-up ones.
        QTRY_VERIFY(model->data() && model->data()->code == u"333333"_s);
    }

    void theTimerTicksEvery1500Ms()
    {
        PairHost host;
        auto model = host.model();
        model->start();
        const QList<QTimer *> timers = model->findChildren<QTimer *>();
        QCOMPARE(timers.size(), 1);
        QCOMPARE(timers[0]->interval(), 1500);
        QVERIFY(!timers[0]->isSingleShot());
        model->stop();
    }

    // A slow first load finishing after a quick second one wins until the next load.
    void resultsApplyInTheOrderLoadsFinish()
    {
        // The first load blocks its thread until the gate opens. In a pool of one thread the
        // second load would never run, so the limit is raised to at least 4 and never lowered.
        QThreadPool::globalInstance()->setMaxThreadCount(std::max(4, QThreadPool::globalInstance()->maxThreadCount()));
        QSemaphore firstGate;
        std::atomic<int> calls { 0 };
        VLPairModel model(
            u"en"_s, QColor(Qt::blue),
            [&]() -> std::optional<VLPairData> {
                // The counter is atomic because the two loads run on different threads.
                if (++calls == 1) {
                    firstGate.acquire();
                    return state({}, u"111111"_s);
                }
                return state({}, u"222222"_s);
            },
            [] {}, [] {}, [] { return start; });
        model.refresh();
        // Waits until the first load has taken number 1; otherwise the second refresh could be the
        // one that blocks.
        QTRY_COMPARE(calls.load(), 1);
        model.refresh();
        QTRY_VERIFY(model.data().has_value());
        QVERIFY(model.data()->code == u"222222"_s);
        firstGate.release();
        QTRY_VERIFY(model.data()->code == u"111111"_s);
        // The loads use the local gate and counter by reference, so they must be over before this
        // function returns.
        QThreadPool::globalInstance()->waitForDone();
    }

    void aLoadThatThrowsCountsAsNothing()
    {
        std::atomic<int> calls { 0 };
        VLPairModel model(
            u"en"_s, QColor(Qt::blue),
            [&]() -> std::optional<VLPairData> {
                if (++calls == 1)
                    throw std::runtime_error("the host's service is gone");
                return state({ phone(u"a"_s) });
            },
            [] {}, [] {}, [] { return start; });
        QSignalSpy changed(&model, &VLPairModel::dataChanged);
        model.refresh();
        QTRY_COMPARE(calls.load(), 1);
        // First the worker ends, then the events it may have queued are delivered. Only after both
        // does an unchanged model prove that the failed load left nothing behind.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(!model.data());
        QCOMPARE(changed.size(), 0);
        model.refresh();
        QTRY_VERIFY(model.data().has_value());
        // Phone a becomes the baseline here, so the failed load did not count as a first state.
        QCOMPARE(model.known(), std::optional(QSet<QString> { u"a"_s }));
    }

    void aModelGoneBeforeItsLoadEndsIsLeftAlone()
    {
        QSemaphore gate;
        std::atomic<bool> returned { false };
        auto model = std::make_unique<VLPairModel>(
            u"en"_s, QColor(Qt::blue),
            [&] {
                gate.acquire();
                returned = true;
                return std::optional(state({}));
            },
            [] {}, [] {}, [] { return start; });
        model->refresh();
        // The load can't finish before the gate opens, so the model's destructor must not wait for
        // it, or this line would hang.
        model.reset();
        gate.release();
        QThreadPool::globalInstance()->waitForDone();
        // Proves that the load did run to its end after the model was gone.
        QVERIFY(returned);
        // What the finished load queued for the model reaches nothing.
        QCoreApplication::processEvents();
    }
};

QTEST_GUILESS_MAIN(TestPairModel)
#include "tst_pairmodel.moc"
