/*
 * Runs the local network probe against a scripted browser and checks how each run ends. A test
 * starts run(), waits until the double has a script for that run and its browser has started, then
 * feeds it results or states. Results mean granted, a policy refusal means denied, and anything
 * else leaves the run to its time-out and unknown. Endings arrive on other threads, so they are
 * collected in an Outcome under a lock, and it has to outlive its run. The last test checks which
 * service type is read from the main bundle.
 */
#include "Velmora/access/LocalNetworkProbe.h"
#include "platform/Bundle.h"
#include "support/FakePermissionBackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QTest>
#include <QThread>

#include <atomic>

namespace {

// The one code these tests expect to be taken as a refusal, and only with the failed or waiting
// state; another code, or this one with cancelled, does not end a run.
constexpr int policyDenied = -65570;

// What one probe run reported, from whichever thread.
struct Outcome {
    QMutex lock;
    QList<VLAccessState> states;
    std::atomic<bool> onMain = false;

    std::function<void(VLAccessState)> completion()
    {
        return [this](VLAccessState state) {
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                onMain = true;
            QMutexLocker locker(&lock);
            states << state;
        };
    }
    // Returns a copy made under the lock, so a test can compare it while another thread may still
    // add to the list.
    QList<VLAccessState> seen()
    {
        QMutexLocker locker(&lock);
        return states;
    }
};

} // namespace

class TestLocalNetworkProbe : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void resultsThenRefusalGiveOneGrant();
    void refusal_data();
    void refusal();
    void emptyResultsAndOtherErrorsAreIgnored();
    void silenceEndsWithUnknownAfterTheTimeOut();
    void noBrowserEndsByTheTimeOut();
    void racingEndingsCompleteOnce();
    void serviceType_data();
    void serviceType();

private:
    std::unique_ptr<PermissionBackendDouble> m_double;
};

// A new double for each test makes script numbers start at 0 again.
void TestLocalNetworkProbe::init()
{
    m_double = std::make_unique<PermissionBackendDouble>();
}

void TestLocalNetworkProbe::cleanup()
{
    // Let the runs of this test end before their backend goes away.
    QTest::qWait(20);
    m_double.reset();
    // Clears the bundle that serviceType() sets, which would otherwise change the type browsed for
    // in later tests.
    Bundle::setMain({});
}

void TestLocalNetworkProbe::resultsThenRefusalGiveOneGrant()
{
    Outcome outcome;
    VLLocalNetworkProbe::run(0.5, outcome.completion());
    auto script = [this] { return m_double->backend.script(0); };
    // The browser is made some time after run() returns; until then script(0) is null.
    QTRY_VERIFY(script());
    QVERIFY(script()->waitStarted());
    script()->results(2);
    script()->state(ServiceBrowser::State::failed, policyDenied);
    QTRY_COMPARE(outcome.seen(), QList<VLAccessState> { VLAccessState::granted });
    // The first ending also stops the browser, and the refusal that follows must not stop it
    // again.
    QCOMPARE(script()->cancelled(), 1);
    // The time-out comes and goes without a second call.
    QTest::qWait(700);
    QCOMPARE(outcome.seen(), QList<VLAccessState> { VLAccessState::granted });
    QCOMPARE(m_double->backend.browsedTypes, QStringList { "_vl-velmora._tcp" });
}

void TestLocalNetworkProbe::refusal_data()
{
    QTest::addColumn<ServiceBrowser::State>("state");
    QTest::newRow("failed") << ServiceBrowser::State::failed;
    QTest::newRow("waiting") << ServiceBrowser::State::waiting;
}

// A time-out would give unknown, so denied can come only from the state sent here.
void TestLocalNetworkProbe::refusal()
{
    QFETCH(ServiceBrowser::State, state);
    Outcome outcome;
    VLLocalNetworkProbe::run(5, outcome.completion());
    QTRY_VERIFY(m_double->backend.script(0));
    QVERIFY(m_double->backend.script(0)->waitStarted());
    m_double->backend.script(0)->state(state, policyDenied);
    QTRY_COMPARE(outcome.seen(), QList<VLAccessState> { VLAccessState::denied });
}

void TestLocalNetworkProbe::emptyResultsAndOtherErrorsAreIgnored()
{
    Outcome outcome;
    QElapsedTimer clock;
    clock.start();
    VLLocalNetworkProbe::run(0.6, outcome.completion());
    QTRY_VERIFY(m_double->backend.script(0));
    auto script = m_double->backend.script(0);
    QVERIFY(script->waitStarted());
    // Four events that must not end the run: no services found, another error code, a ready
    // browser, and a cancelled one even with the refusal code.
    script->results(0);
    script->state(ServiceBrowser::State::failed, -65563);
    script->state(ServiceBrowser::State::ready, 0);
    script->state(ServiceBrowser::State::cancelled, policyDenied);
    QTRY_COMPARE_WITH_TIMEOUT(outcome.seen(), QList<VLAccessState> { VLAccessState::unknown }, 5000);
    // The limit is 600 ms. The 50 ms less allows for an early timer, while an ending caused by one
    // of the events would come far sooner.
    QVERIFY(clock.elapsed() >= 550);
}

