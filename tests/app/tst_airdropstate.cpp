#include "AirDropWorld.h"
#include "Parcelo/main/engine/AirDropState.h"
#include "Parcelo/main/engine/Lang.h"
#include "support/ServiceDoubles.h"
#include "support/TestHome.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>

// Needed for the "dot" column of dotAndSummary, which passes the value through QTest's data table.
Q_DECLARE_METATYPE(AirDropState::Dot)

namespace {

// A controller whose system answers only when the test lets it (or after 5 s), and which notes
// the thread that asked: off, once it answers.
class HeldBluetooth final : public Bluetooth
{
public:
    // The thread is stored before the semaphore is released, so whoever acquires asked can read a
    // valid asker. The five-second limit lets the worker finish even if the test fails before it
    // releases the answer.
    std::optional<bool> powered() override
    {
        asker = QThread::currentThread();
        asked.release();
        answer.tryAcquire(1, 5000);
        return false;
    }
    QSemaphore asked;
    QSemaphore answer;
    // Atomic because the worker writes it while the test's thread reads it.
    std::atomic<QThread *> asker = nullptr;
};

} // namespace

// The state object: refresh and publishing, the change announcements, the dot and the summary.
class TestAirDropState : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void beforeFirstRefresh();
    void refreshPublishesThreeAnnouncements();
    void refreshWithoutOnChange();
    void twoRefreshesBothComplete();
    void bluetoothIsAskedOffTheMainThread();
    void timerTickSkipsWhileItsScanRuns();
    void dotAndSummary_data();
    void dotAndSummary();
    void sharedInstance();

private:
    // Refreshes and waits until it has published.
    bool refreshed(AirDropState &state);

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ServiceDoubles> m_doubles;
};

void TestAirDropState::init()
{
    L::setForTesting(false);
    m_home = std::make_unique<TestHome>();
    m_doubles = std::make_unique<ServiceDoubles>();
}

// Clears the pinned language as well, which beforeFirstRefresh and dotAndSummary may have left on
// Russian.
void TestAirDropState::cleanup()
{
    m_doubles.reset();
    m_home.reset();
    L::setForTesting(std::nullopt);
}

// Waits up to ten seconds while the event loop runs, which is what lets the background result be
// delivered. It takes over the state's onChange handler and clears it before returning, because
// the lambda refers to a local counter. A handler set earlier by the caller is therefore gone
// afterwards.
bool TestAirDropState::refreshed(AirDropState &state)
{
    int calls = 0;
    state.setOnChange([&calls] { ++calls; });
    state.refresh();
    const bool done = QTest::qWaitFor([&calls] { return calls == 1; }, 10000);
    state.setOnChange({});
    return done;
}

void TestAirDropState::beforeFirstRefresh()
{
    AirDropState state;
    QVERIFY(state.checks().isEmpty());
    QCOMPARE(state.visibility(), Visibility::contacts);
    QVERIFY(!state.visibilityKnown());
    QVERIFY(!state.note());
    QCOMPARE(state.dot(), AirDropState::Dot::gray);
    QCOMPARE(state.summary(), QStringLiteral("Checking…"));
    // The summary is put together when it is asked for, so a language switch shows without a new
    // refresh.
    L::setForTesting(true);
    QCOMPARE(state.summary(), QStringLiteral("Проверяю…"));
}

