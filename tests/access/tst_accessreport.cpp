/*
 * Checks how permission reports are written, merged and read back as one JSON file per bundle.
 * init() points VLAccess at a folder inside a new temporary directory and clears the main bundle,
 * and the tests then drive save, load, report, remember and reports against it. Some tests plant
 * files by hand through write(), others look at the stored bytes through read() and json(), so the
 * file form is checked apart from the loader. The reports folder, the main bundle and the class
 * registry are process-wide, which is why cleanup() puts them back after each test.
 */
#include "Velmora/access/AccessReport.h"
#include "Velmora/core/AccessLanguage.h"
#include "Velmora/core/IsoDate.h"
#include "platform/Bundle.h"
#include "platform/ClassRegistry.h"
#include "support/FakePermissionBackend.h"
#include "support/HostileFiles.h"
#include "support/MemoryPeak.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

// The hub's permission reports: their file form, the merge of a report step with the answers
// already stored, recording answers and reading every report back.
class TestAccessReport : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void datesAreWholeSecondsInUtc();
    void onlyTheStrictDateFormReads_data();
    void onlyTheStrictDateFormReads();
    void savedFileHasSortedKeysAndLeavesAbsentFieldsOut();
    void foreignStateTextReadsUnknown();
    void reportStepMerge_data();
    void reportStepMerge();
    void reportStepDropsUnlistedKindsAndKeepsAskedAndPath();
    void appOutsideTheCatalogueWritesNothing();
    void reportingAboutItselfStartsTheWizardStarter();
    void rememberKeepsTheFirstAskedDate();
    void reportsAreKeyedByTheirInnerBundle();
    void bundleNeverLeadsOutOfTheFolder();
    void hostileReportFileReadsAsNone_data();
    void hostileReportFileReadsAsNone();

private:
    QByteArray read(const QString &bundle) const;
    QJsonObject json(const QString &bundle) const;
    void write(const QString &name, const QByteArray &data) const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestAccessReport::init()
{
    // Replacing the pointer deletes the previous test's directory, so no report carries over from
    // one test to the next.
    m_dir = std::make_unique<QTemporaryDir>();
    // A folder that does not exist yet: saving creates it.
    VLAccess::setReportsDir(m_dir->filePath(QStringLiteral("hub/access")));
    // An empty main bundle means a report call without a bundle has no identity to fall back on;
    // the test that needs one sets its own.
    Bundle::setMain(Bundle());
}

void TestAccessReport::cleanup()
{
    VLAccess::setReportsDir({});
    Bundle::setMain(Bundle());
    // Removed after every test, not just the one that registers it, so a test that stops at a
    // failed check leaves no starter behind.
    ClassRegistry::removeForTesting(QString::fromLatin1(VLAccess::firstRunStarterClass));
}

