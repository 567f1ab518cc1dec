/*
 * Checks the offline notice, meaning its texts, date stamps and staleness rule, and the network
 * state behind it. The notice tests pass in a fixed "now", 18:00 on the 17th, so results do not
 * depend on when they run. In the network tests a fake monitor hands its callback to the test,
 * which calls it from another thread; the state changes only once the main thread's event loop
 * runs, and a signal follows only if the value differs. Language flags outlive a test, so each one
 * starts in English and cleanup resets them.
 */
#include "Velmora/core/Busy.h"
#include "Velmora/core/Offline.h"
#include "platform/PreferredLanguages.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <thread>

class TestOffline : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void texts_data();
    void texts();
    void russianFlagIsItsOwn();
    void stamp_data();
    void stamp();
    void line();
    void stale_data();
    void stale();

    void onlineUntilTheFirstReport();
    void publishesOnlyRealChanges();
    void reportAfterTheStateIsGone();
    void systemStateStartsOnlineWithoutWaiting();
};

namespace {

// A monitor whose reports the test sends, from any thread.
class FakeMonitor final : public VLPathMonitor
{
public:
    // The network object takes ownership of the monitor, so the test sees it only through these
    // pointers. They point at the test's own locals, which must be declared before the network to
    // outlive it.
    explicit FakeMonitor(std::function<void(bool)> *update, int *starts)
        : m_update(update)
        , m_starts(starts)
    { }
    // Only stores the callback and counts the call. Nothing is reported until the test does so.
    void start(std::function<void(bool up)> update) override
    {
        *m_update = std::move(update);
        ++*m_starts;
    }

private:
    std::function<void(bool)> *m_update;
    int *m_starts;
};

// Sends a report from a thread of its own, as the system monitor does.
void reportFromAnotherThread(const std::function<void(bool)> &update, bool up)
{
    // Joining before the return keeps the captured reference valid. It means the callback has
    // returned, not that the network state has changed yet.
    std::thread([&update, up] { update(up); }).join();
}

// Builds a time in the machine's own zone, within one fixed month. The tests treat day 17 as
// today.
QDateTime local(int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute, second));
}

} // namespace

void TestOffline::init()
{
    // Without this the first read would take the language from the machine's preferred list, and
    // the English texts expected below could fail.
    VLOffline::setRussian(false);
}

void TestOffline::cleanup()
{
    PreferredLanguages::setForTesting(std::nullopt);
    VLOffline::resetRussianForTesting();
    // One test here also sets the flag of VLBusy, so it is reset along with the others.
    VLBusy::resetRussianForTesting();
}

void TestOffline::texts_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("ru");
    QTest::addColumn<QString>("en");
    QTest::newRow("title") << "title"
                           << "Офлайн"
                           << "Offline";
    QTest::newRow("tail") << "tail"
                          << "обновлю, как появится связь"
                          << "will refresh when back online";
    QTest::newRow("since") << "since"
                           << "данные от"
                           << "data from";
    QTest::newRow("help") << "help"
                          << "Показана сохранённая копия. Как только связь вернётся, данные обновятся сами."
                          << "Showing a saved copy. It refreshes by itself once the connection is back.";
    // This key is not in the table, so the key itself comes back in both languages.
    QTest::newRow("unknown") << "working"
                             << "working"
                             << "working";
}

void TestOffline::texts()
{
    QFETCH(QString, key);
    QFETCH(QString, ru);
    QFETCH(QString, en);
    VLOffline::setRussian(true);
    QCOMPARE(VLOffline::t(key), ru);
    VLOffline::setRussian(false);
    QCOMPARE(VLOffline::t(key), en);
}

