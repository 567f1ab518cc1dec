/*
 * Covers the way from an install request through the owner's consent to the tool, and what
 * cancelling does at each stage. install() and installMany() check names, put the jobs into a
 * waiting state and ask the owner once per request; the answer either fails those jobs or starts
 * them, phones one after another. ScriptedOwnerAuth records the reasons asked and gives its answer
 * when a test says so, as a posted event that deliver() or a QTRY wait must process. The tool is a
 * shell script that often writes a log, which proves what was run and in which order.
 */
#include "Velmora/devices/Elsewhere.h"

#include "tests/support/ScriptedOwnerAuth.h"
#include "tests/support/TestHome.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

// Lets VLDevice be used as a test data column. It stands outside the namespaces because the macro
// specialises a Qt template.
Q_DECLARE_METATYPE(VLDevice)

namespace {

const VLDevice studio { u"node-7"_s, u"Студия"_s, VLDevice::Kind::mac, true, {} };
const VLDevice iphone { u"IP-1"_s, u"Телефон Ани"_s, VLDevice::Kind::iphone, true, {} };
const VLDevice pixel { u"PX-2"_s, u"Пиксель"_s, VLDevice::Kind::android, true, {} };
// A third phone, for showing that the queue goes on past a cancelled one.
const VLDevice galaxy { u"GX-3"_s, u"Галакси"_s, VLDevice::Kind::android, true, {} };
// The single line of a job whose owner has not answered yet.
const QString waiting = u"Жду входа владельца (Touch ID / пароль)…"_s;

// Fits jobs of the project "lamp" only; the test with odd project names builds its own key.
QString keyOf(const VLDevice &device)
{
    return VLElsewhere::key(u"lamp"_s, device);
}

// Delivers the owner's answer that the double has just posted.
void deliver()
{
    // Sends posted events without running timers or reading sockets, so a check right after it
    // sees the state the answer itself left, before output or exit of a tool is handled.
    QCoreApplication::sendPostedEvents();
}

} // namespace

class TestInstallRequests : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void oneDeviceAsksOnce();
    void manyAskOnceForTheDevicesThatDoNotRun();
    void nothingToInstallAsksNothing();
    void refusalFailsEveryJob_data();
    void refusalFailsEveryJob();
    void cancelWhileAskingStartsNothing();
    void phonesOneAtATime();
    void queuedPhoneStoppedIsNeverInstalled();
    void cancelStopsTheRunningTool();
    void cancelOfAMacChangesNothing();
    void oddNamesReachNeitherTheOwnerNorATool_data();
    void oddNamesReachNeitherTheOwnerNorATool();
    void oddDevicesAreLeftOutOfARequestForMany();

private:
    // Tests that do not call this keep the missing path set by init(), so no tool can start in
    // them.
    void useTool(const QByteArray &script)
    {
        const QString path = m_home->file(u"korvid"_s);
        QFile tool(path);
        QVERIFY(tool.open(QIODevice::WriteOnly));
        // The scripts see the arguments install, project, --device, id, so "$4" is the device id.
        tool.write("#!/bin/sh\n" + script);
        tool.close();
        tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        VLElsewhere::setKorBinCandidatesForTesting({ path });
    }
    // A log that was never written reads as empty, which the tests take to mean that no tool ran.
    QByteArray log() const
    {
        QFile file(m_home->file(u"log"_s));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The scripts put this path between single quotes, so it must not contain one.
    QByteArray logTo() const { return m_home->file(u"log"_s).toUtf8(); }

    // Qt Test uses one object for all tests, so home and owner are held by pointer and made anew
    // in init().
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ScriptedOwnerAuth> m_owner;
    QStringList m_finished; // device ids, in the order their jobs ended
};

void TestInstallRequests::init()
{
    m_home = std::make_unique<TestHome>();
    // Nothing hands it to the model: constructing it is enough for the requests to reach it.
    m_owner = std::make_unique<ScriptedOwnerAuth>();
    VLElsewhere &model = VLElsewhere::shared();
    model.resetForTesting();
    m_finished.clear();
    model.onFinish = [this](const QString &, const QString &, const VLDevice &device, const VLInstallJob &) {
        m_finished.append(device.id);
    };
    // Points at a file that does not exist, so a tool installed on the machine is never started by
    // a test.
    VLElsewhere::setKorBinCandidatesForTesting({ m_home->file(u"none"_s) });
}

