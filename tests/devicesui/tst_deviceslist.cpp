/*
 * Drives VLDevicesList through its shared state and reads back what its widgets show. A case fills
 * the VLElsewhere and VLSend singletons with devices, readiness, versions and jobs, builds a list
 * for one project, then looks child widgets up by object name to compare their text, visibility
 * and colour. Clicks go the other way: they may open a confirmation, ask the owner held by the
 * fixture's home, and record jobs in VLElsewhere. Because that state is shared by the whole
 * process, a fresh home is made before each case and dropped only after the processes the case
 * started have ended.
 */
#include "Velmora/devices/views/DevicesList.h"

#include "Velmora/devices/views/SendPieces.h"
#include "Velmora/ui/Label.h"
#include "tests/devicesui/SendViews.h"
#include "tests/support/ScriptFolder.h"
#include "tests/support/TestFiles.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace SendViews;
using Kind = VLDevice::Kind;

// Makes the type known to Qt's meta-type system, through which addColumn, the rows and QFETCH pass
// their cells. The macro belongs at global scope, so it stands before the anonymous namespace.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The key under which readiness, versions, jobs and records are filed; the name below is only what
// people read in tooltips and in the questions to the owner.
const QString project = u"lamp"_s;
const QString name = u"Лампа"_s;

// Three verdicts that the cases tell apart by their flags: with both off a click installs at once,
// the first flag makes the list ask before a build, and the second takes the install button away.
const VLReady ready { u"готово к установке"_s, false, false };
const VLReady heavy { u"сборки нет — соберу при установке"_s, true, false };
const VLReady missing { u"Нет версии для Android"_s, false, true };

// Notes a finished install of the project on the device with that version.
void installed(const VLDevice &device, const QString &version)
{
    // The record is tied to the device by its id and to the list by the project key, and ok marks
    // it as a success. A fixed moment in UTC keeps it independent of the clock and time zone of
    // the machine.
    VLSendRecord r;
    r.date = QDateTime::fromSecsSinceEpoch(1761831600, Qt::UTC);
    r.project = project;
    r.name = name;
    r.method = u"device"_s;
    r.target = device.name;
    r.deviceId = device.id;
    r.version = version;
    r.ok = true;
    VLSend::shared().note(r, device);
}

// Keeps the order of the input, so comparing the result checks the sequence as well as the
// membership.
QStringList ids(const QList<VLDevice> &devices)
{
    QStringList out;
    for (const VLDevice &d : devices)
        out << d.id;
    return out;
}

} // namespace

// Qt Test runs the private slots as cases and pairs each one with the slot of the same name ending
// in _data, once per row. init and cleanup run around every row, so rows do not inherit each
// other's devices or jobs.
class TestDevicesList : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_home = std::make_unique<SendViewsHome>(); }
    void cleanup()
    {
        // The candidates are set through a static call and would outlive the case that chose them,
        // so they are emptied here for all cases, including those that never touched them.
        VLElsewhere::setKorBinCandidatesForTesting({});
        // The installer runs a case started end before the next case's home.
        QTRY_VERIFY(VLElsewhere::shared().procs.isEmpty());
        // Must stay after the wait above: a process still running could otherwise lose the home it
        // works in.
        m_home.reset();
    }

    void targets_data();
    void targets();
    void targetsKeepTheListsOrder();
    void installAllPill_data();
    void installAllPill();
    void buttonFollowsTheVerdict_data();
    void buttonFollowsTheVerdict();
    void offlineButtonIsDisabled();
    void missingReadinessOffersNothing();
    void runningJobShowsProgressAndStopOnlyForPhones();
    void finishedJobShowsLinesAndResult_data();
    void finishedJobShowsLinesAndResult();
    void heavyInstallAllAsksFirst();
    void heavyRowAsksFirstAndBuilds();
    void lightRowInstallsAtOnce();
    void emptyListAndNotes();
    void refreshButtonRefreshesBoth();
    void devicesChangeRemembersEveryDeviceAndSavesOnce();
    void textsFromOtherAppsAreNotMarkup();