void TestOffline::russianFlagIsItsOwn()
{
    // The English set in init has to be dropped first, or the preferred list would not be
    // consulted.
    VLOffline::resetRussianForTesting();
    VLBusy::resetRussianForTesting();
    PreferredLanguages::setForTesting(QStringList {});
    QVERIFY(VLOffline::russian()); // no preferred language at all counts as Russian
    VLBusy::setRussian(false);
    QVERIFY(VLOffline::russian());
    QCOMPARE(VLOffline::t("title"), QStringLiteral("Офлайн"));

    // The flag was fixed as Russian by the reads above, so it needs another reset before the new
    // list counts. Then en-US decides, being first.
    VLOffline::resetRussianForTesting();
    PreferredLanguages::setForTesting(QStringList { "en-US", "ru-RU" });
    QVERIFY(!VLOffline::russian());
}

// A time on the same local day shows only the clock; other days add the day and month. The
// calendar day decides, not the age: 00:01 today is almost 18 hours old and still shows the time
// alone.
void TestOffline::stamp_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QString>("en");
    QTest::addColumn<QString>("ru");
    QTest::newRow("earlier today") << local(17, 14, 5) << "14:05"
                                   << "14:05";
    QTest::newRow("just after midnight") << local(17, 0, 1) << "00:01"
                                         << "00:01";
    QTest::newRow("yesterday") << local(16, 14, 5) << "16 Dec 14:05"
                               << "16 дек. 14:05";
    QTest::newRow("last month") << QDateTime(QDate(2026, 11, 3), QTime(9, 30)) << "3 Nov 09:30"
                                << "3 нояб. 09:30";
    // Later than "now" but on the same day, so it still gets the short form.
    QTest::newRow("later today") << local(17, 23, 59) << "23:59"
                                 << "23:59";
}

void TestOffline::stamp()
{
    QFETCH(QDateTime, date);
    QFETCH(QString, en);
    QFETCH(QString, ru);
    const QDateTime now = local(17, 18, 0);
    QCOMPARE(VLOffline::stamp(date, now), en);
    // The UTC day can differ from the local one: in a zone three hours ahead, 00:01 on the 17th is
    // 21:01 on the 16th in UTC, yet the stamp must stay "00:01".
    QCOMPARE(VLOffline::stamp(date.toUTC(), now.toUTC()), en); // local days, whatever the zone given
    VLOffline::setRussian(true);
    QCOMPARE(VLOffline::stamp(date, now), ru);
}

void TestOffline::line()
{
    const QDateTime now = local(17, 18, 0);
    const QString tail = VLOffline::t("tail");
    QCOMPARE(VLOffline::line(std::nullopt, tail, now), QStringLiteral("will refresh when back online"));
    // An invalid date counts as no date: the line is the tail alone, without "data from" or the
    // comma.
    QCOMPARE(VLOffline::line(QDateTime(), tail, now), QStringLiteral("will refresh when back online"));
    QCOMPARE(
        VLOffline::line(local(17, 14, 5), tail, now), QStringLiteral("data from 14:05, will refresh when back online"));
    QCOMPARE(VLOffline::line(local(16, 14, 5), QStringLiteral("as of then"), now),
        QStringLiteral("data from 16 Dec 14:05, as of then"));
    VLOffline::setRussian(true);
    // The tail is fetched again because the one stored above was looked up while the flag was
    // English.
    QCOMPARE(VLOffline::line(local(17, 14, 5), VLOffline::t("tail"), now),
        QStringLiteral("данные от 14:05, обновлю, как появится связь"));
}