void TestInstallRequests::cleanup()
{
    // The model is reset while the home and the owner double still exist; they are released after
    // it.
    VLElsewhere::shared().resetForTesting();
    VLElsewhere::setKorBinCandidatesForTesting({});
    m_owner.reset();
    m_home.reset();
}

void TestInstallRequests::oneDeviceAsksOnce()
{
    useTool("echo поставил\n");
    VLElsewhere &model = VLElsewhere::shared();
    model.install(u"lamp"_s, u"Лампа"_s, iphone, false, u"Тосслайн"_s);
    // The same device is still waiting for the owner, so this second request is ignored and does
    // not ask again.
    model.install(u"lamp"_s, u"Лампа"_s, iphone, false, u"Тосслайн"_s);
    QCOMPARE(m_owner->reasons, QStringList { u"установить «Лампа» на «Телефон Ани»"_s });
    QCOMPARE(model.jobs().value(keyOf(iphone)), (VLInstallJob { VLInstallJob::State::running, { waiting }, {} }));
    QCOMPARE(model.meta.value(keyOf(iphone)).name, u"Лампа"_s);
    m_owner->grant();
    // The wait runs the event loop, which also delivers the owner's answer, so deliver() is not
    // needed.
    QTRY_COMPARE(model.jobs().value(keyOf(iphone)).state, VLInstallJob::State::done);
    QCOMPARE(model.jobs().value(keyOf(iphone)).result, u"✓ Установлено на «Телефон Ани»"_s);
    QCOMPARE(m_finished, QStringList { u"IP-1"_s });
}

void TestInstallRequests::manyAskOnceForTheDevicesThatDoNotRun()
{
    VLElsewhere &model = VLElsewhere::shared();
    model.install(u"lamp"_s, u"Лампа"_s, pixel, true, u"Тосслайн"_s);
    // The Pixel phone already waits from the request above, so it is left out and the owner is
    // asked about two devices, not three.
    model.installMany(u"lamp"_s, u"Лампа"_s, { studio, pixel, iphone }, u"Тосслайн"_s);
    QCOMPARE(m_owner->reasons,
        (QStringList { u"установить «Лампа» на «Пиксель»"_s, u"установить «Лампа» на все мои устройства (2)"_s }));
    // All three wait, but for two different answers: the Pixel phone for the first, the others for
    // the second.
    for (const VLDevice &device : { studio, pixel, iphone })
        QCOMPARE(model.jobs().value(keyOf(device)).lines, QStringList { waiting });
}

void TestInstallRequests::nothingToInstallAsksNothing()
{
    VLElsewhere &model = VLElsewhere::shared();
    model.install(u"lamp"_s, u"Лампа"_s, pixel, true, u"Тосслайн"_s);
    const auto jobs = model.jobs();
    model.installMany(u"lamp"_s, u"Лампа"_s, { pixel }, u"Тосслайн"_s);
    model.installMany(u"lamp"_s, u"Лампа"_s, {}, u"Тосслайн"_s);
    // The one reason belongs to install(). A list whose devices are all busy and an empty list
    // both end without asking and without touching any job.
    QCOMPARE(m_owner->reasons.size(), 1);
    QCOMPARE(model.jobs(), jobs);
}

// A description of the error is added in brackets; an empty one leaves the text without them.
void TestInstallRequests::refusalFailsEveryJob_data()
{
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("result");
    QTest::newRow("no description") << QString() << u"Без входа владельца не ставлю"_s;
    QTest::newRow("with description") << u"нет агента polkit"_s
                                      << u"Без входа владельца не ставлю (нет агента polkit)"_s;
}

void TestInstallRequests::refusalFailsEveryJob()
{
    QFETCH(QString, error);
    QFETCH(QString, result);
    // A working tool is in place, so the empty procs below is due to the refusal.
    useTool("echo поставил\n");
    VLElsewhere &model = VLElsewhere::shared();
    model.installMany(u"lamp"_s, u"Лампа"_s, { studio, iphone, pixel }, u"Тосслайн"_s);
    m_owner->refuse(error);
    deliver();
    // The waiting line is removed, and Mac and phones get the same result.
    for (const VLDevice &device : { studio, iphone, pixel })
        QCOMPARE(model.jobs().value(keyOf(device)), (VLInstallJob { VLInstallJob::State::failed, {}, result }));
    // Every job of the request is reported, in the order the devices were given.
    QCOMPARE(m_finished, (QStringList { u"node-7"_s, u"IP-1"_s, u"PX-2"_s }));
    QVERIFY(model.procs.isEmpty());
}