private:
    std::unique_ptr<SendViewsHome> m_home;
};

// The rows spell out when a device is a target of "install on all": it is online, its readiness is
// not missing, no job is running on it, and either no version is noted there or a different one is
// available.
void TestDevicesList::targets_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<VLReady>("readiness");
    QTest::addColumn<int>("job"); // -1: none, else a VLInstallJob::State
    QTest::addColumn<std::optional<QString>>("installedVersion");
    QTest::addColumn<std::optional<QString>>("available");
    QTest::addColumn<bool>("target");

    const std::optional<QString> none;
    // A row stores each cell under the exact type it is given, so a bare string would not fit an
    // optional column. The helper wraps the text, and none marks a setup step that targets()
    // leaves out.
    const auto v = [](const char *text) { return std::optional<QString>(QString::fromUtf8(text)); };
    const int running = int(VLInstallJob::State::running);
    const int done = int(VLInstallJob::State::done);
    const int failed = int(VLInstallJob::State::failed);
    QTest::newRow("online, nothing installed") << true << Kind::iphone << ready << -1 << none << none << true;
    QTest::newRow("no readiness at all") << true << Kind::mac << VLReady {} << -1 << none << none << true;
    // Nothing is installed and a version is available, so being offline is the only thing that
    // rules the device out. The next row isolates missing readiness in the same way.
    QTest::newRow("offline") << false << Kind::iphone << ready << -1 << none << v("1.1") << false;
    QTest::newRow("readiness missing") << true << Kind::android << missing << -1 << none << v("1.1") << false;
    QTest::newRow("heavy is still a target") << true << Kind::android << heavy << -1 << none << none << true;
    QTest::newRow("job running") << true << Kind::iphone << ready << running << none << none << false;
    // A finished job does not count as an installed version: with no record noted, the device
    // remains a target after done just as after failed.
    QTest::newRow("job done") << true << Kind::iphone << ready << done << none << none << true;
    QTest::newRow("job failed") << true << Kind::iphone << ready << failed << none << none << true;
    QTest::newRow("older installed") << true << Kind::iphone << ready << -1 << v("1.0.0 (20)") << v("1.1.0 (24)")
                                     << true;
    QTest::newRow("same installed") << true << Kind::iphone << ready << -1 << v("1.1.0 (24)") << v("1.1.0 (24)")
                                    << false;
    // With something installed but no version to compare it with, the list cannot tell that an
    // update exists, so it leaves the device alone.
    QTest::newRow("installed, none available") << true << Kind::mac << ready << -1 << v("3.0.0") << none << false;
    QTest::newRow("installed, empty available") << true << Kind::mac << ready << -1 << v("3.0.0") << v("") << false;
}

void TestDevicesList::targets()
{
    QFETCH(bool, online);
    QFETCH(Kind, kind);
    QFETCH(VLReady, readiness);
    QFETCH(int, job);
    QFETCH(std::optional<QString>, installedVersion);
    QFETCH(std::optional<QString>, available);
    QFETCH(bool, target);

    const VLDevice d = device(u"D1"_s, kind, online);
    VLElsewhere &el = VLElsewhere::shared();
    el.setDevicesForTesting({ d });
    // An empty text stands for "no readiness known": the project then gets no entry at all, which
    // is a different state from an entry that says missing.
    if (!readiness.text.isEmpty())
        el.setReadyForTesting(project, { { kind, readiness } });
    if (job >= 0)
        el.setJobForTesting(VLElsewhere::key(project, d), { VLInstallJob::State(job), {}, {} });
    if (available)
        VLSend::shared().setVersionsForTesting(project, { { kind, *available } });
    if (installedVersion)
        installed(d, *installedVersion);

    // Built after the state is in place and never shown, so the answer comes from the data and not
    // from visible rows. With a single device, the size is simply yes or no.
    VLDevicesList list(project, name, u"test"_s);
    QCOMPARE(list.targets().size(), target ? 1 : 0);
}

