/*
 * Checks how VLSend picks a file for a project, packs an app bundle, and sends the result by
 * AirDrop or to iCloud Drive. Sends go through the one shared model: a call sets a running or
 * failed status at once, background work follows, and the tests wait on that status before looking
 * at the history, the files and the test doubles. Because the model outlives each test, init()
 * lets leftover work finish and resets it, and cleanup() undoes the tool overrides. Sends to
 * iCloud Drive need its root folder to exist, so a test creates it first unless its absence is the
 * point.
 */
#include "Velmora/devices/Send.h"

#include "Velmora/core/Run.h"
#include "platform/ToolTable.h"
#include "tests/support/BackgroundWork.h"
#include "tests/support/FakeSharingService.h"
#include "tests/support/ScriptFolder.h"
#include "tests/support/ServiceDoubles.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestHome.h"

#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <atomic>
#include <sys/stat.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The key under which the tests look up both the status and the history, while the Cyrillic name
// below is what a history record must carry.
const QString project = u"lamp"_s;
const QString name = u"Лампа"_s;
const QString noSource
    = u"Нет ни .app, ни собранного apk/ipa. Поставь «На моё устройство» — Корвид сам соберёт под телефон."_s;
const QString icloudOffText = u"iCloud Drive не включён на этом Маке (Настройки → Apple ID → iCloud → iCloud Drive)"_s;
const QString choose = u"Выбери устройство в окне AirDrop…"_s;

// Sets a file's modification time to `seconds` after a fixed moment.
bool touch(const QString &path, int seconds)
{
    // ReadWrite does not truncate, so the content already written stays; the file has to be open
    // for its time to be set.
    QFile file(path);
    // For example, 2 seconds gives 1750000002. False means that either the open or the time change
    // failed.
    return file.open(QIODevice::ReadWrite)
        && file.setFileTime(
            QDateTime::fromSecsSinceEpoch(1750000000 + seconds, Qt::UTC), QFileDevice::FileModificationTime);
}

} // namespace

class TestSendShare : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase() once, and init() and cleanup() around every test function, again
    // for each data row, so rows do not share a home or a history.
    void initTestCase();
    void init();
    void cleanup();

    void source_data();
    void source();
    void prepareZipsTheBundleUnderItsOwnName();
    void prepareHandsOtherFilesOverAsTheyAre();
    void packingFails_data();
    void packingFails();

    void airdropAnswers_data();
    void airdropAnswers();
    void airdropWithoutTheService_data();
    void airdropWithoutTheService();
    void nothingToSend();

    void icloudCopiesRevealsAndReplaces();
    void icloudReplacesALinkWithoutWritingThroughIt();
    void icloudCopiesOnlyARegularFile_data();
    void icloudCopiesOnlyARegularFile();
    void icloudNeverFollowsASwappedFolder();
    void icloudPacksABundle();
    void icloudCopyThatFails();
    void icloudOff();

private:
    // A bundle "Lamp.app" with one file inside, under the home.
    QString bundle() const
    {
        // The result is empty when the write fails, so callers can tell a broken setup from a
        // broken send.
        const QString path = m_home->file(u"Apps/Lamp.app"_s);
        return writeFile(path + u"/Contents/Info.plist"_s, "<plist/>") ? path : QString();
    }
    QString apk(const QByteArray &content = "apk bytes") const
    {
        // A send that is given just the project folder finds the package here by itself, so tests
        // need not pass this path.
        const QString path = m_home->file(u"Projects/lamp/build/app/outputs/flutter-apk/lamp.apk"_s);
        return writeFile(path, content) ? path : QString();
    }
    // The temporary folders made so far by packing.
    static QStringList sendFolders()
    {
        // These are bare names, not paths, and the temporary folder may hold entries from
        // elsewhere, so they are useful only in comparison with m_foldersBefore.
        return QDir(QDir::tempPath()).entryList({ u"vl-send-*"_s }, QDir::Dirs | QDir::NoDotAndDotDot);
    }
    // With no entry for the project, value() gives a default-constructed status rather than an
    // error.
    static VLSendStatus current() { return VLSend::shared().status().value(project); }
    static QList<VLSendRecord> records() { return VLSend::shared().history(project); }
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ServiceDoubles> m_services;
    // Snapshot taken at the end of init(); cleanup() removes just the packing folders that are not
    // in it.
    QStringList m_foldersBefore;
};

