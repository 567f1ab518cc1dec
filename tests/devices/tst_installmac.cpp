/*
 * Drives the Mac branch of VLElsewhere against a fake HTTP server: a task is posted to /api/task,
 * then /api/state is polled until the ticket with the returned id ends or the number of looks runs
 * out. A test makes a home and a server, joins them to the model with start(), and waits for the
 * job to leave the running state before comparing it whole. The model is one shared object, so
 * init() and cleanup() reset it and its watch limits around each data row. Ended jobs arrive
 * through onFinish and gather in m_finished, which shows how often an end was reported.
 */
#include "Velmora/devices/Elsewhere.h"

#include "tests/support/FakeLabServer.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The id is what the posted task carries as "node"; the name is what the result texts and the
// first progress line quote.
const VLDevice studio { u"node-7"_s, u"Студия"_s, VLDevice::Kind::mac, true, {} };
// The line a job holds from the moment installMac() returns, before the server has answered
// anything.
const QString sending = u"Отдаю Тальву: собрать и поставить на «Студия»…"_s;

// Builds an /api/state reply with two tickets. The foreign T-0 is already failed and stands first,
// so a watcher that took the first ticket, or did not compare ids, would end the job as failed on
// its first look.
QByteArray stateWith(const QString &status, const QString &result)
{
    QJsonObject ticket { { u"id"_s, u"T-1"_s }, { u"status"_s, status } };
    // With no result the key is left out altogether, so those rows cover an absent field and not
    // an empty string.
    if (!result.isEmpty())
        ticket.insert(u"result"_s, result);
    const QJsonObject other { { u"id"_s, u"T-0"_s }, { u"status"_s, u"failed"_s } };
    return QJsonDocument(QJsonObject { { u"tickets"_s, QJsonArray { other, ticket } } }).toJson();
}

} // namespace

class TestInstallMac : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void ticketText_data();
    void ticketText();
    void followsTheTicket_data();
    void followsTheTicket();
    void taskNotTaken_data();
    void taskNotTaken();
    void watchGivesUp();

private:
    // Must run before installMac(), which needs the token file, the listening server and the port.
    // A QVERIFY that fails in here returns from start() only; the calling test goes on, already
    // marked as failed.
    void start(FakeLabServer &server, const TestHome &home)
    {
        QDir().mkpath(home.file(u"Library/Application Support/Talvo"_s));
        QFile token(home.file(u"Library/Application Support/Talvo/api.token"_s));
        QVERIFY(token.open(QIODevice::WriteOnly));
        // The newline has to be stripped by the reader: followsTheTicket() expects the header to
        // be exactly s3cret.
        token.write("s3cret\n");
        token.close();
        server.setTokenHeader("x-talvo-token");
        server.setToken(u"s3cret"_s);
        QVERIFY(server.listen());
        VLElsewhere::setTalvoPort(server.port());
    }
    // Jobs in the order onFinish reported them, emptied by init().
    QList<VLInstallJob> m_finished;
};

void TestInstallMac::init()
{
    VLElsewhere &model = VLElsewhere::shared();
    model.resetForTesting();
    m_finished.clear();
    // These tests call installMac() directly and not through install(), so the entry describing
    // the job is put in by hand under the same key.
    model.meta.insert(VLElsewhere::key(u"lamp"_s, studio), { u"lamp"_s, u"Лампа"_s, studio });
    // A failed QCOMPARE leaves the lambda before the append, so a report with the wrong project,
    // name or device also shows up as a missing entry in m_finished.
    model.onFinish
        = [this](const QString &project, const QString &name, const VLDevice &device, const VLInstallJob &job) {
              QCOMPARE(project, u"lamp"_s);
              QCOMPARE(name, u"Лампа"_s);
              QCOMPARE(device, studio);
              m_finished.append(job);
          };
    // The second number bounds the looks at the ticket: watchGivesUp() sets 3 and counts three
    // requests. The longest data row needs eight looks, so 1900 never cuts one short.
    VLElsewhere::setWatchLimitsForTesting(1, 1900);
}

void TestInstallMac::cleanup()
{
    VLElsewhere::shared().resetForTesting();
    VLElsewhere::setWatchLimitsForTesting(0, 0);
}

// Known status words become a readable line, others pass through unchanged. Matching is
// case-sensitive: "done" is translated, "Done" comes back as "Done".
void TestInstallMac::ticketText_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("line");
    QTest::newRow("sent") << u"sent"_s << u"Отправлено на тот Мак"_s;
    QTest::newRow("accepted") << u"accepted"_s << u"Тот Мак принял"_s;
    QTest::newRow("working") << u"working"_s << u"Собирает и ставит…"_s;
    QTest::newRow("waiting") << u"waiting"_s << u"Ждёт очереди сборок на том Маке"_s;
    QTest::newRow("done") << u"done"_s << u"Готово"_s;
    QTest::newRow("failed") << u"failed"_s << u"Не получилось"_s;
    QTest::newRow("rejected") << u"rejected"_s << u"Тот Мак отклонил"_s;
    QTest::newRow("unknown") << u"paused"_s << u"paused"_s;
    QTest::newRow("Done") << u"Done"_s << u"Done"_s;
}

