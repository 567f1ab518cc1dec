#include "Velmora/specs/SpecsLive.h"

#include "Velmora/core/Clock.h"
#include "Velmora/lab/QueueLive.h"
#include "Velmora/projects/ProjectsLive.h"
#include "Velmora/specs/SpecsFile.h"
#include "platform/Home.h"
#include "support/FakeLabServer.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

// The live spec feed against the fake lab server, on a clock that moves only when the test says:
// what a rebuild publishes and caches online and offline, how the token is kept and forgotten,
// and when rebuilds run (the slow gate, the fast spacing, the one rebuild after a busy one).
class TestSpecsLive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void serverUpPublishesOnceAndCaches();
    void unchangedCardsAreCachedAtMostEvery600s();
    void serverStoppedKeepsTheCards();
    void cachedCardsWhileTheServerIsDown();
    void noCacheAndServerDownBuildsFromFolders();
    void refusedQueueForgetsTheToken();
    void memoryFileWinsOverTheLabsBlock();
    void simulatedOfflineSendsNothing();
    void patchEditsOneCardQuietly();

    void slowModeEventsPassTheGate();
    void fastModeKeepsStarts10sApart();
    void aLaterRequestReplacesAnEarlierOne();
    void chiefFolderEventRebuilds();
    void oneMoreRebuildAfterABusyOne();
    void fastModeCancelsTheParkedCall();
    void fastModeBeforeStartOnlyRecords();
    // Last: it starts the process's project catalogue.
    void catalogueChangesRebuildWithTheRegistry();

private:
    std::unique_ptr<VLSpecsLive> feed(int port);
    void startServer(const QByteArray &queue = {}, const QByteArray &chief = R"({"programs":[]})");
    // Moves the clock on and waits until the rebuilds it started have published.
    void advance(VLSpecsLive &live, std::chrono::milliseconds by);
    static std::optional<VLSpec> alpha(const QList<VLSpec> &cards);

    QString m_alphaDir;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<VLFixedClock> m_clock;
    std::unique_ptr<FakeLabServer> m_server;
    QString m_cache;
};

namespace {

QByteArray queueReply(const QString &dir, const QString &status = QStringLiteral("working"))
{
    return QStringLiteral(R"({"items":[{"id":"t1","title":"Сделать вход","dir":"%1","status":"%2"}]})")
        .arg(dir, status)
        .toUtf8();
}

} // namespace

void TestSpecsLive::initTestCase()
{
    // One project folder with a ТЗ file under the account's projects root, for every case.
    m_alphaDir = Home::account() + QStringLiteral("/Projects/Alpha");
    QVERIFY(QDir().mkpath(m_alphaDir));
    QFile tz(m_alphaDir + QStringLiteral("/ТЗ.md"));
    QVERIFY(tz.open(QIODevice::WriteOnly));
    tz.write("# Alpha: вход по коду\n\nСделать вход по коду из письма.\n");
    tz.close();
    // The live queue that the feed starts must not find a server of its own.
    VLQueueLive::shared().port = FakeLabServer::unusedPort();
}

void TestSpecsLive::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("chief"))));
    m_cache = m_dir->filePath(QStringLiteral("cache/specs.json"));
    VLSpecsFile::setPath(m_cache);
    m_clock = std::make_unique<VLFixedClock>(1.7e12);
    VLClock::setForTesting(m_clock.get());
}

void TestSpecsLive::cleanup()
{
    m_server.reset();
    VLQueueLive::shared().setFast(false);
    VLClock::setForTesting(nullptr);
    m_clock.reset();
    m_dir.reset();
}

std::unique_ptr<VLSpecsLive> TestSpecsLive::feed(int port)
{
    auto live = std::make_unique<VLSpecsLive>();
    live->port = port;
    live->chiefDir = m_dir->filePath(QStringLiteral("chief"));
    live->useRegistry = false;
    live->slowInterval = 1e6; // rebuilds only when a case asks
    live->fastInterval = 1e6;
    return live;
}

void TestSpecsLive::startServer(const QByteArray &queue, const QByteArray &chief)
{
    m_server = std::make_unique<FakeLabServer>();
    QVERIFY(m_server->listen());
    m_server->setJson("GET", "/api/queue?action=status", 200, queue.isEmpty() ? queueReply(m_alphaDir) : queue);
    m_server->setJson("GET", "/api/chief", 200, chief);
}

