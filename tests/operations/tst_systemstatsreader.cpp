/*
 * Checks a reader that joins the user's stored choice of items with the newest snapshot in a stats
 * file. A reader takes both in when it is built, so the tests first put a choice in the
 * preferences suite or a snapshot in stats.json and construct the reader afterwards. Later file
 * contents arrive through reload(), the first retain() or the poll timer, and a signal spy counts
 * what gets published. The closing tests look up and open the monitor app through service doubles
 * and compare the shared instance's URL.
 */
#include "Velmora/operations/SystemStatsReader.h"
#include "platform/UserDefaults.h"
#include "support/ServiceDoubles.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using I = VLStatItem;

namespace {

const QString itemsKey = QStringLiteral("stats.items");

// withoutAStoreTheChoiceLastsForTheProcess() makes this same domain the app's own, so the two
// strings must stay equal.
UserDefaults &suite()
{
    return UserDefaults::suite(QStringLiteral("app.orlin.velmora"));
}

// Order and repeats carry over: { swap, cpu, swap } gives three texts.
QStringList raw(const QList<I> &items)
{
    QStringList texts;
    for (I item : items)
        texts << VLStatItems::rawValue(item);
    return texts;
}

// Reads past the reader, so a comparison shows what was written and not what the reader holds in
// memory.
QVariant storedItems()
{
    return suite().object(itemsKey);
}

// A snapshot `age` seconds old, with one figure to tell snapshots apart.
QByteArray stats(double cpu, double age = 0)
{
    // Fixed notation with three decimals keeps the time exact to the millisecond. QString's
    // default of six significant digits would round a ten-digit count of seconds to the nearest
    // ten thousand, and freshness would be lost.
    const double t = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - age;
    return QStringLiteral(R"({"t": %1, "cpu": %2})").arg(t, 0, 'f', 3).arg(cpu).toUtf8();
}

} // namespace

// Qt Test runs init() and cleanup() around each data row too, so rows share no home.
class TestSystemStatsReader : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void seedsAndWritesTheDefaults();
    void keepsStoredItems_data();
    void keepsStoredItems();
    void unreadableChoiceGivesTheDefaults_data();
    void unreadableChoiceGivesTheDefaults();
    void withoutAStoreTheChoiceLastsForTheProcess();
    void toggle_data();
    void toggle();
    void assigningItemsWritesThem();
    void retainAndReleaseCountUsers();
    void firstRetainReloadsAndLaterOnesDoNot();
    void pollReadsTheFileWhileRetained();
    void reloadPublishesOnlyChanges();
    void staleAndBrokenFiles();
    void pretendFresh();
    void monitorNotInstalled();
    void monitorInstalled();
    void sharedReadsTheMonitorsFile();

private:
    // Needs m_home, so it works between init() and cleanup(). The file need not exist yet: several
    // tests build a reader before writing it.
    QUrl fileUrl() const { return QUrl::fromLocalFile(m_home->file(QStringLiteral("stats.json"))); }
    bool write(const QByteArray &json) const { return writeFile(m_home->file(QStringLiteral("stats.json")), json); }

    std::unique_ptr<TestHome> m_home;
};

void TestSystemStatsReader::init()
{
    m_home = std::make_unique<TestHome>();
}

void TestSystemStatsReader::cleanup()
{
    // Ends the old home before the next init(). Assignment alone would build the new home while
    // the old one still existed.
    m_home.reset();
}

void TestSystemStatsReader::seedsAndWritesTheDefaults()
{
    // With nothing stored beforehand, the values found below can only come from the constructor.
    QVERIFY(!suite().contains(itemsKey));
    VLSystemStatsReader reader(fileUrl());
    QCOMPARE(reader.items(), (QList<I> { I::cpu, I::temp, I::memory, I::swap }));
    QCOMPARE(storedItems().toStringList(), (QStringList { "cpu", "temp", "memory", "swap" }));
    // It reaches the preferences file, where other suite apps read it.
    QVERIFY(suite().synchronize());
    // Reads the file itself and not the suite object, so it depends on the synchronize() just
    // before it.
    const auto onDisk = UserDefaults::readFile(suite().path());
    QVERIFY(onDisk);
    QCOMPARE(onDisk->value(itemsKey).toStringList(), (QStringList { "cpu", "temp", "memory", "swap" }));
}

