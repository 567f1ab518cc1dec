/*
 * Checks how send() turns files into a sharing request, a history entry, a message and stored
 * data. A typical test creates a TestHome and a FakeSharing before the Sender, sends a file, then
 * plays the outcome by calling succeed(), cancel() or fail() on the service kept in sharing.made.
 * The report has to reach the entry of its own send, and the history is stored under
 * Sender::key(). A second Sender or HistoryEntry::decode() shows what was written.
 */
#include "Parcelo/main/engine/Lang.h"
#include "Parcelo/main/engine/Sender.h"
#include "platform/UserDefaults.h"
#include "support/FakeSharingService.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

class TestSender : public QObject
{
    Q_OBJECT
private slots:
    // Messages and summaries are compared with English literals, so the language may not depend on
    // the system.
    void init() { L::setForTesting(false); }
    void cleanup() { L::setForTesting(std::nullopt); }

    void sendsOnlyExistingItems();
    void nothingExistsChangesNothing();
    void unavailableServiceRecordsNothing();
    void outcomes_data();
    void outcomes();
    void reportFromAnotherThread();
    void eachReportCompletesItsOwnEntry();
    void clearedHistoryIgnoresLateReport();
    void storedForm();
    void keepsNewestFifty();
    void longStoredHistoryIsCutAtNextSave();
    void summary_data();
    void summary();

private:
    static QString touch(const TestHome &home, const QString &name);
};