void TestSendShare::initTestCase()
{
    // The book's path is set before the first shared() call, so the model first comes to life with
    // that path inside the temporary home.
    m_home = std::make_unique<TestHome>();
    VLSend::setFile(m_home->file(u"book.json"_s));
    VLSend::shared();
}

void TestSendShare::init()
{
    m_home.reset(); // its end points the homes back, so it goes before the next one comes
    m_home = std::make_unique<TestHome>();
    m_services = std::make_unique<ServiceDoubles>();
    VLSend::setFile(m_home->file(u"book.json"_s));
    // Work left from the previous test must end before the reset, or it could still change the
    // status or the history afterwards.
    QVERIFY(finishBackgroundWork(&VLSend::shared()));
    VLSend::shared().resetForTesting();
    m_foldersBefore = sendFolders();
}

void TestSendShare::cleanup()
{
    // Saves still under way write to the book in this test's home, which the next init() deletes.
    VLSend::waitForSaves();
    // Done here rather than in the test that sets an override, because a failed check returns from
    // the test early and would leave the false tool in place.
    ToolTable::resetForTesting();
    m_services.reset();
    // Packing leaves its folders for the receiver; the test's own go.
    for (const QString &folder : sendFolders())
        if (!m_foldersBefore.contains(folder))
            QDir(QDir::tempPath() + u"/"_s + folder).removeRecursively();
}

void TestSendShare::source_data()
{
    QTest::addColumn<QString>("app"); // relative to the home; empty: none given
    QTest::addColumn<bool>("withProject");
    QTest::addColumn<QStringList>("files"); // "relative path@seconds" under the project
    QTest::addColumn<QString>("expected"); // relative to the home; "-": none

    const QString p = u"Projects/lamp/"_s;
    // The package lies in a searched project, yet an existing bundle wins over it.
    QTest::newRow("the bundle when it exists")
        << u"Apps/Lamp.app"_s << true << QStringList { u"build/x.apk@9"_s } << u"Apps/Lamp.app"_s;
    // The times are 1 and 2, so dist/b.ipa is newer and is chosen although it comes from another
    // folder.
    QTest::newRow("a gone bundle: the newest package, without packing")
        << u"Apps/Gone.app"_s << true << QStringList { u"build/app/outputs/flutter-apk/a.apk@1"_s, u"dist/b.ipa@2"_s }
        << p + u"dist/b.ipa"_s;
    // The suffix is matched without regard to case, and a bundle inside build is passed over, so
    // the package dated 1 is the answer.
    QTest::newRow("capitals count, bundles do not")
        << QString() << true << QStringList { u"build/A.APK@1"_s, u"build/Lamp.app/x@5"_s } << p + u"build/A.APK"_s;
    // Both are dated 3. The dist file is listed and created first, so the expected result comes
    // from the search order of the folders, not from the order of creation.
    QTest::newRow("equal dates: the earlier folder")
        << QString() << true << QStringList { u"dist/b.ipa@3"_s, u"build/ios/ipa/a.ipa@3"_s }
        << p + u"build/ios/ipa/a.ipa"_s;
    // The hidden package is dated 4 against 3, so it wins by the ordinary rule.
    QTest::newRow("hidden entries too") << QString() << true
                                        << QStringList { u"build/.old.apk@4"_s, u"build/new.apk@3"_s }
                                        << p + u"build/.old.apk"_s;
    // One package lies a level below the searched folders and the other directly in the project
    // folder; neither is found.
    QTest::newRow("deeper folders are not searched")
        << QString() << true << QStringList { u"build/app/outputs/apk/debug/d.apk@9"_s, u"readme.apk@9"_s } << u"-"_s;
    // The package is still written to disk, but without a project path nothing leads to it.
    QTest::newRow("no project path") << u"Apps/Gone.app"_s << false << QStringList { u"dist/b.ipa@2"_s } << u"-"_s;
}