// Gives the stored bytes, or an empty array when the file can't be opened. Through json() a
// missing or malformed file therefore becomes an empty object, and the value checks that follow
// fail instead of crashing.
QByteArray TestAccessReport::read(const QString &bundle) const
{
    QFile file(VLAccess::reportFile(bundle));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject TestAccessReport::json(const QString &bundle) const
{
    return QJsonDocument::fromJson(read(bundle)).object();
}

// Plants a file under a free name and with free content, bypassing VLAccess::save, so tests can
// offer what the saver would not produce.
void TestAccessReport::write(const QString &name, const QByteArray &data) const
{
    // init() names a folder that does not exist yet, and opening a file for writing does not
    // create its parents.
    QDir().mkpath(VLAccess::reportsDir());
    QFile file(VLAccess::reportsDir() + QLatin1Char('/') + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

void TestAccessReport::datesAreWholeSecondsInUtc()
{
    // The 700 ms are there to show that the fraction is cut off, not rounded: 10:00:00.700 is
    // written as 10:00:00.
    const QDateTime moment(QDate(2024, 3, 5), QTime(10, 0, 0, 700), Qt::UTC);
    QCOMPARE(VLAccess::reportDate(moment), QStringLiteral("2024-03-05T10:00:00Z"));
    // Another zone is written as the same instant in UTC.
    QCOMPARE(VLAccess::reportDate(moment.toOffsetFromUtc(3 * 3600)), QStringLiteral("2024-03-05T10:00:00Z"));
    const auto back = VLIsoDate::parse(QStringLiteral("2024-03-05T10:00:00Z"));
    QVERIFY(back);
    // Compared as seconds since the epoch, so only the instant counts and not how each value
    // stores its zone.
    QCOMPARE(back->toSecsSinceEpoch(), QDateTime(QDate(2024, 3, 5), QTime(10, 0), Qt::UTC).toSecsSinceEpoch());
}

// Each failing row departs from the accepted form in one respect. The offset row names the same
// instant as the good row and is still refused, and 30 February has the right shape but is no real
// date.
void TestAccessReport::onlyTheStrictDateFormReads_data()
{
    QTest::addColumn<QString>("checked");
    QTest::addColumn<bool>("loads");
    QTest::newRow("whole seconds") << "2024-03-05T10:00:00Z" << true;
    QTest::newRow("fraction") << "2024-03-05T10:00:00.700Z" << false;
    QTest::newRow("offset") << "2024-03-05T10:00:00+00:00" << false;
    QTest::newRow("no zone") << "2024-03-05T10:00:00" << false;
    QTest::newRow("no seconds") << "2024-03-05T10:00Z" << false;
    QTest::newRow("impossible day") << "2024-02-30T10:00:00Z" << false;
    QTest::newRow("space") << "2024-03-05 10:00:00Z" << false;
}

void TestAccessReport::onlyTheStrictDateFormReads()
{
    QFETCH(QString, checked);
    QFETCH(bool, loads);
    // The date is the only part that varies; the empty states object is acceptable, as the good
    // row shows by loading.
    const QString text
        = QStringLiteral(R"({"bundle": "app.x", "app": "X", "checked": "%1", "states": {}})").arg(checked);
    write(QStringLiteral("app.x.json"), text.toUtf8());
    // The optional is turned into a bool because only success or refusal matters here, not the
    // content.
    QCOMPARE(bool(VLAccess::load(QStringLiteral("app.x"))), loads);

    // A bad date among the asked ones spoils the whole file as well.
    const QString asked = QStringLiteral(
        R"({"bundle": "app.y", "app": "Y", "checked": "2024-03-05T10:00:00Z", "states": {}, "asked": {"camera": "%1"}})")
                              .arg(checked);
    write(QStringLiteral("app.y.json"), asked.toUtf8());
    QCOMPARE(bool(VLAccess::load(QStringLiteral("app.y"))), loads);
}

// Saves the same report twice, first without the optional fields and then with them, and checks
// key order on the raw bytes because a parsed object would no longer show it.
void TestAccessReport::savedFileHasSortedKeysAndLeavesAbsentFieldsOut()
{
    VLAccessReport report;
    report.bundle = QStringLiteral("app.orlin.parcelo");
    report.app = QStringLiteral("Tossline");
    report.checked = QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0, 700), Qt::UTC);
    report.states = { { QStringLiteral("screen"), QStringLiteral("granted") },
        { QStringLiteral("camera"), QStringLiteral("denied") } };
    VLAccess::save(report);

    const QByteArray bare = read(report.bundle);
    // This searches the whole file and not only its keys, so the bundle, name and states used
    // above must not contain these words.
    QVERIFY(!bare.contains("asked"));
    QVERIFY(!bare.contains("path"));
    QVERIFY(bare.contains("\"checked\" : \"2024-03-05T10:00:00Z\""));
    QVERIFY(bare.indexOf("\"app\"") < bare.indexOf("\"bundle\""));
    QVERIFY(bare.indexOf("\"bundle\"") < bare.indexOf("\"checked\""));
    QVERIFY(bare.indexOf("\"camera\"") < bare.indexOf("\"screen\""));
    // The mask covers the read, write and execute bits of group and others. Together they must be
    // zero: a report is readable by its owner alone.
    QCOMPARE(QFile::permissions(VLAccess::reportFile(report.bundle)) & 0x0077, QFileDevice::Permissions());

    report.asked = QMap<QString, QDateTime> { { QStringLiteral("screen"), report.checked },
        { QStringLiteral("camera"), report.checked } };
    report.path = QStringLiteral("/Applications/Tossline.app");
    VLAccess::save(report);
    const QByteArray full = read(report.bundle);
    QVERIFY(full.indexOf("\"asked\"") < full.indexOf("\"bundle\""));
    QVERIFY(full.indexOf("\"checked\"") < full.indexOf("\"path\""));
    QVERIFY(full.indexOf("\"path\"") < full.indexOf("\"states\""));

    const auto back = VLAccess::load(report.bundle);
    QVERIFY(back);
    // The report in memory still holds 10:00:00.700 while the file holds whole seconds, so both
    // kinds of date are set to 10:00:00 before the comparison.
    report.checked = QDateTime(QDate(2024, 3, 5), QTime(10, 0), Qt::UTC);
    report.asked = QMap<QString, QDateTime> { { QStringLiteral("screen"), report.checked },
        { QStringLiteral("camera"), report.checked } };
    QCOMPARE(*back, report);
}

// A state word that isn't recognised does not spoil the file, unlike a bad date: the report loads
// and only that kind reads unknown. A kind missing from the states reads unknown too, and having a
// state does not by itself count as having been asked.
void TestAccessReport::foreignStateTextReadsUnknown()
{
    write(QStringLiteral("app.x.json"),
        R"({"bundle": "app.x", "app": "X", "checked": "2024-03-05T10:00:00Z", "states": {"camera": "maybe", "screen": "denied"}})");
    const auto report = VLAccess::load(QStringLiteral("app.x"));
    QVERIFY(report);
    QCOMPARE(report->state(VLAccessKind::camera), VLAccessState::unknown);
    QCOMPARE(report->state(VLAccessKind::screen), VLAccessState::denied);
    QCOMPARE(report->state(VLAccessKind::microphone), VLAccessState::unknown);
    QVERIFY(!report->wasAsked(VLAccessKind::screen));
}

// Two rules are spelled out here. For the camera, a stored answer wins only if the kind was asked
// and the report is not older than the step's own second; otherwise the live status is taken. For
// the local network the live column plays no part: the stored state is kept if the kind was asked,
// whatever its age, and is unknown if not.
void TestAccessReport::reportStepMerge_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("checkedOffset"); // seconds from now of the stored report
    QTest::addColumn<int>("live"); // the camera's capture status
    QTest::addColumn<QString>("expected");

    const int denied = int(PermissionBackend::CaptureStatus::denied);
    const int granted = int(PermissionBackend::CaptureStatus::authorized);
    // Stored denied against live granted: the stored answer stays because it was asked for and its
    // date is not in the past. The 5 seconds ahead keep that true even if the clock moves on
    // between saving and reporting.
    QTest::newRow("answer of this second wins") << "camera"
                                                << "denied" << true << 5 << granted << "denied";
    QTest::newRow("same second, never asked: live") << "camera"
                                                    << "denied" << false << 5 << granted << "granted";
    QTest::newRow("earlier answer: live") << "camera"
                                          << "granted" << true << -60 << denied << "denied";
    QTest::newRow("earlier, never asked: live") << "camera"
                                                << "granted" << false << -60 << denied << "denied";
    // The stored answer still takes precedence, so the foreign word turns into unknown instead of
    // giving way to the live granted.
    QTest::newRow("answer of this second, foreign text") << "camera"
                                                         << "maybe" << true << 5 << granted << "unknown";
    // A minute old, yet kept; the camera row with the same age and an asked date takes the live
    // status instead.
    QTest::newRow("local network asked keeps granted") << "localNetwork"
                                                       << "granted" << true << -60 << granted << "granted";
    QTest::newRow("local network never asked") << "localNetwork"
                                               << "granted" << false << -60 << granted << "unknown";
    QTest::newRow("local network asked, foreign text") << "localNetwork"
                                                       << "maybe" << true << -60 << granted << "unknown";
}