void TestDevicesList::targetsKeepTheListsOrder()
{
    VLElsewhere &el = VLElsewhere::shared();
    // A device remembered by the book comes after the live ones, offline: never a target.
    VLSend::shared().remember(device(u"old"_s, Kind::mac, true, u"Старый"_s), std::nullopt);
    // The ids are deliberately unsorted. Dropping the offline m1 leaves m2, p1, a1, while sorting
    // by id would give a1, m2, p1 and fail the comparison.
    el.setDevicesForTesting({ device(u"m2"_s, Kind::mac), device(u"m1"_s, Kind::mac, false),
        device(u"p1"_s, Kind::iphone), device(u"a1"_s, Kind::android) });
    VLDevicesList list(project, name, u"test"_s);
    QCOMPARE(ids(list.targets()), (QStringList { u"m2"_s, u"p1"_s, u"a1"_s }));
}

void TestDevicesList::installAllPill_data()
{
    QTest::addColumn<int>("online");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("two") << 2;
    QTest::newRow("three") << 3;
}

void TestDevicesList::installAllPill()
{
    QFETCH(int, online);
    // One offline device is present in each row. With one online device the list thus has two
    // rows, yet the pill must stay hidden: it counts targets, not devices.
    QList<VLDevice> devices { device(u"off"_s, Kind::mac, false, u"Выключенный"_s) };
    const QStringList names { u"Мак А"_s, u"Мак Б"_s, u"Мак В"_s };
    for (int i = 0; i < online; ++i)
        devices << device(u"m"_s + QString::number(i), Kind::mac, true, names[i]);
    VLElsewhere::shared().setDevicesForTesting(devices);
    VLDevicesList list(project, name, u"test"_s);
    list.show();
    // No readiness or versions are set, so each online device is a target and the pill appears
    // from two upwards; for a single one, the row's own button is enough.
    QCOMPARE(shown(&list, u"installAll"_s), online >= 2);
    if (online >= 2) {
        auto *pill = child<VLSendCapsule>(&list, u"installAll"_s);
        QCOMPARE(pill->text(), u"⤓ На все мои ("_s + QString::number(online) + u")"_s);
        // The tooltip names the targets in list order. For two online devices it ends in "Мак А,
        // Мак Б", and the offline one is not mentioned.
        QCOMPARE(pill->toolTip(),
            u"Поставить или обновить на всех устройствах в сети, где нет этой версии: "_s
                + names.mid(0, online).join(u", "_s));
    }
}

// The available version is 1.1.0 (24) in all rows. Only the installed one varies, and it decides
// both the button's title and the line about versions.
void TestDevicesList::buttonFollowsTheVerdict_data()
{
    QTest::addColumn<std::optional<QString>>("installedVersion");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("versionLine");
    QTest::newRow("update") << std::optional<QString>(u"1.0.0 (20)"_s) << u"Обновить"_s
                            << QStringList { u"⬆︎ Там 1.0.0 → 1.1.0"_s };
    // An equal version still leaves the row's button usable, as a reinstall, although targets()
    // skips such a device for "install on all".
    QTest::newRow("same") << std::optional<QString>(u"1.1.0 (24)"_s) << u"Переустановить"_s
                          << QStringList { u"✓ Там уже эта версия 1.1.0"_s };
    // Only the build differs, 23 against 24. The line leaves build numbers out, so it would read
    // "1.1.0 → 1.1.0"; it says "new build" instead.
    QTest::newRow("new build only") << std::optional<QString>(u"1.1.0 (23)"_s) << u"Обновить"_s
                                    << QStringList { u"⬆︎ Там 1.1.0 → новая сборка"_s };
    QTest::newRow("install") << std::optional<QString>() << u"Установить"_s << QStringList();
}

