/*
 * Tests the send model and its book file: what an install or a noted send records, how history and
 * devices read back, and that saves survive other processes and the end of their own. The model is
 * one shared object, so before each test it is reset and pointed at a book in a new home folder.
 * Changes show in memory at once but are written in the background, so tests wait for the saves
 * before reading the file. The program has two roles: main runs the suite, or, when an environment
 * variable names a mode, acts as a child writer that the multi-process tests start.
 */
#include "Velmora/devices/Send.h"

#include "Velmora/core/Quit.h"
#include "Velmora/devices/Elsewhere.h"
#include "platform/FileLock.h"
#include "tests/support/BackgroundWork.h"
#include "tests/support/ScriptFolder.h"
#include "tests/support/ScriptedOwnerAuth.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The key and the shown name differ on purpose in these two constants, so a record that mixed them
// up would fail.
const QString project = u"lamp"_s;
const QString name = u"Лампа"_s;
// The id P1 also appears in the history that the install test's script writes, which ties that
// entry to this phone.
const VLDevice phone { u"P1"_s, u"Телефон Ани"_s, VLDevice::Kind::iphone, true, {} };
const VLDevice mac { u"node-2"_s, u"Студия"_s, VLDevice::Kind::mac, true, {} };

// A valid book with one record, put in place before the model exists to show that making the model
// loads it.
const QByteArray storedBook = R"({
  "devices" : [],
  "history" : [
    {
      "date" : "2025-10-30T13:40:00Z",
      "id" : "0F0E0D0C-0B0A-4908-8706-050403020100",
      "method" : "icloud",
      "name" : "Лампа",
      "ok" : true,
      "project" : "lamp",
      "result" : "",
      "target" : "iCloud Drive",
      "version" : ""
    }
  ]
})";

VLSendRecord record(const QString &forProject, int n)
{
    VLSendRecord r;
    // The number sets both the second of the date and the result, so a higher number is a newer
    // record and each one can be recognised after a reload.
    r.date = QDateTime::fromSecsSinceEpoch(1761831600 + n, Qt::UTC);
    r.project = forProject;
    r.name = forProject;
    r.method = u"airdrop"_s;
    r.target = u"AirDrop"_s;
    r.ok = true;
    r.result = QString::number(n);
    return r;
}

const char *const childMode = "TST_SEND_CHILD";

// A child writer of the book: this program again, started in the given mode.
std::unique_ptr<QProcess> startChild(const QString &mode, const QStringList &args)
{
    auto process = std::make_unique<QProcess>();
    // Starts from the parent's environment and adds one variable, since the set given to the
    // process replaces the inherited one as a whole.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(childMode), mode);
    process->setProcessEnvironment(env);
    // Lets a child's messages appear in the test's own output, where a failure can be read.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(QCoreApplication::applicationFilePath(), args);
    return process;
}

bool endedWell(QProcess &process)
{
    // The exit code means something only after a normal exit, so a crash or a child still running
    // after 60 s is ruled out first.
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// What a child writer does. "notes" <book> <tag> <count> <ready file> <go file>: makes the model
// (which loads the book), says it is ready, waits for the word to go, then notes `count` sends,
// each to a device of its own, and waits for its saves. "ends" <book> <id> <how>: notes one send
// and ends at once, through the suite's quit ("quit") or by returning from main ("return").
int child(int argc, char **argv, const QString &mode)
{
    QCoreApplication app(argc, argv);
    // Drops the program path, so index 0 is the book.
    const QStringList args = QCoreApplication::arguments().mid(1);
    // Must come before the first call to shared(), because making the model loads the book from
    // the path set by then.
    VLSend::setFile(args.value(0));
    VLSend &model = VLSend::shared();
    if (mode == u"notes"_s) {
        const QString tag = args.value(1);
        const int count = args.value(2).toInt();
        // Written only after the model has been made, so the file tells the parent that this child
        // already holds its copy of the book.
        if (!writeFile(args.value(3), "ready"))
            return 2;
        // Gives up after some 30,000 sleeps of 1 ms, at least 30 s, so a parent that failed
        // doesn't leave the child behind. The codes 2 and 3 tell the two failures apart.
        for (int waited = 0; !QFile::exists(args.value(4)); ++waited) {
            if (waited > 30000)
                return 3;
            QThread::msleep(1);
        }
        for (int n = 0; n < count; ++n) {
            VLSendRecord r = record(project, n);
            // Tag and number together, such as a0 or b99, are unique across both writers, and the
            // parent looks for exactly these in results and device ids.
            r.result = tag + QString::number(n);
            model.note(r, VLDevice { tag + QString::number(n), u"Телефон "_s + tag, VLDevice::Kind::iphone, true, {} });
        }
        VLSend::waitForSaves();
        return 0;
    }
    VLSendRecord r = record(project, 1);
    // The parent chooses the id, so it can find this very record in the file afterwards.
    r.id = args.value(1);
    model.note(r, phone);
    if (args.value(2) == u"quit"_s) {
        // Quitting is put off until the event loop runs, since it is exec() below that has to be
        // ended.
        QTimer::singleShot(0, &app, [] { VLQuit::quit(); });
        return QCoreApplication::exec();
    }
    // Returns without waiting for the save, so the record is kept only if the end of the process
    // takes care of it.
    return 0;
}

} // namespace