void TestSpecsLive::advance(VLSpecsLive &live, std::chrono::milliseconds by)
{
    m_clock->advance(by);
    QTRY_VERIFY_WITH_TIMEOUT(!live.building(), 20000);
}

std::optional<VLSpec> TestSpecsLive::alpha(const QList<VLSpec> &cards)
{
    for (const VLSpec &card : cards) {
        if (card.dir.endsWith(QStringLiteral("/Alpha")))
            return card;
    }
    return std::nullopt;
}

void TestSpecsLive::serverUpPublishesOnceAndCaches()
{
    startServer();
    auto live = feed(m_server->port());
    QSignalSpy changed(live.get(), &VLSpecsLive::didChange);
    live->start();
    live->start(); // a second start does nothing
    advance(*live, 0ms);

    QCOMPARE(live->rebuildsStarted(), 1);
    QVERIFY(live->online());
    QCOMPARE(live->error(), QString());
    QVERIFY(!live->stale());
    QVERIFY(live->updated());
    const std::optional<VLSpec> card = alpha(live->specs());
    QVERIFY(card);
    QCOMPARE(card->stages.size(), 1);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(m_server->pageFetches(), 1);

    live->waitForWork();
    const std::optional<VLSpecsExport> cached = VLSpecsFile::load(m_cache);
    QVERIFY(cached);
    QVERIFY(cached->online);
    // The file keeps dates to the second: the same cards, by id and name.
    QCOMPARE(cached->specs.size(), live->specs().size());
    for (qsizetype i = 0; i < cached->specs.size(); ++i) {
        QCOMPARE(cached->specs.at(i).id, live->specs().at(i).id);
        QCOMPARE(cached->specs.at(i).name, live->specs().at(i).name);
    }
}

void TestSpecsLive::unchangedCardsAreCachedAtMostEvery600s()
{
    startServer();
    auto live = feed(m_server->port());
    QSignalSpy changed(live.get(), &VLSpecsLive::didChange);
    live->start();
    advance(*live, 0ms);
    live->waitForWork();
    QVERIFY(QFile::remove(m_cache));

    // The same cards again, 600 s after the write: no announcement, no write.
    m_clock->advance(600s);
    live->refresh();
    advance(*live, 0ms);
    live->waitForWork();
    QCOMPARE(live->rebuildsStarted(), 2);
    QCOMPARE(changed.size(), 1);
    QVERIFY(!QFile::exists(m_cache));

    // Past 600 s they are written once more.
    m_clock->advance(1s);
    live->refresh();
    advance(*live, 0ms);
    live->waitForWork();
    QCOMPARE(changed.size(), 1);
    QVERIFY(QFile::exists(m_cache));
}

void TestSpecsLive::serverStoppedKeepsTheCards()
{
    startServer();
    const int port = m_server->port();
    auto live = feed(port);
    live->slowInterval = 10;
    QSignalSpy changed(live.get(), &VLSpecsLive::didChange);
    live->start();
    advance(*live, 0ms);
    QVERIFY(live->online());
    const QList<VLSpec> cards = live->specs();
    live->waitForWork();
    QVERIFY(QFile::remove(m_cache));

    m_server.reset(); // stopped, its connections closed
    advance(*live, 10s);
    QCOMPARE(live->rebuildsStarted(), 2);
    QCOMPARE(live->error(), QStringLiteral("Nimbrel не отвечает"));
    QVERIFY(!live->online());
    QVERIFY(live->stale());
    QCOMPARE(live->specs(), cards);

    // The token was forgotten: the next rebuild asks for the page, and nothing answers.
    advance(*live, 10s);
    QCOMPARE(live->rebuildsStarted(), 3);
    QCOMPARE(live->error(), QStringLiteral("Nimbrel не запущен (127.0.0.1:%1)").arg(port));
    QCOMPARE(live->specs(), cards);
    QCOMPARE(changed.size(), 1);
    live->waitForWork();
    QVERIFY(!QFile::exists(m_cache));
}