void TestAirDropState::refreshPublishesThreeAnnouncements()
{
    AirDropWorld::setVisibilityWord(QStringLiteral("Everyone"));
    AirDropState state;
    QSignalSpy spy(&state, &AirDropState::changed);
    // What the observers see at each announcement: visibility first, then known, then the rows.
    QList<std::tuple<Visibility, bool, qsizetype>> seen;
    // Sender and receiver live on the same thread, so this runs inside each emit and records the
    // half-updated state of that moment, which a look after the wait could not show.
    connect(&state, &AirDropState::changed, this,
        [&] { seen << std::make_tuple(state.visibility(), state.visibilityKnown(), state.checks().size()); });
    int onChange = 0;
    // Starts at -1 so that a handler that was never called cannot be mistaken for one called
    // before any signal.
    int announcementsAtOnChange = -1;
    state.setOnChange([&] {
        ++onChange;
        announcementsAtOnChange = int(spy.count());
    });
    state.refresh();
    QCOMPARE(spy.count(), 0); // returns at once; the scan runs in the background
    QTRY_COMPARE_WITH_TIMEOUT(onChange, 1, 10000);
    QCOMPARE(spy.count(), 3);
    QCOMPARE(announcementsAtOnChange, 3);
    // Only the visibility is new here. The known flag and the row list still have their values
    // from before the first refresh.
    QCOMPARE(seen.at(0), std::make_tuple(Visibility(Visibility::everyone), false, qsizetype(0)));
    QCOMPARE(seen.at(1), std::make_tuple(Visibility(Visibility::everyone), true, qsizetype(0)));
    QCOMPARE(seen.at(2), std::make_tuple(Visibility(Visibility::everyone), true, qsizetype(6)));
    QVERIFY(!state.note());

    // The same values published again are announced again.
    QVERIFY(refreshed(state));
    // Three signals from the first refresh and three from the second; unchanged values are not
    // filtered out.
    QCOMPARE(spy.count(), 6);
}

// The handler is optional: with none set, the refresh must still finish and send its three
// signals.
void TestAirDropState::refreshWithoutOnChange()
{
    AirDropState state;
    QSignalSpy spy(&state, &AirDropState::changed);
    state.refresh();
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 3, 10000);
    QCOMPARE(state.checks().size(), 6);
}

// Refreshes that overlap are neither merged nor dropped: two calls give two onChange calls and 2 ×
// 3 = 6 signals.
void TestAirDropState::twoRefreshesBothComplete()
{
    AirDropState state;
    QSignalSpy spy(&state, &AirDropState::changed);
    int onChange = 0;
    state.setOnChange([&onChange] { ++onChange; });
    state.refresh();
    state.refresh();
    QTRY_COMPARE_WITH_TIMEOUT(onChange, 2, 10000);
    QCOMPARE(spy.count(), 6);
}

void TestAirDropState::bluetoothIsAskedOffTheMainThread()
{
    HeldBluetooth bluetooth;
    // Replaces the double that init installed, so it has to be put back before this local object
    // goes away.
    Bluetooth::setForTesting(&bluetooth);
    AirDropState state;
    int onChange = 0;
    state.setOnChange([&onChange] { ++onChange; });
    state.refresh();
    // The refresh has returned while the system has not answered.
    QVERIFY(bluetooth.asked.tryAcquire(1, 10000));
    QVERIFY(bluetooth.asker.load() != QThread::currentThread());
    // The worker is still held inside powered(), so nothing can have been published yet.
    QCOMPARE(onChange, 0);
    bluetooth.answer.release();
    QTRY_COMPARE_WITH_TIMEOUT(onChange, 1, 10000);
    // Bluetooth is the third row in the scan's order. It is bad because the held controller
    // answers false.
    QCOMPARE(state.checks().at(2).id, QStringLiteral("bt"));
    QCOMPARE(state.checks().at(2).level, Level::bad);
    // Ends all background work before the local controller is swapped out and destroyed; a scan
    // still running could otherwise call into a dead object.
    AirDropState::waitForWorkForTesting();
    Bluetooth::setForTesting(&m_doubles->bluetooth);
}

// Of the first three calls two publish: the first tick and the plain refresh. The tick in between
// is dropped, not queued for later.
void TestAirDropState::timerTickSkipsWhileItsScanRuns()
{
    AirDropState state;
    int onChange = 0;
    state.setOnChange([&onChange] { ++onChange; });
    state.tick();
    state.tick(); // its scan cannot have published yet: skipped
    state.refresh(); // other refreshes still run alongside
    QTRY_COMPARE_WITH_TIMEOUT(onChange, 2, 10000);
    // Gives a wrongly started third scan time to publish, since the wait above stops as soon as
    // the count reaches two.
    QTest::qWait(200);
    QCOMPARE(onChange, 2);
    state.tick(); // the previous tick's scan has ended
    QTRY_COMPARE_WITH_TIMEOUT(onChange, 3, 10000);
}