class TestSend : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before all tests, and init and cleanup around every test and every
    // data row.
    void initTestCase();
    void init();
    void cleanup();

    void theBookIsLoadedWhenTheModelIsMade();
    void installFinished_data();
    void installFinished();
    void historyIsTheProjectsNewestFirst();
    void savesLandInTheOrderOfTheChanges();
    void rememberAnnouncesOnlyAChange();
    void owner_data();
    void owner();
    void twoProcessesKeepEachOthersRecords();
    void twoProcessesSetAnUnreadableBookAsideOnce();
    void aProcessThatEndsAtOnceKeepsItsRecord_data();
    void aProcessThatEndsAtOnceKeepsItsRecord();
    void theEndWaitsForABlockedWriterOnlySoLong();

private:
    // Two child writers that both hold the book as they found it, then note `count` sends each.
    void twoWriters(int count);

    // The folder inside the test's home where the install test puts its readiness file and its
    // script writes the history.
    QString korvid(const QString &file) const { return m_home->file(u"Library/Application Support/Корвид/"_s + file); }

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ScriptedOwnerAuth> m_owner;
    // A copy of what the model loaded when it was made. It has to be kept here, because init
    // resets the model before the first test can look.
    std::optional<QList<VLSendRecord>> m_loaded;
};

void TestSend::initTestCase()
{
    m_home = std::make_unique<TestHome>();
    QVERIFY(writeFile(m_home->file(u"book/передачи.json"_s), storedBook));
    // The file is written and its path set before shared() is called for the first time below; in
    // another order the model would be made without this book.
    VLSend::setFile(m_home->file(u"book/передачи.json"_s));
    m_loaded = VLSend::shared().book().history;
}

void TestSend::init()
{
    m_home.reset(); // its end points the homes back, so it goes before the next one comes
    m_home = std::make_unique<TestHome>();
    m_owner = std::make_unique<ScriptedOwnerAuth>();
    // The home is new, so no book exists at this path until a test causes one to be written.
    VLSend::setFile(m_home->file(u"book/передачи.json"_s));
    // Work left over from the previous test must end before the resets, or its late results would
    // land in the new test's model.
    QVERIFY(finishBackgroundWork(&VLSend::shared()));
    VLElsewhere::shared().resetForTesting();
    VLSend::shared().resetForTesting();
}

void TestSend::cleanup()
{
    // Saves must finish while the home they write to still exists, as the next init replaces it.
    VLSend::waitForSaves();
    VLElsewhere::setKorBinCandidatesForTesting({});
    m_owner.reset();
}

void TestSend::theBookIsLoadedWhenTheModelIsMade()
{
    QVERIFY(m_loaded);
    QCOMPARE(m_loaded->size(), 1);
    QCOMPARE(m_loaded->first().id, u"0F0E0D0C-0B0A-4908-8706-050403020100"_s);
    QCOMPARE(m_loaded->first().target, u"iCloud Drive"_s);
}

void TestSend::installFinished_data()
{
    QTest::addColumn<bool>("onPhone");
    QTest::addColumn<bool>("granted");
    QTest::addColumn<bool>("refreshedBefore");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("version");

    QTest::newRow("phone installed") << true << true << true << true << u"✓ Установлено на «Телефон Ани»"_s
                                     << u"1.1.0 (24)"_s;
    QTest::newRow("phone refused") << true << false << true << false << u"Без входа владельца не ставлю"_s
                                   << u"1.1.0 (24)"_s;
    // The phone's version comes from what a refresh has read, so without one the record's version
    // is empty.
    QTest::newRow("phone before any refresh")
        << true << false << false << false << u"Без входа владельца не ставлю"_s << QString();
    // A Mac gets its version from the project's build.sh, here 3.0, and not from the readiness
    // file.
    QTest::newRow("Mac refused") << false << false << true << false << u"Без входа владельца не ставлю"_s << u"3.0"_s;
}

