/*
 * Checks that VLSend::demo() fills the shared send model with sample versions, records, devices
 * and a status for one project, and that none of it reaches a book on disk. The model is a single
 * object for the whole process, so init() points it at a fresh home and temporary folder and
 * resets it before each case. cleanup() waits for pending saves and then puts TMPDIR back.
 */
#include "Velmora/devices/Send.h"

#include "Velmora/devices/Elsewhere.h"
#include "tests/support/BackgroundWork.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString project = u"lamp"_s;
const QString name = u"Лампа"_s;

// A record for any project, with a fixed date and the name equal to the project. It stands for
// real history that demo() may have to replace or leave alone.
VLSendRecord otherRecord(const QString &forProject)
{
    VLSendRecord r;
    r.date = QDateTime::fromSecsSinceEpoch(1761831600, Qt::UTC);
    r.project = forProject;
    r.name = forProject;
    r.method = u"airdrop"_s;
    r.target = u"AirDrop"_s;
    r.ok = true;
    return r;
}

} // namespace

// The send model's demonstration state for one project.
class TestSendDemo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fillsTheProjectsVersionsRecordsDevicesAndStatus();
    void replacesOnlyTheProjectsRecordsAndSavesNothing();

private:
    std::unique_ptr<TestHome> m_home;
    // TMPDIR as it was before init(), null when it was not set; cleanup() depends on the
    // difference.
    QByteArray m_oldTmp;
};

void TestSendDemo::init()
{
    // Assigning the new home directly would build it before the old one is destroyed, and the old
    // one's end would then undo the new one's setup.
    m_home.reset();
    m_home = std::make_unique<TestHome>();
    // The demonstration book goes to the temporary folder: one of this case's own.
    m_oldTmp = qgetenv("TMPDIR");
    QVERIFY(QDir().mkpath(m_home->file(u"tmp"_s)));
    qputenv("TMPDIR", QFile::encodeName(m_home->file(u"tmp"_s)));
    // Set before the model is touched, as the model loads its book when first used.
    VLSend::setFile(m_home->file(u"book/передачи.json"_s));
    // Work left from the case before must end before the reset, or its late result would land in
    // the fresh state.
    QVERIFY(finishBackgroundWork(&VLSend::shared()));
    VLElsewhere::shared().resetForTesting();
    VLSend::shared().resetForTesting();
}