void TestSystemStatsReader::keepsStoredItems_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QList<I>>("items");

    QTest::newRow("unknown item dropped") << QStringList { "cpu", "disk", "gpu" } << QList<I> { I::cpu, I::gpu };
    // Reading does not sort; toggle() does when it shows an item.
    QTest::newRow("stored order kept") << QStringList { "temp", "cpu" } << QList<I> { I::temp, I::cpu };
    QTest::newRow("repeat kept") << QStringList { "swap", "cpu", "swap" } << QList<I> { I::swap, I::cpu, I::swap };
    QTest::newRow("every item") << QStringList { "studio", "gpu", "battery", "net", "swap", "memory", "fan", "temp",
        "cpu" } << QList<I> { I::studio, I::gpu, I::battery, I::net, I::swap, I::memory, I::fan, I::temp, I::cpu };
}

void TestSystemStatsReader::keepsStoredItems()
{
    QFETCH(QStringList, stored);
    QFETCH(QList<I>, items);
    QVERIFY(suite().set(itemsKey, stored));
    VLSystemStatsReader reader(fileUrl());
    QCOMPARE(reader.items(), items);
    // Nothing is written at start: the stored texts stay as they were, unknown ones included.
    QCOMPARE(storedItems().toStringList(), stored);
}

void TestSystemStatsReader::unreadableChoiceGivesTheDefaults_data()
{
    QTest::addColumn<QVariant>("stored");

    // Matching is case-sensitive, so "CPU" is as unknown as "disk". Nothing usable is left, and
    // the defaults step in.
    QTest::newRow("only unknown items") << QVariant(QStringList { "disk", "CPU" });
    QTest::newRow("empty list") << QVariant(QStringList {});
    // One element that is no text spoils the whole list, while an unknown text is dropped on its
    // own.
    QTest::newRow("a number among texts") << QVariant(QVariantList { QStringLiteral("cpu"), 3 });
    // QVariant converts a text to a list of one, so toStringList() alone would accept this value
    // as { "cpu" }.
    QTest::newRow("a text, not a list") << QVariant(QStringLiteral("cpu"));
    QTest::newRow("a number") << QVariant(qint64(7));
}

void TestSystemStatsReader::unreadableChoiceGivesTheDefaults()
{
    QFETCH(QVariant, stored);
    QVERIFY(suite().set(itemsKey, stored));
    VLSystemStatsReader reader(fileUrl());
    QCOMPARE(reader.items(), (QList<I> { I::cpu, I::temp, I::memory, I::swap }));
    // Here the defaults replace the stored value, unlike a list with at least one known item,
    // which is left untouched.
    QCOMPARE(storedItems().toStringList(), (QStringList { "cpu", "temp", "memory", "swap" }));
}

void TestSystemStatsReader::withoutAStoreTheChoiceLastsForTheProcess()
{
    // The suite's name is the app's own domain here, so it cannot be opened as a shared suite.
    const QString own = UserDefaults::standardDomain();
    UserDefaults::setStandardDomain(QStringLiteral("app.orlin.velmora"));
    // Runs on an early return from a failed check as well; otherwise the tests after this one
    // would have no store.
    auto restore = qScopeGuard([&] { UserDefaults::setStandardDomain(own); });
    QVERIFY(!VLSystemStatsReader::store());
    VLSystemStatsReader reader(fileUrl());
    QCOMPARE(reader.items(), (QList<I> { I::cpu, I::temp, I::memory, I::swap }));
    reader.toggle(I::fan);
    QCOMPARE(reader.items(), (QList<I> { I::cpu, I::temp, I::fan, I::memory, I::swap }));
    QVERIFY(!suite().contains(itemsKey));
    // Forces out pending writes, so a missing file afterwards means that none were queued.
    UserDefaults::synchronizeAll();
    QVERIFY(!QFileInfo::exists(UserDefaults::fileFor(QStringLiteral("app.orlin.velmora"))));
}

void TestSystemStatsReader::toggle_data()
{
    QTest::addColumn<QList<I>>("before");
    QTest::addColumn<I>("item");
    QTest::addColumn<QList<I>>("after");

    QTest::newRow("shown in the fixed order")
        << QList<I> { I::temp, I::cpu } << I::fan << QList<I> { I::cpu, I::temp, I::fan };
    // Hiding the sole item would leave an empty list, so the toggle does nothing and no change is
    // signalled.
    QTest::newRow("last item stays") << QList<I> { I::swap } << I::swap << QList<I> { I::swap };
    QTest::newRow("hidden") << QList<I> { I::cpu, I::swap } << I::swap << QList<I> { I::cpu };
    // One entry goes per toggle: { cpu, gpu, cpu } becomes { gpu, cpu }, and cpu is still shown.
    // Hiding leaves the rest in stored order.
    QTest::newRow("hides the first of a repeat")
        << QList<I> { I::cpu, I::gpu, I::cpu } << I::cpu << QList<I> { I::gpu, I::cpu };
    // Showing rebuilds the list in the fixed order with one entry per item, so the second gpu
    // disappears.
    QTest::newRow("showing drops repeats")
        << QList<I> { I::gpu, I::cpu, I::gpu } << I::studio << QList<I> { I::cpu, I::gpu, I::studio };
    QTest::newRow("showing the first item") << QList<I> { I::studio } << I::cpu << QList<I> { I::cpu, I::studio };
}