void TestDevicesList::buttonFollowsTheVerdict()
{
    QFETCH(std::optional<QString>, installedVersion);
    QFETCH(QString, title);
    QFETCH(QStringList, versionLine);
    const VLDevice phone = device(u"ip"_s, Kind::iphone, true, u"iPhone Ани"_s);
    VLElsewhere::shared().setDevicesForTesting({ phone });
    VLElsewhere::shared().setReadyForTesting(project, { { Kind::iphone, ready } });
    // The first map gives the available version by kind of device, the second the installed one by
    // device id. An empty second map means nothing is known to be installed on the phone.
    VLSend::shared().setVersionsForTesting(project, { { Kind::iphone, u"1.1.0 (24)"_s } },
        installedVersion ? QHash<QString, QString> { { u"ip"_s, *installedVersion } } : QHash<QString, QString>());

    VLDevicesList list(project, name, u"test"_s);
    list.show();
    auto *button = child<VLSendCapsule>(&list, u"install"_s);
    // Checks the pointer before the lines below use it, so a missing button fails the case instead
    // of crashing the run.
    QVERIFY(button && button->isVisibleTo(&list));
    QCOMPARE(button->text(), title);
    QVERIFY(button->isEnabled());
    QCOMPARE(button->shownOpacity(), 1.0);
    QCOMPARE(button->toolTip(), title + u" «Лампа» на «iPhone Ани»"_s);
    QCOMPARE(texts(&list, u"versionLine"_s), versionLine);
    // The tick comes from the view: the readiness text was set without it.
    QCOMPARE(texts(&list, u"readinessLine"_s), QStringList { u"✓ готово к установке"_s });
}

void TestDevicesList::offlineButtonIsDisabled()
{
    VLElsewhere::shared().setDevicesForTesting({ device(u"px"_s, Kind::android, false, u"Pixel 9"_s) });
    VLDevicesList list(project, name, u"test"_s);
    list.show();
    auto *button = child<VLSendCapsule>(&list, u"install"_s);
    // The button stays in its place, dimmed and with a tooltip giving the reason, rather than
    // vanishing as it does when there is no version for the device.
    QVERIFY(button->isVisibleTo(&list));
    QVERIFY(!button->isEnabled());
    QCOMPARE(button->shownOpacity(), 0.45);
    QCOMPARE(button->toolTip(), u"Устройство не в сети — включи его и обнови список"_s);
    QCOMPARE(texts(&list, u"onlineWord"_s), QStringList { u"не в сети"_s });
    QVERIFY(!child<VLSendDot>(&list, u"onlineDot"_s)->online());
    // A disabled button must swallow the click: the owner is asked nothing.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(m_home->owner.reasons.isEmpty());
}

void TestDevicesList::missingReadinessOffersNothing()
{
    const VLDevice android = device(u"px"_s, Kind::android);
    VLElsewhere::shared().setDevicesForTesting({ android });
    VLElsewhere::shared().setReadyForTesting(project, { { Kind::android, missing } });
    // An update from 1.0.0 to 1.1.0 is set up on purpose. Without it the version line would be
    // absent anyway, and the checks below would not show that missing readiness hides it.
    VLSend::shared().setVersionsForTesting(project, { { Kind::android, u"1.1.0"_s } }, { { u"px"_s, u"1.0.0"_s } });
    VLDevicesList list(project, name, u"test"_s);
    list.show();
    QVERIFY(!shown(&list, u"install"_s));
    QVERIFY(!shown(&list, u"versionLine"_s));
    QCOMPARE(texts(&list, u"readinessLine"_s), QStringList { u"— Нет версии для Android"_s });
    auto *line = child<VLLabel>(&list, u"readinessLine"_s);
    QCOMPARE(line->inkColor(), vlDim().resolve(false));
}