void TestAirDropState::dotAndSummary_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("wifiOn");
    QTest::addColumn<std::optional<bool>>("bluetooth");
    QTest::addColumn<bool>("blockAll");
    QTest::addColumn<bool>("sharing");
    QTest::addColumn<bool>("russian");
    QTest::addColumn<AirDropState::Dot>("dot");
    QTest::addColumn<QString>("summary");
    using Dot = AirDropState::Dot;
    const std::optional<bool> on = true;
    const std::optional<bool> off = false;
    const std::optional<bool> unknown = std::nullopt;
    const QString contacts = QStringLiteral("Contacts Only");
    const QString everyone = QStringLiteral("Everyone");
    const QString offWord = QStringLiteral("Off");
    // The visibility row is itself the one warning counted here: "Contacts Only" warns even when
    // all else is fine.
    QTest::newRow("contacts only") << contacts << true << on << false << false << false << Dot::yellow
                                   << QStringLiteral("Visible: Contacts Only · warnings: 1");
    QTest::newRow("contacts only, ru") << contacts << true << on << false << false << true << Dot::yellow
                                       << QStringLiteral("Виден: Только контакты · замечаний: 1");
    QTest::newRow("everyone, all clear") << everyone << true << on << false << false << false << Dot::green
                                         << QStringLiteral("AirDrop visible: Everyone");
    QTest::newRow("everyone, all clear, ru")
        << everyone << true << on << false << false << true << Dot::green << QStringLiteral("AirDrop виден: Для всех");
    // An unknown row counts neither as a problem nor as a warning, so the dot stays green.
    QTest::newRow("unknown rows change nothing") << everyone << true << unknown << false << false << false << Dot::green
                                                 << QStringLiteral("AirDrop visible: Everyone");
    // Visibility "Off" takes precedence: the visibility and Wi-Fi rows are both bad, yet the dot
    // is gray and no problems are counted.
    QTest::newRow("off with bad Wi-Fi") << offWord << false << on << false << false << false << Dot::gray
                                        << QStringLiteral("AirDrop is off");
    QTest::newRow("off, ru") << offWord << true << on << false << false << true << Dot::gray
                             << QStringLiteral("AirDrop выключен");
    QTest::newRow("firewall bad") << everyone << true << on << true << false << false << Dot::red
                                  << QStringLiteral("Problems: 1");
    QTest::newRow("firewall bad, sharing on")
        << everyone << true << on << true << true << false << Dot::red << QStringLiteral("Problems: 1, warnings: 1");
    QTest::newRow("firewall bad, sharing on, ru")
        << everyone << true << on << true << true << true << Dot::red << QStringLiteral("Проблем: 1 и замечаний: 1");
    // Wi-Fi off and Bluetooth off are the two problems; "Contacts Only" and Internet Sharing are
    // the two warnings. Any problem makes the dot red, whatever the warnings.
    QTest::newRow("two problems, two warnings")
        << contacts << false << off << false << true << false << Dot::red << QStringLiteral("Problems: 2, warnings: 2");
    QTest::newRow("sharing only") << everyone << true << on << false << true << false << Dot::yellow
                                  << QStringLiteral("Visible: Everyone · warnings: 1");
}

void TestAirDropState::dotAndSummary()
{
    QFETCH(QString, word);
    QFETCH(bool, wifiOn);
    QFETCH(std::optional<bool>, bluetooth);
    QFETCH(bool, blockAll);
    QFETCH(bool, sharing);
    QFETCH(bool, russian);
    QFETCH(AirDropState::Dot, dot);
    QFETCH(QString, summary);
    AirDropWorld::setVisibilityWord(word);
    AirDropWorld::setBlockAll(blockAll);
    AirDropWorld::setInternetSharing(sharing);
    m_doubles->wifi.on = wifiOn;
    // refresh asks the Bluetooth service itself, so the state goes into the double here instead of
    // being passed as an argument as with scan.
    m_doubles->bluetooth.state = bluetooth;
    L::setForTesting(russian);
    AirDropState state;
    QVERIFY(refreshed(state));
    QCOMPARE(state.dot(), dot);
    QCOMPARE(state.summary(), summary);
}

// Compares addresses, so both calls must hand out the very same object and not equal copies.
void TestAirDropState::sharedInstance()
{
    QCOMPARE(&AirDropState::shared(), &AirDropState::shared());
}

QTEST_GUILESS_MAIN(TestAirDropState)
#include "tst_airdropstate.moc"