void TestSend::installFinished()
{
    QFETCH(bool, onPhone);
    QFETCH(bool, granted);
    QFETCH(bool, refreshedBefore);
    QFETCH(bool, ok);
    QFETCH(QString, result);
    QFETCH(QString, version);
    const VLDevice device = onPhone ? phone : mac;
    const QByteArray readiness = R"json({"проекты":{"lamp":{"ios":{"версия":"1.1.0 (24)"}}}})json";
    QVERIFY(writeFile(korvid(u"готовность.json"_s), readiness));
    QVERIFY(writeFile(m_home->file(u"Projects/lamp/build.sh"_s), "VERSION=3.0\n"));
    // The installer app notes the install in its history as it ends.
    ScriptFolder tools;
    // The script replaces the history file when it is run. The path is in single quotes because it
    // contains a space, and the quoted END keeps the shell from changing the JSON.
    const QString tool = tools.script("cat > '" + korvid(u"история.json"_s).toUtf8()
        + "' <<'END'\n[{\"appName\":\"lamp\",\"deviceId\":\"P1\",\"version\":\"1.1.0\",\"build\":\"24\"}]\nEND");
    VLElsewhere::setKorBinCandidatesForTesting({ tool });

    VLSend &model = VLSend::shared();
    if (refreshedBefore) {
        model.refresh(project);
        QTRY_VERIFY(model.versions().contains(project));
    }
    // Taken after the optional first refresh, so the later comparison counts only what the install
    // itself starts.
    const int refreshes = model.refreshesStarted();
    VLElsewhere::shared().install(project, name, device, false, u"Тест"_s);
    // The install asks for the owner first and stops there; the scripted answer below lets it go
    // on or refuses it.
    QTRY_COMPARE(m_owner->waiting(), 1);
    if (granted)
        m_owner->grant();
    else
        m_owner->refuse();
    // Refused installs are recorded too, with ok false, so this wait ends in every row.
    QTRY_COMPARE(model.book().history.size(), 1);

    const VLSendRecord record = model.book().history.first();
    QCOMPARE(record.method, u"device"_s);
    QCOMPARE(record.project, project);
    QCOMPARE(record.name, name);
    QCOMPARE(record.target, device.name);
    QCOMPARE(record.deviceId, std::optional(device.id));
    QCOMPARE(record.version, version);
    QCOMPARE(record.ok, ok);
    QCOMPARE(record.result, result);
    QCOMPARE(record.id, record.id.toUpper());
    // Dates in the book have whole seconds, as in the stored sample above. A millisecond part
    // would be lost in the file, and the reloaded book would no longer equal the one in memory.
    QCOMPARE(record.date.time().msec(), 0);
    QVERIFY(qAbs(record.date.secsTo(QDateTime::currentDateTimeUtc())) < 600);
    // The device is remembered as sent to at the record's date.
    QCOMPARE(model.book().devices.size(), 1);
    QCOMPARE(model.book().devices.first(),
        (VLKnownDevice { device.id, device.name, VLDevice::raw(device.kind), record.date }));

    // The record and, for a phone, the refresh come in one step: the count is final now.
    QCOMPARE(model.refreshesStarted(), refreshes + (onPhone ? 1 : 0));
    if (onPhone && granted)
        QTRY_COMPARE(model.korInstalled().value(project).value(phone.id), u"1.1.0 (24)"_s);
    VLSend::waitForSaves();
    // Compares the whole book, so each field of the record and the device must survive the way to
    // the file and back.
    QCOMPARE(VLSendBook::load(VLSend::file()), model.book());
}

void TestSend::historyIsTheProjectsNewestFirst()
{
    VLSend &model = VLSend::shared();
    QVERIFY(model.history(project).isEmpty());
    QSignalSpy changed(&model, &VLSend::changed);
    model.note(record(project, 1), std::nullopt);
    model.note(record(u"lamp2"_s, 2), std::nullopt);
    model.note(record(project, 3), std::nullopt);
    model.note(record(u"Lamp"_s, 4), std::nullopt);
    // Every note is announced, including those for other projects.
    QCOMPARE(changed.size(), 4);
    const QList<VLSendRecord> history = model.history(project);
    // Of the four records only 1 and 3 belong to this project: lamp2 merely starts with the name
    // and Lamp differs in case.
    QCOMPARE(history.size(), 2);
    QCOMPARE(history[0].result, u"3"_s);
    QCOMPARE(history[1].result, u"1"_s);
    QVERIFY(model.history(u"nothing"_s).isEmpty());
}