void TestDevicesList::runningJobShowsProgressAndStopOnlyForPhones()
{
    const VLDevice mac = device(u"studio"_s, Kind::mac);
    const VLDevice phone = device(u"ip"_s, Kind::iphone);
    VLElsewhere &el = VLElsewhere::shared();
    el.setDevicesForTesting({ mac, phone });
    el.setReadyForTesting(project, { { Kind::mac, heavy }, { Kind::iphone, ready } });
    // Gives the phone an update to offer, so its version line is hidden because of the running job
    // and not for lack of anything to say.
    VLSend::shared().setVersionsForTesting(project, { { Kind::iphone, u"1.1"_s } }, { { u"ip"_s, u"1.0"_s } });
    for (const VLDevice &d : { mac, phone })
        el.setJobForTesting(VLElsewhere::key(project, d), { VLInstallJob::State::running, { u"Жду…"_s }, {} });

    VLDevicesList list(project, name, u"test"_s);
    list.show();
    QWidget *macRow = child(&list, u"device-studio"_s);
    QWidget *phoneRow = child(&list, u"device-ip"_s);
    for (QWidget *row : { macRow, phoneRow }) {
        QVERIFY(shown(row, u"working"_s));
        QVERIFY(!shown(row, u"install"_s));
        QVERIFY(!shown(row, u"versionLine"_s));
        QVERIFY(!shown(row, u"readinessLine"_s));
        QCOMPARE(texts(row, u"jobLine"_s), QStringList { u"Жду…"_s });
    }
    // Both rows are in the same running state, so the kind of device alone decides whether Stop is
    // offered.
    QVERIFY(!shown(macRow, u"stop"_s));
    QVERIFY(shown(phoneRow, u"stop"_s));
    // Both devices are online and would qualify otherwise; a running job keeps a second install
    // from being offered on top.
    QVERIFY(list.targets().isEmpty());
}

void TestDevicesList::finishedJobShowsLinesAndResult_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("green");
    QTest::newRow("done") << int(VLInstallJob::State::done) << true;
    QTest::newRow("failed") << int(VLInstallJob::State::failed) << false;
}

void TestDevicesList::finishedJobShowsLinesAndResult()
{
    QFETCH(int, state);
    QFETCH(bool, green);
    const VLDevice phone = device(u"ip"_s, Kind::iphone);
    VLElsewhere &el = VLElsewhere::shared();
    el.setDevicesForTesting({ phone });
    el.setReadyForTesting(project, { { Kind::iphone, ready } });
    // Both rows use the same result text, tick included, so the colour checked below can only come
    // from the job's state.
    el.setJobForTesting(
        VLElsewhere::key(project, phone), { VLInstallJob::State(state), { u"раз"_s, u"два"_s }, u"✓ итог"_s });
    VLDevicesList list(project, name, u"test"_s);
    list.show();
    QCOMPARE(texts(&list, u"jobLine"_s), (QStringList { u"раз"_s, u"два"_s }));
    QCOMPARE(texts(&list, u"jobResult"_s), QStringList { u"✓ итог"_s });
    QVERIFY(shown(&list, u"install"_s));
    // The outcome takes the place of the readiness line, while the install button comes back for
    // another try.
    QVERIFY(!shown(&list, u"readinessLine"_s));
    const QColor ink = child<VLLabel>(&list, u"jobResult"_s)->inkColor();
    // Compares two channels instead of an exact colour, so the palette's shade may change as long
    // as success leans to green and failure does not.
    QCOMPARE(ink.green() > ink.red(), green);
}