void TestAccessReport::reportStepMerge()
{
    QFETCH(QString, kind);
    QFETCH(QString, stored);
    QFETCH(bool, asked);
    QFETCH(int, checkedOffset);
    QFETCH(int, live);
    QFETCH(QString, expected);

    PermissionBackendDouble backend;
    backend.backend.video = PermissionBackend::CaptureStatus(live);
    const QDateTime checked = QDateTime::currentDateTimeUtc().addSecs(checkedOffset);
    VLAccessReport old;
    old.bundle = QStringLiteral("app.x");
    old.app = QStringLiteral("X");
    old.checked = checked;
    old.states = { { kind, stored } };
    // The asked date lies an hour before the checked one. The row where the stored answer wins
    // thus shows that freshness is judged by the checked date, not by when the user was asked.
    if (asked)
        old.asked = QMap<QString, QDateTime> { { kind, checked.addSecs(-3600) } };
    VLAccess::save(old);

    // Dereferenced without a check, so every kind in the data rows must be a raw value that
    // kindFromRaw knows.
    const VLAccessKind k = *VLAccess::kindFromRaw(kind);
    VLAccess::report(QStringLiteral("app.x"), QStringLiteral("X"), QList<VLAccessKind> { k }, true);
    const auto now = VLAccess::load(QStringLiteral("app.x"));
    QVERIFY(now);
    QCOMPARE(now->states.value(kind), expected);
    // Whichever state wins, the merge neither adds nor loses the asked mark.
    QCOMPARE(now->wasAsked(k), asked);
}