void TestInstallRequests::cancelWhileAskingStartsNothing()
{
    useTool("echo \"$4\" >> '" + logTo() + "'\n");
    VLElsewhere &model = VLElsewhere::shared();
    model.install(u"lamp"_s, u"Лампа"_s, iphone, false, u"Тосслайн"_s);
    model.cancel(u"lamp"_s, iphone);
    const VLInstallJob stopped { VLInstallJob::State::failed, {}, u"Остановлено"_s };
    // Cancelling before the answer takes effect at once, as there is no process to wait for, and
    // leaves no lines.
    QCOMPARE(model.jobs().value(keyOf(iphone)), stopped);
    // The consent arrives for a job already cancelled: it must neither revive the job nor report
    // it a second time.
    m_owner->grant();
    deliver();
    QCOMPARE(model.jobs().value(keyOf(iphone)), stopped);
    QVERIFY(model.procs.isEmpty());
    QCOMPARE(m_finished, QStringList { u"IP-1"_s });

    // A newer request for the same phone is not touched by the older answer either.
    model.installMany(u"lamp"_s, u"Лампа"_s, { iphone }, u"Тосслайн"_s);
    model.cancel(u"lamp"_s, iphone);
    model.install(u"lamp"_s, u"Лампа"_s, iphone, false, u"Тосслайн"_s);
    // This answers the cancelled request, although a newer job now waits under the same key. An
    // answer applied by key alone would fail that newer job.
    m_owner->refuse(u"старый запрос"_s);
    deliver();
    QCOMPARE(model.jobs().value(keyOf(iphone)), (VLInstallJob { VLInstallJob::State::running, { waiting }, {} }));
    m_owner->grant();
    QTRY_COMPARE(model.jobs().value(keyOf(iphone)).state, VLInstallJob::State::done);
    // One line for the whole test: the consent given after the first cancel started nothing, only
    // the last one did.
    QCOMPARE(log(), QByteArray("IP-1\n"));
}

void TestInstallRequests::phonesOneAtATime()
{
    // Two log lines per run make an overlap visible: parallel runs could put both starts before
    // the first end.
    useTool("echo \"start $4\" >> '" + logTo() + "'\necho \"end $4\" >> '" + logTo() + "'\n");
    VLElsewhere &model = VLElsewhere::shared();
    model.installMany(u"lamp"_s, u"Лампа"_s, { iphone, pixel }, u"Тосслайн"_s);
    m_owner->grant();
    deliver();
    // After the consent the second phone is still running as a job, but with the queue line in
    // place of the waiting one.
    QCOMPARE(model.jobs().value(keyOf(pixel)).lines, QStringList { u"В очереди — телефоны ставлю по одному"_s });
    QTRY_COMPARE_WITH_TIMEOUT(model.jobs().value(keyOf(pixel)).state, VLInstallJob::State::done, 10000);
    QCOMPARE(log(), QByteArray("start IP-1\nend IP-1\nstart PX-2\nend PX-2\n"));
    QCOMPARE(m_finished, (QStringList { u"IP-1"_s, u"PX-2"_s }));
}

void TestInstallRequests::queuedPhoneStoppedIsNeverInstalled()
{
    // The script loops until this file appears, which holds the first phone in progress while the
    // queue behind it is changed.
    const QByteArray release = m_home->file(u"release"_s).toUtf8();
    useTool("echo \"$4\" >> '" + logTo() + "'\nwhile [ ! -e '" + release + "' ]; do sleep 0.05; done\n");
    VLElsewhere &model = VLElsewhere::shared();
    model.installMany(u"lamp"_s, u"Лампа"_s, { iphone, pixel, galaxy }, u"Тосслайн"_s);
    m_owner->grant();
    deliver();
    // Makes sure the first phone occupies the tool, so the Pixel phone is cancelled while queued
    // and not while installing.
    QVERIFY(model.procs.contains(keyOf(iphone)));
    model.cancel(u"lamp"_s, pixel);
    QCOMPARE(model.jobs().value(keyOf(pixel)), (VLInstallJob { VLInstallJob::State::failed, {}, u"Остановлено"_s }));
    // Creating the file is enough to let the script finish; later runs find it there and end at
    // once.
    QFile(QString::fromUtf8(release)).open(QIODevice::WriteOnly);
    QTRY_COMPARE_WITH_TIMEOUT(model.jobs().value(keyOf(galaxy)).state, VLInstallJob::State::done, 10000);
    // The cancelled phone is skipped and the one behind it still gets its turn.
    QCOMPARE(log(), QByteArray("IP-1\nGX-3\n"));
    QCOMPARE(model.jobs().value(keyOf(pixel)).result, u"Остановлено"_s);
    // The Pixel phone comes first because its cancel was reported immediately, while the first
    // phone was still held.
    QCOMPARE(m_finished, (QStringList { u"PX-2"_s, u"IP-1"_s, u"GX-3"_s }));
}