void TestSendDemo::cleanup()
{
    // Has to come before TMPDIR changes back, so that a save under way still sees this case's
    // folders.
    VLSend::waitForSaves();
    if (m_oldTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", m_oldTmp);
}

void TestSendDemo::fillsTheProjectsVersionsRecordsDevicesAndStatus()
{
    VLSend &s = VLSend::shared();
    QSignalSpy changed(&s, &VLSend::changed);
    // Taken just before demo() reads the clock, so the ages below can come out slightly short but
    // hardly ever long.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    s.demo(project, name);
    // Versions, records, devices and status are all filled, yet listeners hear of it once.
    QCOMPARE(changed.count(), 1);

    // demo() also moves the model to a book of its own in the temporary folder, so later saves
    // can't touch the real one.
    QCOMPARE(VLSend::file(), m_home->file(u"tmp/vl-send-demo.json"_s));

    const VLSend::Versions versions = s.versions().value(project);
    QCOMPARE(versions.size(), 3);
    QCOMPARE(versions.value(VLDevice::Kind::mac), u"3.0.0 (412)"_s);
    QCOMPARE(versions.value(VLDevice::Kind::iphone), u"1.1.0 (24)"_s);
    QCOMPARE(versions.value(VLDevice::Kind::android), u"1.1.0 (24)"_s);
    const QHash<QString, QString> onPhones { { u"px"_s, u"1.0.0 (20)"_s } };
    QCOMPARE(s.korInstalled().value(project), onPhones);

    // Newest first: the iPhone install, the cancelled AirDrop, the iCloud copy.
    const QList<VLSendRecord> history = s.history(project);
    QCOMPARE(history.size(), 3);
    // Seconds: 40 minutes is 2400, 3 hours 10800, 26 hours 93600.
    const qint64 ago[] = { 40 * 60, 3 * 3600, 26 * 3600 };
    const QString methods[] = { u"device"_s, u"airdrop"_s, u"icloud"_s };
    const QString targets[] = { u"iPhone Arvid Orlin"_s, u"AirDrop"_s, u"iCloud Drive"_s };
    const bool oks[] = { true, false, true };
    const QString results[] = { u"✓ Установлено"_s, u"Отменено"_s, QString() };
    for (int i = 0; i < 3; ++i) {
        const VLSendRecord &r = history[i];
        QCOMPARE(r.method, methods[i]);
        QCOMPARE(r.target, targets[i]);
        QCOMPARE(r.ok, oks[i]);
        QCOMPARE(r.result, results[i]);
        QCOMPARE(r.project, project);
        QCOMPARE(r.name, name);
        // Positive because the record is older than `before`. Two seconds either way allow for the
        // time the call takes and for rounding.
        const qint64 age = r.date.secsTo(before);
        QVERIFY2(age >= ago[i] - 2 && age <= ago[i] + 2, qPrintable(QString::number(age)));
    }
    QCOMPARE(history[0].deviceId, std::optional<QString>(u"ip"_s));
    QCOMPARE(history[0].version, u"1.1.0 (24)"_s);
    // Just the install on a phone names a device and a version; the AirDrop and iCloud records
    // leave both out.
    QVERIFY(!history[1].deviceId && !history[2].deviceId);
    QVERIFY(history[1].version.isEmpty() && history[2].version.isEmpty());
    QVERIFY(history[0].id != history[1].id && history[1].id != history[2].id);

    const QList<VLKnownDevice> &known = s.book().devices;
    QCOMPARE(known.size(), 2);
    QCOMPARE(known[0].id, u"ip"_s);
    QCOMPARE(known[0].name, u"iPhone Arvid Orlin"_s);
    QCOMPARE(known[0].kind, u"iphone"_s);
    // The same 40 minutes as the newest record: the phone's last send is that install.
    QVERIFY(known[0].last && qAbs(known[0].last->secsTo(before) - 40 * 60) <= 2);
    QCOMPARE(known[1].id, u"mini"_s);
    QCOMPARE(known[1].name, u"Mac mini (офис)"_s);
    QCOMPARE(known[1].kind, u"mac"_s);
    // Five days ago, although no record of this project mentions the Mac mini.
    QVERIFY(known[1].last && qAbs(known[1].last->secsTo(before) - 5 * 86400) <= 2);

    const VLSendStatus status = s.status().value(project);
    QCOMPARE(status.method, u"link"_s);
    QCOMPARE(status.state, VLSendStatus::State::done);
    QCOMPARE(status.text, u"✓ iPhone: открой на телефоне или наведи камеру на QR. Действует до 30.10 16:40."_s);
    QVERIFY(!status.offerBuild);
    QCOMPARE(status.links.size(), 1);
    QCOMPARE(status.links[0].label, u"Дома (та же Wi-Fi)"_s);
    // The installer's link form: project, platform, expiry and signature, on the home network.
    const QRegularExpression form(
        u"^https://(192\\.168|10\\.|172\\.(1[6-9]|2[0-9]|3[01]))[0-9.]*:4791/i/lamp\\.ios\\.1793350800\\.Wd7m$"_s);
    // The host depends on the machine, so the form accepts the private ranges, 172.16 to 172.31
    // among them, and fixes port, path and ending. QVERIFY keeps the address out of a failure's
    // output.
    QVERIFY(form.match(status.links[0].address).hasMatch());
}

void TestSendDemo::replacesOnlyTheProjectsRecordsAndSavesNothing()
{
    VLSend &s = VLSend::shared();
    // "lampion" begins with "lamp", so matching projects by prefix would wrongly remove this
    // record.
    s.note(otherRecord(u"lampion"_s), std::nullopt);
    s.note(otherRecord(project), std::nullopt);
    // The two notes must be on disk before the file is read as the reference.
    VLSend::waitForSaves();
    const QByteArray book = readFile(m_home->file(u"book/передачи.json"_s));
    QVERIFY(!book.isEmpty());

    s.demo(project, name);
    // The second call replaces what the first put in: three records remain, not six, and the noted
    // one is gone as well.
    s.demo(project, name);
    VLSend::waitForSaves();

    QCOMPARE(s.history(project).size(), 3);
    QCOMPARE(s.history(u"lampion"_s).size(), 1);
    // Byte for byte the book from before the demonstration, after waiting for any save it could
    // have started.
    QCOMPARE(readFile(m_home->file(u"book/передачи.json"_s)), book);
    // file() now names the demonstration's own book, and that was never written either.
    QVERIFY(!QFile::exists(VLSend::file()));
}

QTEST_GUILESS_MAIN(TestSendDemo)
#include "tst_senddemo.moc"