void TestDevicesList::heavyInstallAllAsksFirst()
{
    const VLDevice mac = device(u"studio"_s, Kind::mac, true, u"Mac Studio"_s);
    const VLDevice phone = device(u"ip"_s, Kind::iphone, true, u"iPhone"_s);
    VLElsewhere &el = VLElsewhere::shared();
    el.setDevicesForTesting({ mac, phone });
    // One heavy device among the targets is enough to make the whole batch ask first; the phone
    // alone would not.
    el.setReadyForTesting(project, { { Kind::mac, heavy }, { Kind::iphone, ready } });
    VLDevicesList list(project, name, u"test"_s);
    list.show();
    QVERIFY(!shown(&list, u"confirmAllBox"_s));

    QTest::mouseClick(child<VLSendCapsule>(&list, u"installAll"_s), Qt::LeftButton);
    // confirm() holds the device id when a single row asks, "*" when the question is about all
    // devices, and nothing when no question is open.
    QCOMPARE(list.confirm(), std::optional<QString>(u"*"_s));
    QVERIFY(shown(&list, u"confirmAllBox"_s));
    QCOMPARE(child<VLSendCapsule>(&list, u"confirmAllYes"_s)->text(), u"Да, на все (2)"_s);
    QVERIFY(child<VLLabel>(&list, u"confirmAllText"_s)
                ->text()
                .startsWith(u"⚠️ Где готовой сборки нет"_s));
    // Until the person says yes, neither the owner is asked nor a job recorded. The same two
    // checks follow the refusal below.
    QVERIFY(m_home->owner.reasons.isEmpty());
    QVERIFY(el.jobs().isEmpty());

    QTest::mouseClick(child<VLSendCapsule>(&list, u"confirmAllNo"_s), Qt::LeftButton);
    QCOMPARE(list.confirm(), std::nullopt);
    QVERIFY(!shown(&list, u"confirmAllBox"_s));
    QVERIFY(m_home->owner.reasons.isEmpty());
    QVERIFY(el.jobs().isEmpty());

    QTest::mouseClick(child<VLSendCapsule>(&list, u"installAll"_s), Qt::LeftButton);
    QTest::mouseClick(child<VLSendCapsule>(&list, u"confirmAllYes"_s), Qt::LeftButton);
    QCOMPARE(list.confirm(), std::nullopt);
    // The owner gets one question for the whole batch, with the count in it, while each device
    // gets a job of its own.
    QCOMPARE(m_home->owner.reasons, QStringList { u"установить «Лампа» на все мои устройства (2)"_s });
    QCOMPARE(el.jobs().size(), 2);
    // Answers the pending question so that the jobs end. The failure arrives through the event
    // loop, hence the waiting check.
    m_home->owner.refuse();
    QTRY_VERIFY(el.jobs().value(VLElsewhere::key(project, mac)).state == VLInstallJob::State::failed);
}

void TestDevicesList::heavyRowAsksFirstAndBuilds()
{
    ScriptFolder tools;
    const QString kor
        = tools.script("printf '%s\\n' \"$@\" > '" + QFile::encodeName(tools.filePath(u"args"_s)) + "'\necho готово");
    VLElsewhere::setKorBinCandidatesForTesting({ kor });
    const VLDevice android = device(u"px"_s, Kind::android, true, u"Pixel 9"_s);
    const VLDevice phone = device(u"ip"_s, Kind::iphone, true, u"iPhone"_s);
    VLElsewhere &el = VLElsewhere::shared();
    el.setDevicesForTesting({ android, phone });
    // Both devices are heavy, so the checks on the phone's row prove that a question opens only in
    // the row that was clicked.
    el.setReadyForTesting(project, { { Kind::android, heavy }, { Kind::iphone, heavy } });
    VLDevicesList list(project, name, u"test"_s);
    list.show();
    QWidget *androidRow = child(&list, u"device-px"_s);
    QWidget *phoneRow = child(&list, u"device-ip"_s);

    QTest::mouseClick(child<VLSendCapsule>(androidRow, u"install"_s), Qt::LeftButton);
    QCOMPARE(list.confirm(), std::optional<QString>(u"px"_s));
    QVERIFY(shown(androidRow, u"confirmBox"_s));
    QVERIFY(!shown(phoneRow, u"confirmBox"_s));
    QVERIFY(!shown(androidRow, u"readinessLine"_s));
    QVERIFY(shown(phoneRow, u"readinessLine"_s));
    // The question is put together around the readiness text, so the person reads the same reason
    // the row showed before.
    QCOMPARE(texts(androidRow, u"confirmText"_s),
        QStringList {
            u"⚠️ Сначала сборка: сборки нет — соберу при установке. Этот Мак будет занят."_s });
    QVERIFY(m_home->owner.reasons.isEmpty());

    QTest::mouseClick(child<VLSendCapsule>(androidRow, u"confirmNo"_s), Qt::LeftButton);
    QVERIFY(!shown(androidRow, u"confirmBox"_s));
    QVERIFY(m_home->owner.reasons.isEmpty());
    QVERIFY(el.jobs().isEmpty());

    QTest::mouseClick(child<VLSendCapsule>(androidRow, u"install"_s), Qt::LeftButton);
    QTest::mouseClick(child<VLSendCapsule>(androidRow, u"confirmYes"_s), Qt::LeftButton);
    QCOMPARE(list.confirm(), std::nullopt);
    QCOMPARE(m_home->owner.reasons, QStringList { u"установить «Лампа» на «Pixel 9»"_s });
    m_home->owner.grant();
    // Waits for the run to end either way. What matters here is the arguments the script received,
    // and the file is complete only after it has run.
    QTRY_VERIFY(el.jobs().value(VLElsewhere::key(project, android)).state != VLInstallJob::State::running);
    // The person agreed to a build, and this flag is how that consent reaches the installer.
    QVERIFY(readFile(tools.filePath(u"args"_s)).contains("--build-if-missing"));
}