// The step lists only the microphone while the stored report also has the camera. States are
// rebuilt from the listed kinds, the name is replaced, and the asked dates and path are carried
// over.
void TestAccessReport::reportStepDropsUnlistedKindsAndKeepsAskedAndPath()
{
    PermissionBackendDouble backend;
    backend.backend.audio = PermissionBackend::CaptureStatus::notDetermined;
    const QDateTime asked(QDate(2024, 3, 5), QTime(9, 7), Qt::UTC);
    VLAccessReport old;
    old.bundle = QStringLiteral("app.x");
    old.app = QStringLiteral("Old name");
    old.checked = asked;
    old.states = { { QStringLiteral("camera"), QStringLiteral("granted") },
        { QStringLiteral("microphone"), QStringLiteral("denied") } };
    old.asked = QMap<QString, QDateTime> { { QStringLiteral("camera"), asked } };
    old.path = QStringLiteral("/Applications/X.app");
    VLAccess::save(old);

    // One second of slack, because the saved date loses its fraction: a step at 10:00:05.700 is
    // stored as 10:00:05, which would be earlier than a limit taken at 10:00:05.650.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    VLAccess::report(
        QStringLiteral("app.x"), QStringLiteral("X"), QList<VLAccessKind> { VLAccessKind::microphone }, true);
    const auto now = VLAccess::load(QStringLiteral("app.x"));
    QVERIFY(now);
    QCOMPARE(now->app, QStringLiteral("X"));
    // The microphone's stored denied gives way to the live status, since that kind was never
    // asked, and the camera's state is gone.
    QCOMPARE(
        now->states, (QMap<QString, QString> { { QStringLiteral("microphone"), QStringLiteral("notDetermined") } }));
    // The camera's asked date survives although its state was dropped, so leaving a kind out of
    // one step does not forget that the user was asked.
    QCOMPARE(now->asked, old.asked);
    QCOMPARE(now->path, old.path);
    QVERIFY(now->checked >= before);
}

// With neither a name nor a list of kinds passed, and a bundle the catalogue does not hold, there
// is nothing to report on. Not even the folder may appear, which shows that the step gives up
// before it touches the disk.
void TestAccessReport::appOutsideTheCatalogueWritesNothing()
{
    VLAccess::report(QStringLiteral("com.example.stranger"), std::nullopt, std::nullopt, true);
    QVERIFY(!QFile::exists(VLAccess::reportFile(QStringLiteral("com.example.stranger"))));
    QVERIFY(!QDir(VLAccess::reportsDir()).exists());

    // No bundle at all: nothing either.
    VLAccess::report(std::nullopt, std::nullopt, QList<VLAccessKind> { VLAccessKind::camera }, true);
    QVERIFY(!QDir(VLAccess::reportsDir()).exists());
}