void TestInstallMac::ticketText()
{
    QFETCH(QString, word);
    QFETCH(QString, line);
    QCOMPARE(VLElsewhere::ticketText(word), line);
}

// A row gives the status word for each look, the result sent with the last word, and the job
// expected at the end. A word that repeats the one before it adds no line, and at most six lines
// are kept.
void TestInstallMac::followsTheTicket_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("ticketResult");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<VLInstallJob::State>("state");
    QTest::addColumn<QString>("result");
    // Six looks but five lines: the sending line, then sent, accepted, working and done, with the
    // second "sent" and second "working" dropped.
    QTest::newRow("done after repeats") << QStringList { u"sent"_s, u"sent"_s, u"accepted"_s, u"working"_s,
        u"working"_s, u"done"_s } << QString()
                                        << QStringList { sending, u"Отправлено на тот Мак"_s, u"Тот Мак принял"_s,
                                               u"Собирает и ставит…"_s, u"Готово"_s }
                                        << VLInstallJob::State::done << u"✓ Установлено на «Студия»"_s;
    // Eight words and the sending line make nine lines, so the oldest three (sending, sent,
    // accepted) fall out. The later "sent" and "working" are shown again because another word came
    // between.
    QTest::newRow("seven words keep six lines")
        << QStringList { u"sent"_s, u"accepted"_s, u"waiting"_s, u"working"_s, u"paused"_s, u"sent"_s, u"working"_s,
               u"done"_s }
        << u"1.4 (12)"_s
        << QStringList { u"Ждёт очереди сборок на том Маке"_s, u"Собирает и ставит…"_s, u"paused"_s,
               u"Отправлено на тот Мак"_s, u"Собирает и ставит…"_s, u"Готово"_s }
        << VLInstallJob::State::done << u"✓ Установлено на «Студия» — 1.4 (12)"_s;
    // Without a result from the ticket, the text for the status word is the reason shown; the next
    // row has a result, which takes its place.
    QTest::newRow("failed without result") << QStringList { u"accepted"_s, u"failed"_s } << QString()
                                           << QStringList { sending, u"Тот Мак принял"_s, u"Не получилось"_s }
                                           << VLInstallJob::State::failed << u"✗ Не получилось"_s;
    QTest::newRow("rejected with result")
        << QStringList { u"rejected"_s } << u"нет места на диске"_s << QStringList { sending, u"Тот Мак отклонил"_s }
        << VLInstallJob::State::failed << u"✗ нет места на диске"_s;
}

void TestInstallMac::followsTheTicket()
{
    QFETCH(QStringList, words);
    QFETCH(QString, ticketResult);
    QFETCH(QStringList, lines);
    QFETCH(VLInstallJob::State, state);
    QFETCH(QString, result);
    TestHome home;
    FakeLabServer server;
    start(server, home);
    server.setJson("POST", "/api/task", 200, R"({"id":"T-1"})");
    // Each look is answered with the next state word: the reply changes once a look is served.
    const auto stateFor
        = [&](qsizetype n) { return stateWith(words.at(n), n == words.size() - 1 ? ticketResult : QString()); };
    // The first reply must be in place before the job starts, or the first look would find no
    // ticket state.
    server.setJson("GET", "/api/state", 200, stateFor(0));
    connect(&server, &FakeLabServer::requestLogged, this, [&] {
        // A request other than a look can be logged while the count is still 0, hence the lower
        // bound. The upper one keeps the index inside words: in the first row the third look makes
        // served 3 and prepares words[3], "working".
        const qsizetype served = server.requests("/api/state").size();
        if (served > 0 && served < words.size())
            server.setJson("GET", "/api/state", 200, stateFor(served));
    });
    VLElsewhere &model = VLElsewhere::shared();
    const QString key = VLElsewhere::key(u"lamp"_s, studio);

    model.installMac(u"lamp"_s, u"Лампа"_s, studio, key, u"Тосслайн"_s);
    // Checked without running the event loop: the job is already running, with its first line,
    // when installMac() returns.
    QCOMPARE(model.jobs().value(key), (VLInstallJob { VLInstallJob::State::running, { sending }, {} }));
    QTRY_VERIFY(model.jobs().value(key).state != VLInstallJob::State::running);
    QCOMPARE(model.jobs().value(key), (VLInstallJob { state, lines, result }));
    // One report only, and it carries the same job that the model keeps.
    QCOMPARE(m_finished, QList<VLInstallJob> { model.jobs().value(key) });

    const QList<FakeLabServer::Request> tasks = server.requests("/api/task");
    QCOMPARE(tasks.size(), 1);
    QCOMPARE(tasks.first().method, QByteArray("POST"));
    QCOMPARE(tasks.first().headers.value("x-talvo-token"), QByteArray("s3cret"));
    QCOMPARE(tasks.first().headers.value("content-type"), QByteArray("application/json"));
    // The whole object is compared, so an additional key in the request fails the test as well as
    // a missing one.
    QCOMPARE(QJsonDocument::fromJson(tasks.first().body).object(),
        (QJsonObject { { u"project"_s, u"lamp"_s }, { u"kind"_s, u"build"_s },
            { u"args"_s, QJsonArray::fromStringList({ u"--install"_s }) }, { u"node"_s, u"node-7"_s },
            { u"title"_s, u"Установить «Лампа» (Тосслайн)"_s } }));
    // One look per word: repeated words cost a look though they add no line, and the final word
    // ends the watch.
    QCOMPARE(server.requests("/api/state").size(), words.size());
}