// Creates a one-byte file in the given home, so that send() finds something there, and returns its
// path.
QString TestSender::touch(const TestHome &home, const QString &name)
{
    const QString path = home.file(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
    return path;
}

void TestSender::sendsOnlyExistingItems()
{
    TestHome home;
    FakeSharing sharing;
    Sender sender;
    const QString a = touch(home, QStringLiteral("a.txt"));
    QDir(home.path()).mkdir(QStringLiteral("Folder"));
    const QString folder = home.file(QStringLiteral("Folder"));
    // The missing file stands in the middle: it must drop out of names and paths alike, and the
    // other two keep their order. A folder counts as an item just like a file.
    sender.send({QUrl::fromLocalFile(a), QUrl::fromLocalFile(home.file(QStringLiteral("gone.txt"))), QUrl::fromLocalFile(folder)});

    QCOMPARE(sender.history().size(), 1);
    const HistoryEntry entry = sender.history().first();
    QCOMPARE(entry.names, (QStringList{QStringLiteral("a.txt"), QStringLiteral("Folder")}));
    QCOMPARE(entry.paths, (QStringList{a, folder}));
    // An entry is recorded when the send starts and stays open until a success is reported.
    QVERIFY(!entry.done);
    QCOMPARE(sharing.made.size(), 1);
    QCOMPARE(sharing.made.first()->performed.size(), 2);
    QVERIFY(!sender.message());
}

void TestSender::nothingExistsChangesNothing()
{
    TestHome home;
    FakeSharing sharing;
    Sender sender;
    QSignalSpy changed(&sender, &Sender::changed);
    // Two kinds of item that cannot be sent: a path with nothing there, and an address that is no
    // local file.
    sender.send({QUrl::fromLocalFile(home.file(QStringLiteral("gone"))), QUrl(QStringLiteral("https://example.org/x"))});
    sender.send({});
    QVERIFY(sender.history().isEmpty());
    QVERIFY(!sender.message());
    QCOMPARE(changed.count(), 0);
    QVERIFY(sharing.made.isEmpty());
    // The key itself must be absent; even an empty stored list would mean that something was
    // saved.
    QVERIFY(!UserDefaults::standard().contains(Sender::key()));
}

void TestSender::unavailableServiceRecordsNothing()
{
    TestHome home;
    const QString a = touch(home, QStringLiteral("a"));
    // A missing service is not handed to the event loop for deletion (Qt warns of a null
    // receiver when it is).
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    // First there is no service at all, then there is one that cannot take the items. Both must
    // end in the same message and without an entry.
    for (const bool available : {false, true}) {
        FakeSharing sharing(available, /*able*/ false);
        Sender sender;
        sender.send({QUrl::fromLocalFile(a)});
        QVERIFY(sender.history().isEmpty());
        QCOMPARE(sender.message(), QStringLiteral("AirDrop is unavailable right now. See Diagnostics below."));
    }
}

void TestSender::outcomes_data()
{
    // An empty message column stands for no message at all, since outcomes() turns a missing one
    // into an empty string before comparing.
    QTest::addColumn<int>("report"); // 0 success, 1 cancel, 2 failure
    QTest::addColumn<bool>("done");
    QTest::addColumn<QString>("message");
    QTest::newRow("success") << 0 << true << QString();
    QTest::newRow("cancelled") << 1 << false << QStringLiteral("Sending cancelled.");
    // The system's own reason, passed to fail() below, is appended in brackets.
    QTest::newRow("failed") << 2 << false
                            << QStringLiteral("Not sent: the recipient declined, or the device went out of range. (Out of range)");
}

void TestSender::outcomes()
{
    QFETCH(int, report);
    QFETCH(bool, done);
    QFETCH(QString, message);
    TestHome home;
    FakeSharing sharing;
    Sender sender;
    sender.send({QUrl::fromLocalFile(touch(home, QStringLiteral("a")))});
    FakeSharingService *fake = sharing.made.first();
    if (report == 0)
        fake->succeed();
    else if (report == 1)
        fake->cancel();
    else
        fake->fail(QStringLiteral("Out of range"));
    QCOMPARE(sender.history().first().done, done);
    QCOMPARE(sender.message().value_or(QString()), message);
    // What is stored follows.
    Sender reloaded;
    QCOMPARE(reloaded.history().first().done, done);
}

void TestSender::reportFromAnotherThread()
{
    TestHome home;
    FakeSharing sharing;
    Sender sender;
    sender.send({QUrl::fromLocalFile(touch(home, QStringLiteral("a")))});
    // A QPointer turns null if the service is deleted, where a plain pointer would be left
    // dangling.
    QPointer<FakeSharingService> fake = sharing.made.first();
    QThread *thread = QThread::create([fake] { fake->cancel(); });
    thread->start();
    thread->wait();
    delete thread;
    // The worker has finished by now, but its report may still sit in this thread's event queue.
    // The macro keeps handling events until the message appears or its time runs out.
    QTRY_COMPARE(sender.message().value_or(QString()), QStringLiteral("Sending cancelled."));
}

void TestSender::eachReportCompletesItsOwnEntry()
{
    TestHome home;
    FakeSharing sharing;
    Sender sender;
    sender.send({QUrl::fromLocalFile(touch(home, QStringLiteral("one")))});
    sender.send({QUrl::fromLocalFile(touch(home, QStringLiteral("two")))});
    QCOMPARE(sharing.made.size(), 2);
    // The first send's success arrives after the second send started: it completes the first entry.
    sharing.made.at(0)->succeed();
    // The newest entry comes first, so after two sends "one" has moved to index 1. Completing
    // whatever is on top would mark "two" instead.
    QCOMPARE(sender.history().at(1).names.first(), QStringLiteral("one"));
    QVERIFY(sender.history().at(1).done);
    QVERIFY(!sender.history().at(0).done);
    sharing.made.at(1)->cancel();
    QVERIFY(!sender.history().at(0).done);
    QCOMPARE(sender.message(), QStringLiteral("Sending cancelled."));
}

void TestSender::clearedHistoryIgnoresLateReport()
{
    TestHome home;
    FakeSharing sharing;
    Sender sender;
    sender.send({QUrl::fromLocalFile(touch(home, QStringLiteral("a")))});
    // The history is emptied while the send is still under way. Its late success finds no entry
    // and must not bring one back, in memory or in storage.
    sender.setHistory({});
    sharing.made.first()->succeed();
    QVERIFY(sender.history().isEmpty());
    QCOMPARE(HistoryEntry::decode(*UserDefaults::standard().data(Sender::key()))->size(), 0);
}

void TestSender::storedForm()
{
    TestHome home;
    FakeSharing sharing;
    Sender sender;
    const QDateTime before = QDateTime::currentDateTimeUtc();
    sender.send({QUrl::fromLocalFile(touch(home, QStringLiteral("ф a.txt")))});
    const auto bytes = UserDefaults::standard().data(Sender::key());
    QVERIFY(bytes);
    // The list is stored as compact JSON on a single line.
    QVERIFY(!bytes->contains('\n'));
    const QJsonObject o = QJsonDocument::fromJson(*bytes).array().first().toObject();
    // The five keys are id, date, names, paths and done.
    QCOMPARE(o.keys().size(), 5);
    const QString id = o.value(QStringLiteral("id")).toString();
    // The id is written in capitals and without the braces that QUuid::toString() adds by default.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")).match(id).hasMatch());
    // Seconds since 2001-01-01 UTC.
    const double expected = before.toSecsSinceEpoch() - 978307200.0;
    // before is cut to whole seconds and taken ahead of the send, so the stored date may be a
    // little later; the margin covers both.
    QVERIFY(qAbs(o.value(QStringLiteral("date")).toDouble() - expected) < 5);
    QCOMPARE(o.value(QStringLiteral("names")).toArray().first().toString(), QStringLiteral("ф a.txt"));
    QCOMPARE(o.value(QStringLiteral("done")).toBool(), false);

    // Readers take escaped slashes and any key order; a missing key spoils the whole list.
    const QByteArray escaped = R"([{"done":true,"paths":["\/tmp\/a"],"names":["a"],"date":10.5,"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}])";
    const auto read = HistoryEntry::decode(escaped);
    QVERIFY(read);
    QCOMPARE(read->first().paths.first(), QStringLiteral("/tmp/a"));
    // The fraction must survive: 10.5 becomes ten seconds and 500 milliseconds after the start of
    // 2001.
    QCOMPARE(read->first().date, QDateTime(QDate(2001, 1, 1), QTime(0, 0, 10, 500), Qt::UTC));
    QVERIFY(!HistoryEntry::decode(R"([{"paths":[],"names":[],"date":1,"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}])"));
    // 1e300 is a valid JSON number but lies far beyond any date, so decoding has to refuse it
    // rather than convert it.
    QVERIFY(!HistoryEntry::decode(R"([{"done":true,"paths":[],"names":[],"date":1e300,"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}])"));
}