void TestAccessReport::reportingAboutItselfStartsTheWizardStarter()
{
    PermissionBackendDouble backend;
    backend.backend.automationCode = 0;
    int starts = 0;
    // The starter only counts its calls. It refers to a local of this test, so the entry must not
    // outlive it for long; cleanup() removes it.
    ClassRegistry::add(QString::fromLatin1(VLAccess::firstRunStarterClass), [&starts] { ++starts; });
    Bundle bundle;
    bundle.identifier = QStringLiteral("app.orlin.parcelo");
    bundle.path = QStringLiteral("/opt/tossline");
    bundle.app = true;
    bundle.info = { { QStringLiteral("CFBundleDisplayName"), QStringLiteral("Tossline") } };
    // Both calls below run against this main bundle, and whether the reported bundle matches its
    // identifier decides if the starter runs and the path is stored.
    Bundle::setMain(bundle);

    // About another app: no start, no path.
    VLAccess::report(QStringLiteral("app.orlin.other"), QStringLiteral("Other"),
        QList<VLAccessKind> { VLAccessKind::automation }, true);
    QCOMPARE(starts, 0);
    QVERIFY(!VLAccess::load(QStringLiteral("app.orlin.other"))->path);

    // Nothing is passed, so the bundle and path come from the main bundle and the name from its
    // CFBundleDisplayName. The kinds are filled in as well, and automation is among them.
    VLAccess::report(std::nullopt, std::nullopt, std::nullopt, true);
    QCOMPARE(starts, 1);
    const QJsonObject object = json(QStringLiteral("app.orlin.parcelo"));
    QCOMPARE(object.value(QStringLiteral("app")).toString(), QStringLiteral("Tossline"));
    QCOMPARE(object.value(QStringLiteral("path")).toString(), QStringLiteral("/opt/tossline"));
    QCOMPARE(object.value(QStringLiteral("states")).toObject().value(QStringLiteral("automation")).toString(),
        QStringLiteral("granted"));
    // Reporting a state is not asking the user, so a first report carries no asked dates.
    QVERIFY(!object.contains(QStringLiteral("asked")));
}

// Three answers in a row for one app. The state, name and checked date follow the latest call, a
// call without a path keeps the stored one, and each kind keeps the date it was first asked.
void TestAccessReport::rememberKeepsTheFirstAskedDate()
{
    const QDateTime first(QDate(2024, 3, 5), QTime(9, 7, 1, 500), Qt::UTC);
    // 90 seconds after 09:07:01.500 is 09:08:31.500, which is stored as 09:08:31.
    const QDateTime second = first.addSecs(90);
    VLAccess::remember(VLAccessKind::camera, VLAccessState::denied, QStringLiteral("app.x"), QStringLiteral("X"),
        QStringLiteral("/Applications/X.app"), first);
    // The camera is answered again: its state moves from denied to granted, but its asked date
    // must stay at 09:07:01.
    VLAccess::remember(VLAccessKind::camera, VLAccessState::granted, QStringLiteral("app.x"), QStringLiteral("X 2"),
        std::nullopt, second);
    // An undecided answer is recorded too, and since the screen was not asked before, its asked
    // date is that of this call.
    VLAccess::remember(VLAccessKind::screen, VLAccessState::notDetermined, QStringLiteral("app.x"),
        QStringLiteral("X 2"), std::nullopt, second);

    const QJsonObject object = json(QStringLiteral("app.x"));
    QCOMPARE(object.value(QStringLiteral("app")).toString(), QStringLiteral("X 2"));
    QCOMPARE(object.value(QStringLiteral("checked")).toString(), QStringLiteral("2024-03-05T09:08:31Z"));
    QCOMPARE(object.value(QStringLiteral("path")).toString(), QStringLiteral("/Applications/X.app"));
    const QJsonObject states = object.value(QStringLiteral("states")).toObject();
    QCOMPARE(states.value(QStringLiteral("camera")).toString(), QStringLiteral("granted"));
    QCOMPARE(states.value(QStringLiteral("screen")).toString(), QStringLiteral("notDetermined"));
    const QJsonObject asked = object.value(QStringLiteral("asked")).toObject();
    QCOMPARE(asked.value(QStringLiteral("camera")).toString(), QStringLiteral("2024-03-05T09:07:01Z"));
    QCOMPARE(asked.value(QStringLiteral("screen")).toString(), QStringLiteral("2024-03-05T09:08:31Z"));
}