void TestSend::savesLandInTheOrderOfTheChanges()
{
    VLSend &model = VLSend::shared();
    for (int n = 0; n < 210; ++n)
        model.note(record(project, n), n % 2 ? std::optional(phone) : std::nullopt);
    QCOMPARE(model.book().history.size(), VLSendBook::historyLimit);
    // The book itself runs from oldest to newest, the reverse of history(). Of the numbers 0 to
    // 209 the oldest ten were dropped, so the first one left is 10, which makes the limit 200.
    QCOMPARE(model.book().history.first().result, u"10"_s);
    VLSend::waitForSaves();
    // If an older save landed after a newer one, the file would hold an earlier state and differ
    // from memory.
    QCOMPARE(VLSendBook::load(VLSend::file()), model.book());
    // Only the owner of the file may read or write it.
    QCOMPARE(modeOf(VLSend::file()), 0600);

    // remember changes the book without writing it; save writes it.
    model.remember(mac, std::nullopt);
    VLSend::waitForSaves();
    // The file still holds only the phone from the notes, although memory already has the Mac as
    // well.
    QCOMPARE(VLSendBook::load(VLSend::file()).devices.size(), 1);
    model.save();
    VLSend::waitForSaves();
    QCOMPARE(VLSendBook::load(VLSend::file()).devices.size(), 2);
}

void TestSend::rememberAnnouncesOnlyAChange()
{
    VLSend &model = VLSend::shared();
    QSignalSpy changed(&model, &VLSend::changed);
    model.remember(phone, std::nullopt);
    QCOMPARE(changed.size(), 1);
    // The same device with nothing new to store leaves the book as it was, so no second signal may
    // follow.
    model.remember(phone, std::nullopt);
    QCOMPARE(changed.size(), 1);
    // The Mac comes from the list passed in and the phone from the book, which makes two.
    QCOMPARE(model.merged({ mac }).size(), 2);
    // Being remembered is not being sent to: no date was given, so there is none to report.
    QCOMPARE(model.lastSent(phone.id), std::nullopt);
}

void TestSend::owner_data()
{
    QTest::addColumn<bool>("granted");
    QTest::newRow("confirmed") << true;
    QTest::newRow("cancelled") << false;
}

void TestSend::owner()
{
    QFETCH(bool, granted);
    // An optional keeps "not answered yet" apart from a refusal, which arrives as false.
    std::optional<bool> answer;
    VLSend::shared().owner(u"проверка"_s, [&answer](bool g) { answer = g; });
    QCOMPARE(m_owner->reasons, QStringList { u"проверка"_s });
    // The answer must not come before the owner has acted, so at this point it is still absent.
    QVERIFY(!answer);
    if (granted)
        m_owner->grant();
    else
        m_owner->refuse(u"cancelled"_s);
    QTRY_VERIFY(answer);
    QCOMPARE(*answer, granted);
}

void TestSend::twoWriters(int count)
{
    const QString ready = m_home->file(u"ready-"_s);
    const QString go = m_home->file(u"go"_s);
    auto a = startChild(u"notes"_s, { VLSend::file(), u"a"_s, QString::number(count), ready + u"a"_s, go });
    auto b = startChild(u"notes"_s, { VLSend::file(), u"b"_s, QString::number(count), ready + u"b"_s, go });
    // Both children must hold the old book before either writes. If one started late, it would
    // load the other's records and the test would no longer show two separate copies being
    // combined.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready + u"a"_s) && QFile::exists(ready + u"b"_s), 30000);
    QVERIFY(writeFile(go, "go"));
    QVERIFY(endedWell(*a));
    QVERIFY(endedWell(*b));
}