void TestDevicesList::lightRowInstallsAtOnce()
{
    const VLDevice phone = device(u"ip"_s, Kind::iphone, true, u"iPhone"_s);
    VLElsewhere &el = VLElsewhere::shared();
    el.setDevicesForTesting({ phone });
    el.setReadyForTesting(project, { { Kind::iphone, ready } });
    VLDevicesList list(project, name, u"test"_s);
    list.show();
    QTest::mouseClick(child<VLSendCapsule>(&list, u"install"_s), Qt::LeftButton);
    QCOMPARE(list.confirm(), std::nullopt);
    QCOMPARE(m_home->owner.reasons, QStringList { u"установить «Лампа» на «iPhone»"_s });
    // The job counts as running while the owner's answer is still pending, so the row shows
    // progress right after the click.
    QCOMPARE(el.jobs().value(VLElsewhere::key(project, phone)).state, VLInstallJob::State::running);
    QVERIFY(shown(&list, u"working"_s));
    // Ends the job with an answer; the case checks that a refusal shows up as a failed job.
    m_home->owner.refuse();
    QTRY_COMPARE(el.jobs().value(VLElsewhere::key(project, phone)).state, VLInstallJob::State::failed);
}

void TestDevicesList::emptyListAndNotes()
{
    VLElsewhere &el = VLElsewhere::shared();
    // Created before any state is set, so the steps below check that an open list follows changes.
    // They look at once, without waiting, so the list must update within the setter's call.
    VLDevicesList list(project, name, u"test"_s);
    list.show();
    QVERIFY(shown(&list, u"noDevices"_s));
    QVERIFY(!shown(&list, u"loading"_s));

    el.setLoadingForTesting(true);
    // "No devices" and "loading" exclude each other: an empty list is not reported as a result
    // while the search is under way, and a second search cannot be started.
    QVERIFY(!shown(&list, u"noDevices"_s));
    QVERIFY(shown(&list, u"loading"_s));
    QVERIFY(!child(&list, u"refreshDevices"_s)->isEnabled());

    el.setLoadingForTesting(false);
    el.setDevicesForTesting({}, { u"💻 Тальво не запущен"_s, u"📱 Корвид не установлен"_s });
    QVERIFY(shown(&list, u"noDevices"_s));
    QCOMPARE(texts(&list, u"note"_s), (QStringList { u"💻 Тальво не запущен"_s, u"📱 Корвид не установлен"_s }));
    QVERIFY(child(&list, u"refreshDevices"_s)->isEnabled());
}

void TestDevicesList::refreshButtonRefreshesBoth()
{
    // Points the installer lookup at a path in the test's home, so an installer present on the
    // machine running the tests cannot change the notes expected below.
    VLElsewhere::setKorBinCandidatesForTesting({ m_home->home.file(u"none/korvid"_s) });
    VLDevicesList list(project, name, u"test"_s);
    list.show();
    // Showing the list starts nothing.
    QCOMPARE(VLSend::shared().refreshesStarted(), 0);
    QVERIFY(!VLElsewhere::shared().loading());
    QTest::mouseClick(child<QAbstractButton>(&list, u"refreshDevices"_s), Qt::LeftButton);
    QCOMPARE(VLSend::shared().refreshesStarted(), 1);
    QVERIFY(VLElsewhere::shared().loading());
    // The two refreshes finish separately, so both are waited for before the notes are read.
    QTRY_VERIFY_WITH_TIMEOUT(!VLElsewhere::shared().loading(), 15000);
    QVERIFY(finishBackgroundWork(&VLSend::shared()));
    // Neither the node app nor the installer app here: no devices, and the two notes say why.
    QVERIFY(shown(&list, u"noDevices"_s));
    QCOMPARE(texts(&list, u"note"_s),
        (QStringList {
            u"💻 Тальво не настроен на этом Маке — другие Маки не видны (~/Projects/talvo → ./build.sh --install)"_s,
            u"📱 Корвид не установлен — телефоны не видны (~/Projects/korvid)"_s }));
}