void TestSpecsLive::cachedCardsWhileTheServerIsDown()
{
    VLSpec cached;
    cached.id = QStringLiteral("/elsewhere/beta");
    cached.dir = QStringLiteral("/elsewhere/Beta");
    cached.name = QStringLiteral("Бета");
    const QDateTime built = QDateTime::fromSecsSinceEpoch(1690000000, Qt::UTC);
    VLSpecsFile::save(VLSpecsExport { 1, built, true, { cached } }, m_cache);
    QFile file(m_cache);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    const int port = FakeLabServer::unusedPort();
    auto live = feed(port);
    QSignalSpy changed(live.get(), &VLSpecsLive::didChange);
    live->start();
    // At once, before any rebuild.
    QCOMPARE(live->specs(), QList<VLSpec> { cached });
    QCOMPARE(live->updated(), std::optional(built));
    QVERIFY(!live->online());
    QVERIFY(live->stale());

    advance(*live, 0ms);
    QCOMPARE(live->rebuildsStarted(), 1);
    QCOMPARE(live->error(), QStringLiteral("Nimbrel не запущен (127.0.0.1:%1)").arg(port));
    // No task list was ever received: the cached cards stay, not cards from the folders.
    QCOMPARE(live->specs(), QList<VLSpec> { cached });
    QVERIFY(live->stale());
    QCOMPARE(changed.size(), 0);
    live->waitForWork();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void TestSpecsLive::noCacheAndServerDownBuildsFromFolders()
{
    auto live = feed(FakeLabServer::unusedPort());
    QSignalSpy changed(live.get(), &VLSpecsLive::didChange);
    live->start();
    QVERIFY(live->specs().isEmpty());
    advance(*live, 0ms);
    QVERIFY(!live->online());
    QVERIFY(live->error().startsWith(QStringLiteral("Nimbrel не запущен")));
    const std::optional<VLSpec> card = alpha(live->specs());
    QVERIFY(card);
    QVERIFY(card->stages.isEmpty());
    QCOMPARE(changed.size(), 1);
    QVERIFY(live->stale());
    QVERIFY(!live->updated());
    live->waitForWork();
    QVERIFY(!QFile::exists(m_cache));
}

void TestSpecsLive::refusedQueueForgetsTheToken()
{
    startServer();
    m_server->setJson("GET", "/api/queue?action=status", 401, R"({"error":"no"})");
    auto live = feed(m_server->port());
    live->slowInterval = 10;
    live->start();
    advance(*live, 0ms);
    QCOMPARE(live->error(), QStringLiteral("ответ 401"));
    QVERIFY(!live->online());
    QCOMPARE(m_server->pageFetches(), 1);
    // The chief is asked all the same.
    QCOMPARE(m_server->requests("/api/chief").size(), 1);

    advance(*live, 10s);
    QCOMPARE(live->rebuildsStarted(), 2);
    QCOMPARE(m_server->pageFetches(), 2);
    QCOMPARE(m_server->requests("/api/queue?action=status").size(), 2);

    // A reply that is no task list forgets it too, with its own text.
    m_server->setJson("GET", "/api/queue?action=status", 200, R"({"items":{}})");
    advance(*live, 10s);
    QCOMPARE(live->error(), QStringLiteral("очередь не ответила"));
    advance(*live, 10s);
    QCOMPARE(m_server->pageFetches(), 4);
}

void TestSpecsLive::memoryFileWinsOverTheLabsBlock()
{
    startServer(QByteArray(),
        R"({"programs":[],"memory":{"decisions":[{"t":1700000000,"text":"Alpha: из лаборатории","kind":"decision"}]}})");
    QFile memory(m_dir->filePath(QStringLiteral("chief/memory.json")));
    QVERIFY(memory.open(QIODevice::WriteOnly));
    memory.write(R"({"decisions":[{"t":1700000100,"text":"Alpha: из файла","kind":"decision"}]})");
    memory.close();

    auto live = feed(m_server->port());
    live->start();
    advance(*live, 0ms);
    const auto texts = [](const std::optional<VLSpec> &card) {
        QStringList out;
        for (const VLSpecNote &note : card->comments)
            out.append(note.text);
        return out;
    };
    QVERIFY(alpha(live->specs()));
    QCOMPARE(texts(alpha(live->specs())), QStringList { QStringLiteral("Alpha: из файла") });

    // Without the file, the lab's block counts.
    QVERIFY(memory.remove());
    live->refresh();
    advance(*live, 0ms);
    QCOMPARE(texts(alpha(live->specs())), QStringList { QStringLiteral("Alpha: из лаборатории") });
}

void TestSpecsLive::simulatedOfflineSendsNothing()
{
    startServer();
    auto live = feed(m_server->port());
    live->simulateOffline = true;
    live->start();
    advance(*live, 0ms);
    QCOMPARE(live->error(), QStringLiteral("проверка: Nimbrel молчит"));
    QVERIFY(!live->online());
    QVERIFY(m_server->requests().isEmpty());
    QVERIFY(alpha(live->specs()));
}

void TestSpecsLive::patchEditsOneCardQuietly()
{
    auto live = feed(FakeLabServer::unusedPort());
    live->simulateOffline = true;
    live->start();
    advance(*live, 0ms);
    const std::optional<VLSpec> card = alpha(live->specs());
    QVERIFY(card);
    QSignalSpy changed(live.get(), &VLSpecsLive::didChange);
    QSignalSpy published(live.get(), &VLSpecsLive::specsChanged);

    live->patch(card->id, [](VLSpec &c) { c.state = QStringLiteral("правлю"); });
    QCOMPARE(alpha(live->specs())->state, QStringLiteral("правлю"));
    QCOMPARE(published.size(), 1);
    live->patch(QStringLiteral("/no/such/card"), [](VLSpec &c) { c.state = QStringLiteral("x"); });
    QCOMPARE(published.size(), 1);
    QCOMPARE(changed.size(), 0);
    live->waitForWork();
    QVERIFY(!QFile::exists(m_cache));
}

void TestSpecsLive::slowModeEventsPassTheGate()
{
    auto live = feed(0);
    live->simulateOffline = true;
    live->start();
    advance(*live, 0ms);
    advance(*live, 200s); // a quiet spell

    VLQueueLive &queue = VLQueueLive::shared();
    emit queue.didChange(); // at 200: runs 1.5 s later
    advance(*live, 1s);
    QCOMPARE(live->rebuildsStarted(), 1);
    emit queue.didChange(); // at 201: parked until 320
    advance(*live, 1s); // the first ran at 201.5
    QCOMPARE(live->rebuildsStarted(), 2);
    emit queue.didChange(); // at 202: dropped

    advance(*live, 118s); // 320: the parked call asks for a rebuild 1.5 s later
    QCOMPARE(live->rebuildsStarted(), 2);
    advance(*live, 1499ms);
    QCOMPARE(live->rebuildsStarted(), 2);
    advance(*live, 1ms);
    QCOMPARE(live->rebuildsStarted(), 3);
    advance(*live, 300s);
    QCOMPARE(live->rebuildsStarted(), 3);
}

void TestSpecsLive::fastModeKeepsStarts10sApart()
{
    auto live = feed(0);
    live->simulateOffline = true;
    live->start();
    live->setFast(true);
    advance(*live, 0ms);
    advance(*live, 200ms);
    QCOMPARE(live->rebuildsStarted(), 1); // 0.2 s after the switch; the start's replaced

    VLQueueLive &queue = VLQueueLive::shared();
    advance(*live, 3s); // 3 s after that start
    emit queue.didChange(); // 10 − 3 = 7 s later, not 1.5
    advance(*live, 6999ms);
    QCOMPARE(live->rebuildsStarted(), 1);
    advance(*live, 1ms);
    QCOMPARE(live->rebuildsStarted(), 2);

    advance(*live, 20s); // 20 s after that start: 1.5 s
    emit queue.didChange();
    advance(*live, 1499ms);
    QCOMPARE(live->rebuildsStarted(), 2);
    advance(*live, 1ms);
    QCOMPARE(live->rebuildsStarted(), 3);
}

void TestSpecsLive::aLaterRequestReplacesAnEarlierOne()
{
    auto live = feed(0);
    live->simulateOffline = true;
    live->setFast(true);
    live->start();
    advance(*live, 0ms);
    advance(*live, 100s);
    QCOMPARE(live->rebuildsStarted(), 1);

    emit VLQueueLive::shared().didChange(); // due 1.5 s from now
    advance(*live, 1s);
    emit VLQueueLive::shared().didChange(); // due 1.5 s from now, in place of the first
    advance(*live, 1499ms);
    QCOMPARE(live->rebuildsStarted(), 1);
    advance(*live, 1ms);
    QCOMPARE(live->rebuildsStarted(), 2);
    advance(*live, 100s);
    QCOMPARE(live->rebuildsStarted(), 2);
}

void TestSpecsLive::chiefFolderEventRebuilds()
{
    auto live = feed(0);
    live->simulateOffline = true;
    live->setFast(true);
    live->start();
    advance(*live, 0ms);
    advance(*live, 100s);
    QCOMPARE(live->rebuildsStarted(), 1);

    QFile log(m_dir->filePath(QStringLiteral("chief/log.json")));
    QVERIFY(log.open(QIODevice::WriteOnly));
    log.write("[]");
    log.close();
    // The folder's event comes through the event loop; the clock moves on while it is awaited.
    QTRY_VERIFY_WITH_TIMEOUT((m_clock->advance(100ms), live->rebuildsStarted() == 2), 10000);
}

void TestSpecsLive::oneMoreRebuildAfterABusyOne()
{
    auto live = feed(0);
    live->simulateOffline = true;
    live->slowInterval = 10;
    live->start();
    // The first rebuild starts and, before it can publish, two ticks ask for more.
    m_clock->advance(0ms);
    QVERIFY(live->building());
    m_clock->advance(10s);
    m_clock->advance(10s);
    QCOMPARE(live->rebuildsStarted(), 1);
    QTRY_VERIFY(!live->building());

    advance(*live, 499ms);
    QCOMPARE(live->rebuildsStarted(), 1);
    advance(*live, 1ms);
    QCOMPARE(live->rebuildsStarted(), 2);
    advance(*live, 9s); // up to the next tick, nothing more
    QCOMPARE(live->rebuildsStarted(), 2);
}

void TestSpecsLive::fastModeCancelsTheParkedCall()
{
    auto live = feed(0);
    live->simulateOffline = true;
    live->start();
    advance(*live, 0ms);
    advance(*live, 200s);
    emit VLQueueLive::shared().didChange(); // runs
    advance(*live, 2s);
    QCOMPARE(live->rebuildsStarted(), 2);
    emit VLQueueLive::shared().didChange(); // parked until 320
    advance(*live, 1s);

    live->setFast(true);
    QVERIFY(VLQueueLive::shared().fast());
    advance(*live, 199ms);
    QCOMPARE(live->rebuildsStarted(), 2);
    advance(*live, 1ms);
    QCOMPARE(live->rebuildsStarted(), 3);
    advance(*live, 200s); // well past 320 + 1.5: the parked call is gone
    QCOMPARE(live->rebuildsStarted(), 3);
}

void TestSpecsLive::fastModeBeforeStartOnlyRecords()
{
    auto live = feed(0);
    live->simulateOffline = true;
    live->setFast(true);
    QVERIFY(live->fast());
    QVERIFY(VLQueueLive::shared().fast());
    advance(*live, 10s);
    QCOMPARE(live->rebuildsStarted(), 0);
    live->start();
    advance(*live, 0ms);
    QCOMPARE(live->rebuildsStarted(), 1);
}

void TestSpecsLive::catalogueChangesRebuildWithTheRegistry()
{
    // A site the catalogue knows that has no ТЗ file, task or program: only the registry gives it
    // a card.
    const QString gamma = Home::account() + QStringLiteral("/Projects/Gamma");
    QVERIFY(QDir().mkpath(gamma));
    QFile page(gamma + QStringLiteral("/index.html"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<html></html>");
    page.close();
    startServer();
    auto live = feed(m_server->port());
    live->useRegistry = true;
    live->start();
    advance(*live, 0ms);
    QTRY_COMPARE(VLProjectsLive::shared().projects().size(), 2);
    // The catalogue's change passes the gate and rebuilds 1.5 s later.
    QTRY_VERIFY_WITH_TIMEOUT((m_clock->advance(100ms), live->rebuildsStarted() >= 2 && !live->building()), 10000);
    bool found = false;
    for (const VLSpec &card : live->specs())
        found = found || card.dir == gamma;
    QVERIFY(found);
}

QTEST_GUILESS_MAIN(TestSpecsLive)
#include "tst_specslive.moc"