void TestSender::keepsNewestFifty()
{
    TestHome home;
    FakeSharing sharing;
    Sender sender;
    const QUrl file = QUrl::fromLocalFile(touch(home, QStringLiteral("a")));
    // The same file is sent 51 times, one more than is kept. Repeats are not merged; each send
    // makes its own entry, and one drops out at the end.
    for (int i = 0; i < 51; ++i)
        sender.send({file});
    QCOMPARE(sender.history().size(), 50);
    QCOMPARE(HistoryEntry::decode(*UserDefaults::standard().data(Sender::key()))->size(), 50);
    // Newest first: the last send's entry leads.
    QCOMPARE(sender.history().first().date >= sender.history().last().date, true);
}

void TestSender::longStoredHistoryIsCutAtNextSave()
{
    TestHome home;
    QList<HistoryEntry> stored;
    for (int i = 0; i < 60; ++i) {
        HistoryEntry e;
        e.id = QUuid::createUuid();
        // Dates fall by one second per entry, so the list is newest first, with n0 on top.
        e.date = QDateTime::fromSecsSinceEpoch(1700000000 - i, Qt::UTC);
        e.names = {QStringLiteral("n%1").arg(i)};
        e.paths = {QStringLiteral("/p%1").arg(i)};
        stored << e;
    }
    // Written straight to storage, past the limit that a Sender applies when it saves.
    UserDefaults::standard().set(Sender::key(), HistoryEntry::encode(stored));
    Sender sender;
    // Loading takes the list as it is; only save() cuts it, in memory too. Of the 60 entries n0 to
    // n49 remain, and n50 to n59 go.
    QCOMPARE(sender.history().size(), 60);
    sender.save();
    QCOMPARE(sender.history().size(), 50);
    QCOMPARE(sender.history().first().names.first(), QStringLiteral("n0"));
}

void TestSender::summary_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("ru");
    QTest::addColumn<QString>("summary");
    QTest::newRow("one") << QStringList{QStringLiteral("a")} << false << QStringLiteral("a");
    // With several names the first is shown and the rest are counted: three names give "a and 2
    // more".
    QTest::newRow("three en") << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")} << false << QStringLiteral("a and 2 more");
    QTest::newRow("three ru") << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")} << true << QStringLiteral("a и ещё 2");
}

void TestSender::summary()
{
    QFETCH(QStringList, names);
    QFETCH(bool, ru);
    QFETCH(QString, summary);
    L::setForTesting(ru);
    HistoryEntry e;
    e.names = names;
    QCOMPARE(e.summary(), summary);
    // An entry without names must still yield some text, so that its row is not blank.
    QVERIFY(!HistoryEntry{}.summary().isEmpty());
}

QTEST_MAIN(TestSender)
#include "tst_sender.moc"