// The limit is in seconds and must be exceeded, so exactly 30 s is still fresh. A missing or
// invalid date is stale whatever the limit.
void TestOffline::stale_data()
{
    QTest::addColumn<std::optional<QDateTime>>("date");
    QTest::addColumn<double>("after");
    QTest::addColumn<bool>("stale");
    const QDateTime now = local(17, 18, 0);
    QTest::newRow("no date") << std::optional<QDateTime>() << 30.0 << true;
    QTest::newRow("invalid date") << std::optional<QDateTime>(QDateTime()) << 30.0 << true;
    QTest::newRow("29 s") << std::optional<QDateTime>(now.addSecs(-29)) << 30.0 << false;
    QTest::newRow("exactly 30 s") << std::optional<QDateTime>(now.addSecs(-30)) << 30.0 << false;
    // One millisecond over the limit is enough. Counting whole seconds would give 30 and miss it.
    QTest::newRow("30.001 s") << std::optional<QDateTime>(now.addMSecs(-30001)) << 30.0 << true;
    QTest::newRow("31 s") << std::optional<QDateTime>(now.addSecs(-31)) << 30.0 << true;
    // A date ahead of "now" has a negative age, here -60 s, which never exceeds the limit.
    QTest::newRow("from the future") << std::optional<QDateTime>(now.addSecs(60)) << 30.0 << false;
    QTest::newRow("a day, after an hour") << std::optional<QDateTime>(now.addDays(-1)) << 3600.0 << true;
}

void TestOffline::stale()
{
    QFETCH(std::optional<QDateTime>, date);
    QFETCH(double, after);
    QFETCH(bool, stale);
    // This must be the same moment as in stale_data, because the rows are offsets from it.
    QCOMPARE(VLOffline::stale(date, after, local(17, 18, 0)), stale);
}

void TestOffline::onlineUntilTheFirstReport()
{
    std::function<void(bool)> update;
    int starts = 0;
    VLNetwork network(std::make_unique<FakeMonitor>(&update, &starts));
    QCOMPARE(starts, 1); // started with the object
    QVERIFY(network.online());
    QVERIFY(update);
}

void TestOffline::publishesOnlyRealChanges()
{
    std::function<void(bool)> update;
    int starts = 0;
    VLNetwork network(std::make_unique<FakeMonitor>(&update, &starts));
    QSignalSpy changed(&network, &VLNetwork::changed);

    reportFromAnotherThread(update, true); // already online: nothing to publish
    // No signal is expected, so there is nothing to wait for. Running the loop briefly gives a
    // wrong one time to show up.
    QTest::qWait(20);
    QCOMPARE(changed.count(), 0);

    reportFromAnotherThread(update, false);
    QVERIFY(network.online()); // the report reaches the state through the main thread's loop
    // Runs the event loop until the count matches or the wait times out, which is what lets the
    // queued report through.
    QTRY_COMPARE(changed.count(), 1);
    QVERIFY(!network.online());

    // Repeats the value already held, so the count must stay at 1.
    reportFromAnotherThread(update, false);
    QTest::qWait(20);
    QCOMPARE(changed.count(), 1);

    reportFromAnotherThread(update, true);
    QTRY_COMPARE(changed.count(), 2);
    QVERIFY(network.online());
}

void TestOffline::reportAfterTheStateIsGone()
{
    std::function<void(bool)> update;
    int starts = 0;
    {
        VLNetwork network(std::make_unique<FakeMonitor>(&update, &starts));
        // No event loop runs before the closing brace, so this report is still undelivered when
        // the network is destroyed.
        reportFromAnotherThread(update, false); // on its way when the state goes
    }
    // The callback lives on in the test's variable, so it can be called after its network is gone
    // and must cope with that.
    reportFromAnotherThread(update, true);
    QTest::qWait(20); // both reports arrive and find nothing
    QCOMPARE(starts, 1);
}

void TestOffline::systemStateStartsOnlineWithoutWaiting()
{
    QElapsedTimer clock;
    clock.start();
    VLNetwork &network = VLNetwork::shared();
    // The event loop has not run since the object was fetched, so this checks the starting value
    // and not the machine's real connection.
    QVERIFY(network.online());
    QVERIFY(clock.elapsed() < 200); // the backend loads on its own thread
    QCOMPARE(&VLNetwork::shared(), &network);
    // Gives reports from the real backend a chance to be delivered while the test runs. Nothing is
    // checked afterwards, since the result depends on the machine.
    QTest::qWait(50);
}

// Creates a core application without a GUI, which provides the event loop that the waits above
// run.
QTEST_GUILESS_MAIN(TestOffline)
#include "tst_offline.moc"