// Of the six files in the folder only two are counted. The others drop out without an error and
// without hiding the good ones.
void TestAccessReport::reportsAreKeyedByTheirInnerBundle()
{
    // The file name says "renamed", so finding this report under app.orlin.parcelo shows that the
    // key is taken from the content.
    write(QStringLiteral("renamed.json"),
        R"({"bundle": "app.orlin.parcelo", "app": "Tossline", "checked": "2024-03-05T10:00:00Z", "states": {}})");
    write(QStringLiteral("broken.json"), "{");
    write(QStringLiteral("fraction.json"),
        R"({"bundle": "app.f", "app": "F", "checked": "2024-03-05T10:00:00.5Z", "states": {}})");
    // The content would load; it is the name without the .json ending that keeps it out.
    write(QStringLiteral("notes.txt"),
        R"({"bundle": "app.t", "app": "T", "checked": "2024-03-05T10:00:00Z", "states": {}})");
    // A state that is not a string spoils the whole file, whereas an unfamiliar word, which is
    // still a string, only reads unknown.
    write(QStringLiteral("wrong.json"),
        R"({"bundle": "app.w", "app": "W", "checked": "2024-03-05T10:00:00Z", "states": {"camera": 1}})");
    VLAccess::remember(VLAccessKind::camera, VLAccessState::granted, QStringLiteral("app.x"), QStringLiteral("X"),
        std::nullopt, QDateTime::currentDateTimeUtc());

    const QHash<QString, VLAccessReport> all = VLAccess::reports();
    QCOMPARE(all.size(), 2);
    QVERIFY(all.contains(QStringLiteral("app.orlin.parcelo")));
    QCOMPARE(all.value(QStringLiteral("app.orlin.parcelo")).app, QStringLiteral("Tossline"));
    QCOMPARE(all.value(QStringLiteral("app.x")).state(VLAccessKind::camera), VLAccessState::granted);

    // A folder that does not exist counts as having no reports.
    VLAccess::setReportsDir(m_dir->filePath(QStringLiteral("missing")));
    QVERIFY(VLAccess::reports().isEmpty());
}

// A bundle doubles as a file name, so "../escaped" would end up beside the access folder, in hub.
// Both writers, remember and report, must refuse it.
void TestAccessReport::bundleNeverLeadsOutOfTheFolder()
{
    VLAccess::remember(VLAccessKind::camera, VLAccessState::granted, QStringLiteral("../escaped"), QStringLiteral("X"),
        std::nullopt, QDateTime::currentDateTimeUtc());
    VLAccess::report(
        QStringLiteral("../escaped"), QStringLiteral("X"), QList<VLAccessKind> { VLAccessKind::camera }, true);
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("hub/escaped.json"))));
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("hub/access/../escaped.json"))));
    // Nothing may be stored inside the folder under an altered name either.
    QVERIFY(VLAccess::reports().isEmpty());
}

void TestAccessReport::hostileReportFileReadsAsNone_data()
{
    HostileFiles::addRows();
}

void TestAccessReport::hostileReportFileReadsAsNone()
{
    // Something else where the app's own report belongs: the read gives none at once, and the
    // report step that starts from it writes a good report over it.
    QFETCH(QString, kind);
    const QString bundle = QStringLiteral("app.orlin.parcelo");
    // The folder has to exist first, because the hostile item is put exactly where the report file
    // would be.
    QVERIFY(QDir().mkpath(VLAccess::reportsDir()));
    const QString path = VLAccess::reportFile(bundle);
    QVERIFY(HostileFiles::make(kind, path));
    // Reset once the item is in place, so that making it does not count towards the peak checked
    // at the end.
    QVERIFY(MemoryPeak::reset());
    QElapsedTimer clock;
    clock.start();
    std::optional<VLAccessReport> loaded;
    // Opening a FIFO for reading can wait for a writer without end. The second callback is there
    // to release it, so that a blocked read can end and the test can fail instead of hanging.
    QVERIFY(HostileFiles::returnsWithin(
        100, [&] { loaded = VLAccess::load(bundle); }, [&] { HostileFiles::releaseFifo(path); }));
    QVERIFY(!loaded);
    QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
    // The step both reads the item and replaces it on disk, so its limit is far wider than that of
    // the read alone.
    QVERIFY(HostileFiles::returnsWithin(
        5000,
        [&] {
            VLAccess::report(bundle, QStringLiteral("Tossline"), QList<VLAccessKind> { VLAccessKind::camera }, true);
        },
        [&] { HostileFiles::releaseFifo(path); }));
    // Loading now succeeds at the same path, so the item has been replaced by a regular report.
    QVERIFY(VLAccess::load(bundle));
    // Skipped only here, after the checks on the result and the time, so that those still count
    // where memory can't be judged.
    if (!MemoryPeak::meaningful())
        QSKIP("resident memory is not the code's under the sanitizer; the read returned none in time");
    // The limit is 100 MiB, or 104,857,600 bytes, for both loads and the report step together.
    QVERIFY2(MemoryPeak::bytes() < 100 * 1024 * 1024, qPrintable(QString::number(MemoryPeak::bytes())));
}

QTEST_GUILESS_MAIN(TestAccessReport)
#include "tst_accessreport.moc"