void TestInstallRequests::cancelStopsTheRunningTool()
{
    useTool("echo ставлю\nsleep 600\n");
    VLElsewhere &model = VLElsewhere::shared();
    model.install(u"lamp"_s, u"Лампа"_s, iphone, false, u"Тосслайн"_s);
    m_owner->grant();
    // The opening line and the script's own: the tool has started and is about to sleep.
    QTRY_COMPARE(model.jobs().value(keyOf(iphone)).lines.size(), 2);
    model.cancel(u"lamp"_s, iphone);
    // A running tool has to die first, so unlike a cancel while asking, the end comes later and is
    // waited for.
    QTRY_VERIFY(model.jobs().value(keyOf(iphone)).state != VLInstallJob::State::running);
    // Lines already collected stay, and the waiting line is not among them.
    QCOMPARE(model.jobs().value(keyOf(iphone)),
        (VLInstallJob {
            VLInstallJob::State::failed, { u"Корвид: iPhone «Телефон Ани»…"_s, u"ставлю"_s }, u"Остановлено"_s }));
    QCOMPARE(m_finished, QStringList { u"IP-1"_s });
}

void TestInstallRequests::cancelOfAMacChangesNothing()
{
    VLElsewhere &model = VLElsewhere::shared();
    model.install(u"lamp"_s, u"Лампа"_s, studio, false, u"Тосслайн"_s);
    const auto jobs = model.jobs();
    // For a Mac the request stays as it was, still waiting for the owner, and no end is reported.
    model.cancel(u"lamp"_s, studio);
    QCOMPARE(model.jobs(), jobs);
    QVERIFY(m_finished.isEmpty());
}

// The column "way" selects the entry point, so the same rule is checked in install(),
// installMany() and installPhone(). The expected text names the receiver: one for phones, another
// for Macs.
void TestInstallRequests::oddNamesReachNeitherTheOwnerNorATool_data()
{
    QTest::addColumn<QString>("way"); // install, many or phone
    QTest::addColumn<QString>("project");
    QTest::addColumn<VLDevice>("device");
    QTest::addColumn<QString>("result");

    // An id with a leading dash would be read by a command line tool as an option, not as the
    // value of --device.
    const VLDevice option { u"--help"_s, u"Странный"_s, VLDevice::Kind::iphone, true, {} };
    const VLDevice optionMac { u"-x"_s, u"Странный Мак"_s, VLDevice::Kind::mac, true, {} };
    // The two-argument arg() fills both places in one pass, so a refused name is quoted as it is,
    // even if it held a percent sign.
    const QString project = u"✗ Такое имя проекта %1 не передаю: «%2»"_s;
    const QString device = u"✗ Такой id устройства %1 не передаю: «%2»"_s;
    QTest::newRow("install: an option") << u"install"_s << u"-rf"_s << iphone << project.arg(u"Корвиду"_s, u"-rf"_s);
    QTest::newRow("install: a path") << u"install"_s << u"../../x"_s << iphone
                                     << project.arg(u"Корвиду"_s, u"../../x"_s);
    QTest::newRow("install: a bar") << u"install"_s << u"lamp|IP"_s << iphone
                                    << project.arg(u"Корвиду"_s, u"lamp|IP"_s);
    // An empty name is refused too, and the text then shows an empty pair of quotes.
    QTest::newRow("install: empty") << u"install"_s << QString() << iphone << project.arg(u"Корвиду"_s, QString());
    // The name ".." has no slash but means the parent folder, so looking for slashes alone would
    // let it through.
    QTest::newRow("install: on a Mac") << u"install"_s << u".."_s << studio << project.arg(u"Тальву"_s, u".."_s);
    QTest::newRow("install: a device like an option")
        << u"install"_s << u"lamp"_s << option << device.arg(u"Корвиду"_s, u"--help"_s);
    QTest::newRow("install: a Mac like an option")
        << u"install"_s << u"lamp"_s << optionMac << device.arg(u"Тальву"_s, u"-x"_s);
    QTest::newRow("many: an option") << u"many"_s << u"-rf"_s << pixel << project.arg(u"Корвиду"_s, u"-rf"_s);
    QTest::newRow("many: a device like an option")
        << u"many"_s << u"lamp"_s << option << device.arg(u"Корвиду"_s, u"--help"_s);
    QTest::newRow("phone: an option") << u"phone"_s << u"-rf"_s << iphone << project.arg(u"Корвиду"_s, u"-rf"_s);
    QTest::newRow("phone: a path") << u"phone"_s << u"a/b"_s << iphone << project.arg(u"Корвиду"_s, u"a/b"_s);
    QTest::newRow("phone: a device like an option")
        << u"phone"_s << u"lamp"_s << option << device.arg(u"Корвиду"_s, u"--help"_s);
}