// Two apps that show the send views each have a model and a book of their own in memory; the file
// keeps what both noted.
void TestSend::twoProcessesKeepEachOthersRecords()
{
    constexpr int perWriter = 100;
    // A failed check inside the helper returns only from the helper, so the caller has to ask
    // whether the test has failed before it goes on.
    twoWriters(perWriter);
    if (QTest::currentTestFailed())
        return;
    const VLSendBook book = VLSendBook::load(VLSend::file());
    // Sets drop duplicates, so a size of 200 shows that no id or device was stored twice in place
    // of a missing one.
    QSet<QString> results, devices, ids;
    for (const VLSendRecord &r : book.history) {
        results.insert(r.result);
        ids.insert(r.id);
    }
    for (const VLKnownDevice &d : book.devices)
        devices.insert(d.id);
    // Two writers with 100 records each give 200, just as many as the book keeps, so a missing
    // record can't be put down to trimming.
    QCOMPARE(book.history.size(), 2 * perWriter);
    QCOMPARE(ids.size(), 2 * perWriter);
    QCOMPARE(book.devices.size(), 2 * perWriter);
    for (const QString &tag : { u"a"_s, u"b"_s }) {
        for (int n = 0; n < perWriter; ++n) {
            QVERIFY2(results.contains(tag + QString::number(n)), qPrintable(tag + QString::number(n)));
            QVERIFY2(devices.contains(tag + QString::number(n)), qPrintable(tag + QString::number(n)));
        }
    }
}

// Both writers found the same unreadable book: it is set aside once, whole, and both records stay.
void TestSend::twoProcessesSetAnUnreadableBookAsideOnce()
{
    // This is valid JSON, but the id is a number where a book has text, so it is the content that
    // can't be read as a book.
    const QByteArray broken = "{\"devices\": [], \"history\": [{\"id\": 1}]}";
    QVERIFY(writeFile(VLSend::file(), broken));
    twoWriters(1);
    if (QTest::currentTestFailed())
        return;
    const QDir folder = QFileInfo(VLSend::file()).absoluteDir();
    const QStringList aside = folder.entryList({ u"передачи.json.broken-*"_s }, QDir::Files);
    // The first writer to save moves the broken file away. The second loaded the same broken book,
    // but must then find a good one in its place and leave it there.
    QCOMPARE(aside.size(), 1);
    // The copy must match byte for byte, so nothing of the old content is lost.
    QCOMPARE(readFile(folder.filePath(aside.first())), broken);
    const VLSendBook book = VLSendBook::load(VLSend::file());
    QCOMPARE(book.history.size(), 2);
    QCOMPARE(book.devices.size(), 2);
}

void TestSend::aProcessThatEndsAtOnceKeepsItsRecord_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("quit") << u"quit"_s;
    QTest::newRow("return from main") << u"return"_s;
}

// The writer works in the background: an app that notes a send and then quits or simply ends
// still has the record in its book.
void TestSend::aProcessThatEndsAtOnceKeepsItsRecord()
{
    QFETCH(QString, how);
    // Whether the save is still under way when the process ends is a matter of timing, so one good
    // run would prove little.
    constexpr int runs = 6;
    int kept = 0;
    for (int run = 0; run < runs; ++run) {
        const QString id = VLSendRecord::newId();
        auto process = startChild(u"ends"_s, { VLSend::file(), id, how });
        QVERIFY(endedWell(*process));
        // Read as soon as the child has ended, since nothing can write its record after that. The
        // runs share one book, so each child also has to keep the records before its own.
        const QList<VLSendRecord> history = VLSendBook::load(VLSend::file()).history;
        kept += std::count_if(history.cbegin(), history.cend(), [&](const VLSendRecord &r) { return r.id == id; });
    }
    QCOMPARE(kept, runs);
}

// Another app holds the book's lock and never lets go: the app that ends does not wait for it
// longer than its quit allows.
void TestSend::theEndWaitsForABlockedWriterOnlySoLong()
{
    // The new home has no such folder yet, and it has to be there before the lock for a file
    // inside it is taken.
    QVERIFY(QDir().mkpath(QFileInfo(VLSend::file()).absolutePath()));
    // Held until this function returns, so the child can't get the lock at any point in its life.
    const FileLock held(VLSend::file());
    QVERIFY(held.held());
    QElapsedTimer timer;
    timer.start();
    auto process = startChild(u"ends"_s, { VLSend::file(), VLSendRecord::newId(), u"return"_s });
    // The child must still end normally with code 0, even though its record could not be saved.
    QVERIFY(endedWell(*process));
    // The 15 s cover the start of the child as well as its wait, so this is an upper bound and not
    // the exact limit.
    QVERIFY2(timer.elapsed() < 15000, qPrintable(QString::number(timer.elapsed())));
    // No book may appear, because writing without the lock could destroy what its holder is doing.
    QVERIFY(!QFile::exists(VLSend::file()));
}

int main(int argc, char **argv)
{
    // Checked before anything else is made, so a child never runs the suite and can't start
    // children of its own.
    const QString mode = qEnvironmentVariable(childMode);
    if (!mode.isEmpty())
        return child(argc, argv, mode);
    QCoreApplication app(argc, argv);
    TestSend test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_send.moc"