void TestDevicesList::devicesChangeRemembersEveryDeviceAndSavesOnce()
{
    VLSend &send = VLSend::shared();
    const QDateTime last = QDateTime::fromSecsSinceEpoch(1761831600, Qt::UTC);
    send.remember(device(u"ip"_s, Kind::iphone, true, u"iPhone"_s), last);
    VLElsewhere &el = VLElsewhere::shared();
    // Set before the list exists. Building and showing the list must not ask for a save; only a
    // change that arrives afterwards does.
    el.setDevicesForTesting({ device(u"ip"_s, Kind::iphone) });

    VLDevicesList list(project, name, u"test"_s);
    list.show();
    QCOMPARE(send.savesAsked(), 0);

    el.setDevicesForTesting({ device(u"ip"_s, Kind::iphone, true, u"iPhone Ани"_s), device(u"px"_s, Kind::android),
        device(u"m1"_s, Kind::mac) });
    // Three devices arrive in one change and lead to a single save, not one per device.
    QCOMPARE(send.savesAsked(), 1);
    // Saving happens in the background, so the file may be read back only after this.
    VLSend::waitForSaves();
    const VLSendBook saved = VLSendBook::load(VLSend::file());
    QCOMPARE(saved, send.book());
    // Three and not four: the phone known before is matched by id, so its new name does not create
    // a second entry.
    QCOMPARE(saved.devices.size(), 3);
    QCOMPARE(saved.devices[0].id, u"ip"_s);
    // Seeing the device again must not wipe the moment of its last install; devices seen for the
    // first time have none.
    QCOMPARE(saved.devices[0].last, std::optional<QDateTime>(last));
    QCOMPARE(saved.devices[1].id, u"px"_s);
    QCOMPARE(saved.devices[1].last, std::nullopt);
    QCOMPARE(saved.devices[2].id, u"m1"_s);
}

void TestDevicesList::textsFromOtherAppsAreNotMarkup()
{
    // QLabel guesses the format by default and would render these tags. Names, details, notes and
    // job output come from outside, so the labels must be set to plain text.
    const QString marked = u"<b>Мак</b> & <i>компания</i>"_s;
    VLDevice mac = device(u"m1"_s, Kind::mac, true, marked);
    mac.detail = u"<img src=x>"_s;
    VLElsewhere &el = VLElsewhere::shared();
    el.setDevicesForTesting({ mac }, { u"<a href=x>заметка</a>"_s });
    // A failed job makes the row show both its lines and its result, so those two labels exist for
    // the loop below.
    el.setJobForTesting(
        VLElsewhere::key(project, mac), { VLInstallJob::State::failed, { u"<h1>строка</h1>"_s }, u"<b>✗</b>"_s });
    VLDevicesList list(project, name, u"test"_s);
    list.show();
    for (const QString &name : { u"deviceName"_s, u"deviceDetail"_s, u"note"_s, u"jobLine"_s, u"jobResult"_s }) {
        const QList<QLabel *> labels = list.findChildren<QLabel *>(name);
        // Without this, a label that was renamed or not created would leave the inner loop empty
        // and the case would pass unnoticed. The message tells which name was not found.
        QVERIFY2(!labels.isEmpty(), qPrintable(name));
        for (const QLabel *label : labels)
            QCOMPARE(label->textFormat(), Qt::PlainText);
    }
    // The name arrives whole, with tags and ampersand as they were: nothing is stripped or escaped
    // on the way.
    QCOMPARE(texts(&list, u"deviceName"_s), QStringList { marked });
}

QTEST_MAIN(TestDevicesList)
#include "tst_deviceslist.moc"