// An "error" text in the reply is quoted in the result. Any other reply without a string "id"
// gives one common refusal, whether the id is absent, a number such as 7, or the body is not JSON.
void TestInstallMac::taskNotTaken_data()
{
    QTest::addColumn<bool>("token");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("result");
    QTest::newRow("500 with error") << true << true << 500 << QByteArray(R"({"error":"узел не в сети"})")
                                    << u"✗ Тальво: узел не в сети"_s;
    QTest::newRow("200 without id") << true << true << 200 << QByteArray(R"({"ticket":"T-1"})")
                                    << u"✗ Тальво: не принял"_s;
    QTest::newRow("200 with a numeric id")
        << true << true << 200 << QByteArray(R"({"id":7})") << u"✗ Тальво: не принял"_s;
    QTest::newRow("403 not JSON") << true << true << 403 << QByteArray("nope") << u"✗ Тальво: не принял"_s;
    QTest::newRow("nothing listens") << true << false << 0 << QByteArray() << u"Тальво не отвечает"_s;
    // The server would accept this task, so the failure can come only from the missing token file.
    QTest::newRow("no token") << false << true << 200 << QByteArray(R"({"id":"T-1"})") << u"Тальво не настроен"_s;
}

void TestInstallMac::taskNotTaken()
{
    QFETCH(bool, token);
    QFETCH(bool, listening);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, result);
    TestHome home;
    FakeLabServer server;
    start(server, home);
    // Both changes undo a part of start(), so they must follow it and precede installMac().
    if (!token)
        QVERIFY(QFile::remove(home.file(u"Library/Application Support/Talvo/api.token"_s)));
    if (!listening)
        VLElsewhere::setTalvoPort(FakeLabServer::unusedPort());
    server.setJson("POST", "/api/task", status, body);
    VLElsewhere &model = VLElsewhere::shared();
    const QString key = VLElsewhere::key(u"lamp"_s, studio);
    model.installMac(u"lamp"_s, u"Лампа"_s, studio, key, u"Тосслайн"_s);
    QTRY_COMPARE(model.jobs().value(key).state, VLInstallJob::State::failed);
    // The sending line is gone: a job whose task was not taken keeps no lines, only its result.
    QCOMPARE(model.jobs().value(key), (VLInstallJob { VLInstallJob::State::failed, {}, result }));
    // Without a token the job never ran here, so no finish is reported.
    QCOMPARE(m_finished.size(), token ? 1 : 0);
    // Without a ticket id there is nothing to watch, so no look is made.
    QVERIFY(server.requests("/api/state").isEmpty());
}

void TestInstallMac::watchGivesUp()
{
    TestHome home;
    FakeLabServer server;
    start(server, home);
    VLElsewhere::setWatchLimitsForTesting(1, 3);
    server.setJson("POST", "/api/task", 200, R"({"id":"T-1"})");
    // Renaming T-1 leaves only T-0 and T-9 in the reply, while the posted task returned T-1. Looks
    // succeed but never find the ticket, and neither foreign status may reach the job.
    server.setJson("GET", "/api/state", 200, stateWith(u"sent"_s, {}).replace("T-1", "T-9"));
    VLElsewhere &model = VLElsewhere::shared();
    const QString key = VLElsewhere::key(u"lamp"_s, studio);
    model.installMac(u"lamp"_s, u"Лампа"_s, studio, key, u"Тосслайн"_s);
    QTRY_COMPARE(model.jobs().value(key).state, VLInstallJob::State::failed);
    // Here the task was taken, so the sending line stays in the job.
    QCOMPARE(model.jobs().value(key),
        (VLInstallJob {
            VLInstallJob::State::failed, { sending }, u"Не дождался ответа от Тальва — смотри «Задачи» в Тальве"_s }));
    QCOMPARE(server.requests("/api/state").size(), 3);
    QCOMPARE(m_finished.size(), 1);
}

QTEST_GUILESS_MAIN(TestInstallMac)
#include "tst_installmac.moc"