void TestSystemStatsReader::toggle()
{
    QFETCH(QList<I>, before);
    QFETCH(I, item);
    QFETCH(QList<I>, after);
    QVERIFY(suite().set(itemsKey, raw(before)));
    VLSystemStatsReader reader(fileUrl());
    QSignalSpy changed(&reader, &VLSystemStatsReader::changed);
    reader.toggle(item);
    QCOMPARE(reader.items(), after);
    QCOMPARE(storedItems().toStringList(), raw(after));
    QCOMPARE(changed.count(), before == after ? 0 : 1);
}

void TestSystemStatsReader::assigningItemsWritesThem()
{
    VLSystemStatsReader reader(fileUrl());
    QSignalSpy changed(&reader, &VLSystemStatsReader::changed);
    // Assigned items are stored as given, repeats included, with one signal for the whole list.
    reader.setItems({ I::net, I::net, I::battery });
    QCOMPARE(storedItems().toStringList(), (QStringList { "net", "net", "battery" }));
    QCOMPARE(changed.count(), 1);
    // A second reader, as in another view or app, starts from the stored choice.
    VLSystemStatsReader other(fileUrl());
    QCOMPARE(other.items(), (QList<I> { I::net, I::net, I::battery }));
}

void TestSystemStatsReader::retainAndReleaseCountUsers()
{
    VLSystemStatsReader reader(fileUrl());
    QVERIFY(!reader.polling());
    // The count must stop at 0. At -1 the next retain() would only bring it back to 0.
    reader.release(); // without a retain
    QCOMPARE(reader.users(), 0);
    QVERIFY(!reader.polling());

    reader.retain();
    reader.retain();
    QCOMPARE(reader.users(), 2);
    QVERIFY(reader.polling());
    // Two users share one timer.
    QCOMPARE(reader.findChildren<QTimer *>().size(), 1);
    const QTimer *timer = reader.findChild<QTimer *>();
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 5000);

    reader.release();
    QCOMPARE(reader.users(), 1);
    QVERIFY(reader.polling());
    QVERIFY(timer->isActive());
    reader.release();
    QCOMPARE(reader.users(), 0);
    QVERIFY(!reader.polling());
    // Retries while the event loop runs, so the timer may be deleted later than the release() that
    // stopped polling.
    QTRY_COMPARE(reader.findChildren<QTimer *>().size(), 0);

    reader.release();
    QCOMPARE(reader.users(), 0);
    reader.retain();
    QCOMPARE(reader.users(), 1);
    QVERIFY(reader.polling());
}

void TestSystemStatsReader::firstRetainReloadsAndLaterOnesDoNot()
{
    QVERIFY(write(stats(1)));
    VLSystemStatsReader reader(fileUrl());
    QCOMPARE(reader.stats()->cpu, 1.0); // read when made
    QVERIFY(write(stats(2)));
    reader.retain();
    QCOMPARE(reader.stats()->cpu, 2.0);
    // No event loop runs in this test, so the poll timer cannot pick up the 3; the second retain()
    // must leave 2 in place.
    QVERIFY(write(stats(3)));
    reader.retain();
    QCOMPARE(reader.stats()->cpu, 2.0);
}

void TestSystemStatsReader::pollReadsTheFileWhileRetained()
{
    QVERIFY(write(stats(1)));
    VLSystemStatsReader reader(fileUrl());
    reader.retain();
    // Written after the reload of the first retain(), so the 7 can arrive through the timer alone.
    // The 15 seconds allow for three intervals of 5.
    QVERIFY(write(stats(7)));
    QTRY_VERIFY_WITH_TIMEOUT(reader.stats() && reader.stats()->cpu == 7.0, 15000);
}