// A project goes to a tool only as one plain folder name, a device id never as an option: refused
// at once, before the owner is asked and before any tool or node app hears of it.
void TestInstallRequests::oddNamesReachNeitherTheOwnerNorATool()
{
    QFETCH(QString, way);
    QFETCH(QString, project);
    QFETCH(VLDevice, device);
    QFETCH(QString, result);
    useTool("echo \"$@\" >> '" + logTo() + "'\n");
    VLElsewhere &model = VLElsewhere::shared();
    // The refused job is still kept under the key of the odd name, so its result can be shown.
    const QString key = VLElsewhere::key(project, device);
    if (way == u"install"_s)
        model.install(project, u"Лампа"_s, device, true, u"Тосслайн"_s);
    else if (way == u"many"_s)
        model.installMany(project, u"Лампа"_s, { device }, u"Тосслайн"_s);
    else
        model.installPhone(project, device, true, key);
    QVERIFY(m_owner->reasons.isEmpty());
    // Nobody asked, but consent is given anyway: a request that had slipped through would now go
    // on to the tool and leave a trace in the log.
    m_owner->grant();
    deliver();
    QCOMPARE(model.jobs().value(key), (VLInstallJob { VLInstallJob::State::failed, {}, result }));
    // Gives a wrongly started tool time to write its log before the checks for nothing.
    QTest::qWait(100);
    QVERIFY(model.procs.isEmpty());
    QCOMPARE(log(), QByteArray());
    // A name refused up front is not reported as finished, unlike a job that the owner refused.
    QVERIFY(m_finished.isEmpty());
}

void TestInstallRequests::oddDevicesAreLeftOutOfARequestForMany()
{
    const VLDevice option { u"--help"_s, u"Странный"_s, VLDevice::Kind::iphone, true, {} };
    useTool("echo \"$4\" >> '" + logTo() + "'\n");
    VLElsewhere &model = VLElsewhere::shared();
    model.installMany(u"lamp"_s, u"Лампа"_s, { option, iphone }, u"Тосслайн"_s);
    // The refused device is not counted: two were given, the owner is asked about one.
    QCOMPARE(m_owner->reasons, QStringList { u"установить «Лампа» на все мои устройства (1)"_s });
    // It has already failed before the owner answers, and does not hold back the other phone.
    QCOMPARE(model.jobs().value(keyOf(option)),
        (VLInstallJob { VLInstallJob::State::failed, {}, u"✗ Такой id устройства Корвиду не передаю: «--help»"_s }));
    m_owner->grant();
    QTRY_COMPARE_WITH_TIMEOUT(model.jobs().value(keyOf(iphone)).state, VLInstallJob::State::done, 10000);
    QCOMPARE(log(), QByteArray("IP-1\n"));
    // Only the installed phone is reported; the refused one never counted as started.
    QCOMPARE(m_finished, QStringList { u"IP-1"_s });
}

QTEST_GUILESS_MAIN(TestInstallRequests)
#include "tst_installrequests.moc"