void TestSendShare::source()
{
    QFETCH(QString, app);
    QFETCH(bool, withProject);
    QFETCH(QStringList, files);
    QFETCH(QString, expected);
    // Apps/Lamp.app is on disk in every row, also in those that pass no app or name the missing
    // Apps/Gone.app.
    QVERIFY(!bundle().isEmpty());
    // An entry such as "dist/b.ipa@2" splits at the @ into the path "dist/b.ipa" and the time 2.
    for (const QString &file : files) {
        const QString path = m_home->file(u"Projects/lamp/"_s + file.section(QLatin1Char('@'), 0, 0));
        QVERIFY(writeFile(path, "x"));
        // The time is set after the write, since writing would set it to the present again.
        QVERIFY(touch(path, file.section(QLatin1Char('@'), 1).toInt()));
    }
    // An empty column becomes nullopt, which keeps "no app given" apart from "an app given that is
    // gone".
    const std::optional<QString> found = VLSend::source(app.isEmpty() ? std::nullopt : std::optional(m_home->file(app)),
        withProject ? std::optional(m_home->file(u"Projects/lamp"_s)) : std::nullopt);
    QCOMPARE(found, expected == u"-"_s ? std::nullopt : std::optional(m_home->file(expected)));
}

void TestSendShare::prepareZipsTheBundleUnderItsOwnName()
{
    const QString app = bundle();
    QVERIFY(!app.isEmpty());
    const std::optional<QString> zip = VLSend::prepare(app);
    QVERIFY(zip);
    const QFileInfo archive(*zip);
    QCOMPARE(archive.fileName(), u"Lamp.zip"_s);
    // A new private folder, named with an upper-case UUID.
    const QString folder = archive.absolutePath();
    QCOMPARE(QFileInfo(folder).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    QVERIFY2(QRegularExpression(u"^vl-send-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s)
                 .match(QFileInfo(folder).fileName())
                 .hasMatch(),
        qPrintable(folder));
    // Only the owner may enter the folder, whatever the permissions of the temporary folder around
    // it.
    QCOMPARE(modeOf(folder), 0700);

    // Unpacked, the archive's top folder is the bundle itself.
    const QString unpacked = m_home->file(u"unpacked"_s);
    QVERIFY(QDir().mkpath(unpacked));
    // ditto's -x with -k unpacks a zip archive, so the packing is checked by its content and not
    // just by its name.
    const VLRun::Out out
        = VLRun::run(ToolTable::path(u"/usr/bin/ditto"_s), { u"-x"_s, u"-k"_s, *zip, unpacked }, std::nullopt, 60);
    QCOMPARE(out.code, 0);
    QCOMPARE(QDir(unpacked).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList { u"Lamp.app"_s });
    QCOMPARE(readFile(unpacked + u"/Lamp.app/Contents/Info.plist"_s), QByteArray("<plist/>"));

    // Each packing gets a folder of its own.
    const std::optional<QString> again = VLSend::prepare(app + u"/"_s);
    QVERIFY(again && *again != *zip);
    // The second path ended in a slash, where a plain file name lookup would give an empty name;
    // the archive must still be called Lamp.zip.
    QCOMPARE(QFileInfo(*again).fileName(), u"Lamp.zip"_s);
}

void TestSendShare::prepareHandsOtherFilesOverAsTheyAre()
{
    const QString package = apk();
    // The very same path comes back, so a package is sent from where it was built and no copy is
    // made.
    QCOMPARE(VLSend::prepare(package), std::optional(package));
    // Only the exact extension "app" is a bundle.
    const QString upper = m_home->file(u"Apps/Lamp.APP"_s);
    QVERIFY(writeFile(upper, "x"));
    QCOMPARE(VLSend::prepare(upper), std::optional(upper));
    // No new packing folder may appear for either file.
    QCOMPARE(sendFolders(), m_foldersBefore);
}

void TestSendShare::packingFails_data()
{
    QTest::addColumn<bool>("icloud");
    QTest::newRow("AirDrop: no record") << false;
    QTest::newRow("iCloud Drive: a failed record") << true;
}

void TestSendShare::packingFails()
{
    QFETCH(bool, icloud);
    ScriptFolder tools;
    // Packing now runs this script, whose exit code 1 stands for a failed ditto; cleanup()
    // restores the table.
    ToolTable::setForTesting(u"/usr/bin/ditto"_s, tools.script("echo 'ditto: no space' >&2\nexit 1"));
    FakeSharing sharing;
    // Without the root the iCloud row would stop at the "not enabled" message and never reach the
    // packing.
    QVERIFY(QDir().mkpath(VLSend::icloudRoot()));
    const QString app = bundle();
    VLSend &model = VLSend::shared();
    if (icloud)
        model.icloud(project, name, app, std::nullopt);
    else
        model.airdrop(project, name, app, std::nullopt);
    // Read straight after the call, before the event loop has run, so the running status must be
    // set by the call itself.
    QCOMPARE(current().state, VLSendStatus::State::running);
    QCOMPARE(current().text, icloud ? u"Копирую Lamp.app в iCloud Drive…"_s : u"Упаковываю Lamp.app…"_s);
    QTRY_COMPARE(current().state, VLSendStatus::State::failed);
    // The two ways differ here: a failed packing leaves a record in the history for iCloud Drive,
    // while for AirDrop it changes only the status, as nothing has reached the sharing service
    // yet.
    if (icloud) {
        QCOMPARE(current(),
            (VLSendStatus {
                u"icloud"_s, VLSendStatus::State::failed, u"✗ iCloud Drive: не удалось упаковать"_s, {}, {} }));
        QCOMPARE(records().size(), 1);
        QCOMPARE(records().first().method, u"icloud"_s);
        QCOMPARE(records().first().target, u"iCloud Drive"_s);
        QVERIFY(!records().first().ok);
        QCOMPARE(records().first().result, current().text);
        QVERIFY(m_services->workspace.revealed.isEmpty());
    } else {
        QCOMPARE(current(),
            (VLSendStatus { u"airdrop"_s, VLSendStatus::State::failed, u"Не удалось упаковать Lamp.app"_s, {}, {} }));
        QVERIFY(records().isEmpty());
        QVERIFY(sharing.made.isEmpty());
    }
}

void TestSendShare::airdropAnswers_data()
{
    // Case 3 keeps the cancellation code but changes the error domain, so it shows that the code
    // alone decides.
    QTest::addColumn<int>("answer"); // 0 shared, 1 cancelled, 2 failed, 3 cancelled in another domain
    QTest::addColumn<bool>("fromThread");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text");

    QTest::newRow("shared") << 0 << false << true << u"✓ Передано по AirDrop"_s;
    QTest::newRow("shared, told on another thread") << 0 << true << true << u"✓ Передано по AirDrop"_s;
    QTest::newRow("cancelled") << 1 << false << false << u"Отменено"_s;
    QTest::newRow("cancelled, told on another thread") << 1 << true << false << u"Отменено"_s;
    QTest::newRow("failed") << 2 << false << false << u"✗ AirDrop: The device went out of range."_s;
    QTest::newRow("3072 in any domain is a cancellation") << 3 << false << false << u"Отменено"_s;
}

void TestSendShare::airdropAnswers()
{
    QFETCH(int, answer);
    QFETCH(bool, fromThread);
    QFETCH(bool, ok);
    QFETCH(QString, text);
    FakeSharing sharing;
    const QString package = apk();
    VLSend &model = VLSend::shared();
    model.airdrop(project, name, std::nullopt, m_home->file(u"Projects/lamp"_s));
    // The running text speaks of packing even for an apk, which is then handed over unchanged.
    QCOMPARE(current().text, u"Упаковываю lamp.apk…"_s);
    QTRY_COMPARE(current().text, choose);
    QCOMPARE(sharing.made.size(), 1);
    // A QPointer turns null when its object is destroyed, so the check below also shows that the
    // service is still alive while the share waits for an answer.
    QPointer<FakeSharingService> fake = sharing.made.first();
    QVERIFY(fake);
    QCOMPARE(fake->performed, QList<QUrl> { QUrl::fromLocalFile(package) });
    // The share counts as waiting, and has no record, until the service answers.
    QCOMPARE(model.airdropsWaiting(), 1);
    QVERIFY(records().isEmpty());

    // The system's answer, then a second one for the same share.
    auto tell = [fake, answer] {
        switch (answer) {
        case 0:
            fake->succeed();
            break;
        case 1:
            fake->cancel();
            break;
        case 2:
            fake->fail(u"The device went out of range."_s);
            break;
        default:
            // The signal is emitted directly so that the test can choose the code and the domain
            // itself.
            emit fake->didFail(fake->performed, SharingService::cancelledCode, u"SHErrorDomain"_s, u"Gone"_s);
        }
        // The second answer contradicts the first. After a success comes a "late" failure, and the
        // status must still read as passed on, with one record and not two.
        if (answer == 0)
            fake->fail(u"late"_s);
        else
            fake->succeed();
    };
    if (fromThread) {
        std::unique_ptr<QThread> thread(QThread::create(tell));
        thread->start();
        // wait() blocks without running this thread's event loop, so whatever the other thread
        // queued here is handled only by the waiting check that follows.
        QVERIFY(thread->wait(10000));
    } else {
        tell();
    }
    QTRY_VERIFY(current().state != VLSendStatus::State::running);
    // The remaining work is finished too, so that a wrongly accepted second answer would show in
    // the checks below.
    QVERIFY(finishBackgroundWork(&VLSend::shared()));
    QCOMPARE(current(),
        (VLSendStatus {
            u"airdrop"_s, ok ? VLSendStatus::State::done : VLSendStatus::State::failed, text, {}, std::nullopt }));
    QCOMPARE(model.airdropsWaiting(), 0);
    QCOMPARE(records().size(), 1);
    const VLSendRecord record = records().first();
    QCOMPARE(record.method, u"airdrop"_s);
    QCOMPARE(record.target, u"AirDrop"_s);
    QCOMPARE(record.name, name);
    QCOMPARE(record.ok, ok);
    QCOMPARE(record.result, text);
    QCOMPARE(record.version, QString());
    QVERIFY(!record.deviceId);
    // Comparing the id with its own upper-case form asserts that it contains no lower-case
    // letters.
    QCOMPARE(record.id, record.id.toUpper());
    // Saving runs in the background; only after this wait can the book on disk be expected to
    // equal the one in memory.
    VLSend::waitForSaves();
    QCOMPARE(VLSendBook::load(VLSend::file()), model.book());
}

void TestSendShare::airdropWithoutTheService_data()
{
    QTest::addColumn<bool>("available");
    QTest::newRow("no service") << false;
    QTest::newRow("the service refuses the file") << true;
}

void TestSendShare::airdropWithoutTheService()
{
    QFETCH(bool, available);
    // The second argument is false in both rows; what varies is whether a service exists at all.
    // Both must end in the same message.
    FakeSharing sharing(available, false);
    const QString package = apk();
    VLSend &model = VLSend::shared();
    model.airdrop(project, name, std::nullopt, m_home->file(u"Projects/lamp"_s));
    QTRY_COMPARE(current().state, VLSendStatus::State::failed);
    // The message ends with the full path, so the package can still be found and sent by hand.
    QCOMPARE(current().text, u"AirDrop недоступен — включи Wi-Fi и Bluetooth. Файл: "_s + package);
    // A share that never started must not stay counted as waiting, and it leaves no record.
    QCOMPARE(model.airdropsWaiting(), 0);
    QVERIFY(records().isEmpty());
}

void TestSendShare::nothingToSend()
{
    FakeSharing sharing;
    // With the root in place, the iCloud call fails for want of a source and not because iCloud
    // Drive is off.
    QVERIFY(QDir().mkpath(VLSend::icloudRoot()));
    VLSend &model = VLSend::shared();
    // A missing bundle and a project folder that was never created: both places are given and
    // neither yields a file. The failure is set within the call, so it is compared without
    // waiting.
    model.airdrop(project, name, m_home->file(u"Apps/Gone.app"_s), m_home->file(u"Projects/lamp"_s));
    QCOMPARE(current(), (VLSendStatus { u"airdrop"_s, VLSendStatus::State::failed, noSource, {}, {} }));
    model.icloud(project, name, std::nullopt, std::nullopt);
    QCOMPARE(current(), (VLSendStatus { u"icloud"_s, VLSendStatus::State::failed, noSource, {}, {} }));
    QVERIFY(finishBackgroundWork(&VLSend::shared()));
    QVERIFY(records().isEmpty());
    QVERIFY(sharing.made.isEmpty());
}

void TestSendShare::icloudCopiesRevealsAndReplaces()
{
    const QString package = apk("new build");
    const QString drop = VLSend::icloudRoot() + u"/Передачи/lamp.apk"_s;
    // The old file has 32 bytes and the new one 9, so writing over it without cutting it short
    // would leave 23 old bytes at the end and fail the comparison.
    QVERIFY(writeFile(drop, "the old one, longer than the new"));
    VLSend &model = VLSend::shared();
    model.icloud(project, name, std::nullopt, m_home->file(u"Projects/lamp"_s));
    QCOMPARE(current(),
        (VLSendStatus { u"icloud"_s, VLSendStatus::State::running, u"Копирую lamp.apk в iCloud Drive…"_s, {}, {} }));
    QTRY_COMPARE(current().state, VLSendStatus::State::done);
    QCOMPARE(current().text, u"✓ В iCloud Drive → Передачи → lamp.apk (выгрузится сам)"_s);
    QCOMPARE(readFile(drop), QByteArray("new build"));
    // The source must survive, as the send is a copy and not a move.
    QCOMPARE(readFile(package), QByteArray("new build"));
    QCOMPARE(m_services->workspace.revealed, QStringList { drop });
    QCOMPARE(records().size(), 1);
    QCOMPARE(records().first().target, u"iCloud Drive"_s);
    QVERIFY(records().first().ok);
    QCOMPARE(records().first().result, current().text);
}

void TestSendShare::icloudReplacesALinkWithoutWritingThroughIt()
{
    apk("new build");
    const QString elsewhere = m_home->file(u"elsewhere.apk"_s);
    QVERIFY(writeFile(elsewhere, "someone else's file"));
    const QString drop = VLSend::icloudRoot() + u"/Передачи/lamp.apk"_s;
    QVERIFY(QDir().mkpath(QFileInfo(drop).path()));
    // A link now occupies the very name the copy will use. Opening that name for writing would
    // follow it and overwrite the file elsewhere.
    QVERIFY(QFile::link(elsewhere, drop));
    VLSend::shared().icloud(project, name, std::nullopt, m_home->file(u"Projects/lamp"_s));
    QTRY_COMPARE(current().state, VLSendStatus::State::done);
    // The link itself has to be replaced by a regular file, with its old target left as it was.
    QVERIFY(!QFileInfo(drop).isSymLink());
    QCOMPARE(readFile(drop), QByteArray("new build"));
    QCOMPARE(readFile(elsewhere), QByteArray("someone else's file"));
}

void TestSendShare::icloudCopiesOnlyARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a pipe") << u"fifo"_s;
    QTest::newRow("a link to an endless device") << u"zero"_s;
}

void TestSendShare::icloudCopiesOnlyARegularFile()
{
    QFETCH(QString, kind);
    const QString path = m_home->file(u"Projects/lamp/build/app/outputs/flutter-apk/lamp.apk"_s);
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    // Opening a pipe to read can block until someone opens it to write, and /dev/zero never
    // reaches an end, so the copy must refuse both before reading.
    if (kind == u"fifo"_s)
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        QVERIFY(QFile::link(u"/dev/zero"_s, path));
    QVERIFY(QDir().mkpath(VLSend::icloudRoot()));
    VLSend::shared().icloud(project, name, std::nullopt, m_home->file(u"Projects/lamp"_s));
    // Neither hangs nor fills the disk: the send ends failed at once.
    QTRY_COMPARE(current().state, VLSendStatus::State::failed);
    // The choice of source lets both kinds through, as the message already names lamp.apk; it is
    // the copy step that turns them down.
    QCOMPARE(current().text, u"✗ iCloud Drive: не файл: lamp.apk"_s);
    QVERIFY(!QFileInfo::exists(VLSend::icloudRoot() + u"/Передачи/lamp.apk"_s));
    QVERIFY(m_services->workspace.revealed.isEmpty());
}

void TestSendShare::icloudNeverFollowsASwappedFolder()
{
    apk("new build");
    const QString drop = VLSend::icloudRoot() + u"/Передачи"_s;
    const QString real = VLSend::icloudRoot() + u"/real"_s;
    const QString elsewhere = m_home->file(u"elsewhere"_s);
    QVERIFY(QDir().mkpath(real));
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(QDir().mkpath(drop));
    // Another process keeps putting a link to another folder where the drop folder is, and the
    // folder back again.
    std::atomic<bool> stop = false;
    // One turn prepares the link, moves the real folder aside and puts the link in its place, then
    // undoes all of it. A send can therefore meet the folder, the link, or for a moment nothing
    // under that name.
    QThread *swapper = QThread::create([&] {
        const QByteArray name = QFile::encodeName(drop);
        const QByteArray aside = QFile::encodeName(drop + u".aside"_s);
        const QByteArray link = QFile::encodeName(drop + u".link"_s);
        while (!stop) {
            ::symlink(QFile::encodeName(elsewhere).constData(), link.constData());
            ::rename(name.constData(), aside.constData());
            ::rename(link.constData(), name.constData());
            // Yielding while the link is in place gives the send a better chance to run into it.
            QThread::yieldCurrentThread();
            ::rename(name.constData(), link.constData());
            ::rename(aside.constData(), name.constData());
            ::unlink(link.constData());
        }
    });
    swapper->start();
    // A round may rightly fail when the folder is away or is a link, so successes are counted
    // instead of being required each time.
    int done = 0;
    for (int round = 0; round < 30; ++round) {
        VLSend::shared().icloud(project, name, std::nullopt, m_home->file(u"Projects/lamp"_s));
        QTRY_VERIFY(current().state != VLSendStatus::State::running);
        done += current().state == VLSendStatus::State::done ? 1 : 0;
        QVERIFY(finishBackgroundWork(&VLSend::shared()));
    }
    // The thread looks at the flag only between turns, so after wait() the last swap has been
    // undone and the folders no longer change.
    stop = true;
    swapper->wait();
    delete swapper;
    QVERIFY2(QDir(elsewhere).isEmpty(), qPrintable(QDir(elsewhere).entryList().join(u", "_s)));
    // At least one send must succeed; otherwise an empty folder elsewhere would prove nothing,
    // since no copy was ever made.
    QVERIFY(done > 0);
}

void TestSendShare::icloudPacksABundle()
{
    QVERIFY(QDir().mkpath(VLSend::icloudRoot()));
    const QString app = bundle();
    VLSend::shared().icloud(project, name, app, std::nullopt);
    QTRY_COMPARE(current().state, VLSendStatus::State::done);
    // The message names the archive that was copied, Lamp.zip, although the send was started with
    // Lamp.app.
    QCOMPARE(current().text, u"✓ В iCloud Drive → Передачи → Lamp.zip (выгрузится сам)"_s);
    const QString drop = VLSend::icloudRoot() + u"/Передачи/Lamp.zip"_s;
    QVERIFY(QFileInfo(drop).isFile());
    QCOMPARE(m_services->workspace.revealed, QStringList { drop });
}

void TestSendShare::icloudCopyThatFails()
{
    apk();
    // "Передачи" is a file, so no folder can be made there.
    QVERIFY(writeFile(VLSend::icloudRoot() + u"/Передачи"_s, "x"));
    VLSend::shared().icloud(project, name, std::nullopt, m_home->file(u"Projects/lamp"_s));
    QTRY_COMPARE(current().state, VLSendStatus::State::failed);
    // The reason after the prefix varies, so only its presence is checked: the prefix has 16
    // characters, and more than 20 in all means at least 5 of explanation.
    QVERIFY2(
        current().text.startsWith(u"✗ iCloud Drive: "_s) && current().text.size() > 20, qPrintable(current().text));
    // Unlike a send with no source, a copy that was attempted and failed is kept in the history,
    // with the same text as the status.
    QCOMPARE(records().size(), 1);
    QVERIFY(!records().first().ok);
    QCOMPARE(records().first().result, current().text);
    QVERIFY(m_services->workspace.revealed.isEmpty());
}

void TestSendShare::icloudOff()
{
    apk();
    VLSend &model = VLSend::shared();
    // The round without a source expects the same message, so the check for iCloud Drive comes
    // before the search for a file.
    for (const bool withSource : { true, false }) {
        model.icloud(
            project, name, std::nullopt, withSource ? std::optional(m_home->file(u"Projects/lamp"_s)) : std::nullopt);
        QCOMPARE(current(), (VLSendStatus { u"icloud"_s, VLSendStatus::State::failed, icloudOffText, {}, {} }));
    }
    QVERIFY(finishBackgroundWork(&VLSend::shared()));
    QVERIFY(records().isEmpty());
    // The send must not create the root itself, or iCloud Drive would look enabled from then on.
    QVERIFY(!QFileInfo::exists(VLSend::icloudRoot()));
}

// This main makes a QCoreApplication, which supplies the event loop for the waiting checks without
// a display; the moc include is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestSendShare)
#include "tst_sendshare.moc"