void TestSystemStatsReader::reloadPublishesOnlyChanges()
{
    // An hour old, so freshness cannot flip between the reloads and an unchanged file has nothing
    // to publish.
    QVERIFY(write(stats(1, 3600)));
    VLSystemStatsReader reader(fileUrl());
    QVERIFY(reader.stats());
    QVERIFY(!reader.fresh());
    QSignalSpy changed(&reader, &VLSystemStatsReader::changed);
    reader.reload();
    QCOMPARE(changed.count(), 0);

    QVERIFY(write(stats(2, 3600)));
    reader.reload();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(reader.stats()->cpu, 2.0);
    reader.reload();
    QCOMPARE(changed.count(), 1);

    // The cpu figure stays 2, but the new time makes the snapshot fresh, which counts as a change.
    QVERIFY(write(stats(2)));
    reader.reload();
    QCOMPARE(changed.count(), 2);
    QVERIFY(reader.fresh());
}

void TestSystemStatsReader::staleAndBrokenFiles()
{
    QVERIFY(write(stats(5)));
    VLSystemStatsReader reader(fileUrl());
    QVERIFY(reader.fresh());
    // The monitor stopped: its last snapshot stays, no longer fresh.
    QVERIFY(write(stats(6, 25)));
    reader.reload();
    QCOMPARE(reader.stats()->cpu, 6.0);
    QVERIFY(!reader.fresh());
    QVERIFY(write(stats(6)));
    reader.reload();
    QVERIFY(reader.fresh());
    // A damaged file: no snapshot at all.
    QVERIFY(write(R"({"t": 1, "cpu": "busy"})"));
    reader.reload();
    QVERIFY(!reader.stats());
    QVERIFY(!reader.fresh());
    QVERIFY(QFile::remove(m_home->file(QStringLiteral("stats.json"))));
    reader.reload();
    QVERIFY(!reader.stats());
}

void TestSystemStatsReader::pretendFresh()
{
    VLSystemStatsReader reader(fileUrl());
    QVERIFY(!reader.stats());
    QVERIFY(!reader.fresh());
    QSignalSpy changed(&reader, &VLSystemStatsReader::changed);
    // Without a snapshot fresh() was false, so the override flips it and is signalled.
    reader.pretendFresh(true);
    QVERIFY(!reader.stats());
    QVERIFY(reader.fresh());
    QCOMPARE(changed.count(), 1);

    QVERIFY(write(stats(4, 3600)));
    reader.reload();
    QVERIFY(reader.fresh());
    reader.pretendFresh(false);
    QVERIFY(!reader.fresh());
    // A snapshot of age 0 would be fresh by itself; the override of false still wins.
    QVERIFY(write(stats(4)));
    reader.reload();
    QVERIFY(!reader.fresh());

    // Clearing the override lets the age of the snapshot just loaded decide again.
    reader.pretendFresh(std::nullopt);
    QVERIFY(reader.fresh());
}

void TestSystemStatsReader::monitorNotInstalled()
{
    ServiceDoubles doubles;
    // Another app is registered, so the lookup has to match the identifier and not merely find
    // something.
    doubles.workspace.applications.insert(QStringLiteral("app.orlin.other"), QStringLiteral("/Applications/Other.app"));
    QCOMPARE(VLSystemStatsReader::monitorBundle(), QStringLiteral("app.orlin.gaugen"));
    QVERIFY(!VLSystemStatsReader::monitorInstalled());
    VLSystemStatsReader::openMonitor();
    QVERIFY(doubles.workspace.paths.isEmpty());
    QVERIFY(doubles.workspace.urls.isEmpty());
}

void TestSystemStatsReader::monitorInstalled()
{
    ServiceDoubles doubles;
    // No bundle is created at this path; the workspace's answer alone decides.
    const QString path = m_home->file(QStringLiteral("Applications/Gaugen.app"));
    doubles.workspace.applications.insert(QStringLiteral("app.orlin.gaugen"), path);
    QVERIFY(VLSystemStatsReader::monitorInstalled());
    VLSystemStatsReader::openMonitor();
    QCOMPARE(doubles.workspace.paths, QStringList { path });
}

void TestSystemStatsReader::sharedReadsTheMonitorsFile()
{
    VLSystemStatsReader &shared = VLSystemStatsReader::shared();
    QCOMPARE(&VLSystemStatsReader::shared(), &shared);
    QCOMPARE(shared.url(), VLSystemStats::fileURL());
    QVERIFY(!shared.polling());
}

// Needs no display, yet still gives the poll timer an event loop.
QTEST_GUILESS_MAIN(TestSystemStatsReader)
#include "tst_systemstatsreader.moc"