void TestLocalNetworkProbe::silenceEndsWithUnknownAfterTheTimeOut()
{
    Outcome outcome;
    QElapsedTimer clock;
    clock.start();
    VLLocalNetworkProbe::run(0.8, outcome.completion());
    QTest::qWait(600);
    // 600 ms is still inside the 0.8 s limit, so nothing may have been reported yet.
    QVERIFY(outcome.seen().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(outcome.seen(), QList<VLAccessState> { VLAccessState::unknown }, 5000);
    QVERIFY2(clock.elapsed() >= 750, qPrintable(QString::number(clock.elapsed())));
    // The completion comes on a thread other than the main one, so a caller that touches widgets
    // has to switch threads itself.
    QVERIFY(!outcome.onMain);
}

void TestLocalNetworkProbe::noBrowserEndsByTheTimeOut()
{
    // With browsing off in the double the run gets no events, and the time-out still has to
    // complete it.
    m_double->backend.browsing = false;
    Outcome outcome;
    VLLocalNetworkProbe::run(0.3, outcome.completion());
    QTRY_COMPARE_WITH_TIMEOUT(outcome.seen(), QList<VLAccessState> { VLAccessState::unknown }, 5000);
}

void TestLocalNetworkProbe::racingEndingsCompleteOnce()
{
    // A grant and a refusal fired at the same moment from two threads, against a time-out that
    // is about to fire: whichever wins, there is exactly one completion.
    constexpr int runs = 40;
    // An Outcome holds a mutex and can't be moved, so the vector keeps pointers; its address also
    // stays the same while the vector grows.
    std::vector<std::unique_ptr<Outcome>> outcomes;
    for (int i = 0; i < runs; ++i) {
        outcomes.push_back(std::make_unique<Outcome>());
        // The limits go from 50 to 90 ms in steps of 10, so that time-outs fall at different
        // moments of the race.
        VLLocalNetworkProbe::run(0.05 + 0.01 * (i % 5), outcomes.back()->completion());
    }
    QTRY_VERIFY(m_double->backend.script(runs - 1));
    for (int i = 0; i < runs; ++i) {
        auto script = m_double->backend.script(i);
        QVERIFY(script->waitStarted());
        std::unique_ptr<QThread> granting(QThread::create([script] { script->results(1); }));
        std::unique_ptr<QThread> refusing(
            QThread::create([script] { script->state(ServiceBrowser::State::failed, policyDenied); }));
        granting->start();
        refusing->start();
        // Both threads must have finished before their owners go out of scope, as destroying a
        // running QThread aborts the program.
        granting->wait();
        refusing->wait();
    }
    // Well past the longest limit of 90 ms, so a second completion would have arrived. The count
    // is checked and not the state, since any of the endings may win.
    QTest::qWait(300);
    for (const auto &outcome : outcomes)
        QCOMPARE(outcome->seen().size(), 1);
}

// The first entry of a list of texts is used. A missing key, an empty list, a plain text or a list
// of numbers falls back to the default type; numbers are not turned into text.
void TestLocalNetworkProbe::serviceType_data()
{
    QTest::addColumn<QVariant>("services");
    QTest::addColumn<QString>("type");
    QTest::newRow("absent") << QVariant() << "_vl-velmora._tcp";
    QTest::newRow("text list") << QVariant(QStringList { "_orlin-node._tcp", "_other._tcp" }) << "_orlin-node._tcp";
    QTest::newRow("variant list") << QVariant(QVariantList { QStringLiteral("_a._tcp") }) << "_a._tcp";
    QTest::newRow("empty list") << QVariant(QStringList {}) << "_vl-velmora._tcp";
    QTest::newRow("not a list") << QVariant(QStringLiteral("_a._tcp")) << "_vl-velmora._tcp";
    QTest::newRow("list of numbers") << QVariant(QVariantList { 1, 2 }) << "_vl-velmora._tcp";
}

void TestLocalNetworkProbe::serviceType()
{
    QFETCH(QVariant, services);
    Bundle bundle;
    bundle.identifier = QStringLiteral("app.orlin.parcelo");
    // An invalid variant stands for a missing key, so nothing is inserted then.
    if (services.isValid())
        bundle.info.insert(QStringLiteral("NSBonjourServices"), services);
    Bundle::setMain(bundle);
    QTEST(VLLocalNetworkProbe::serviceType(), "type");
}

// No widgets are used, so a core application is enough; it also supplies the main thread that
// Outcome compares with.
QTEST_GUILESS_MAIN(TestLocalNetworkProbe)
#include "tst_localnetworkprobe.moc"
