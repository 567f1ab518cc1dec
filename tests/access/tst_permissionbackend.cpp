/*
 * Checks two permission backends against states the tests build themselves. The Linux one is
 * pointed at a temporary folder in place of the device tree and at the session bus, so its answers
 * follow from files and bus names made moments before. The simulated one keeps its answers in a
 * JSON file in a temporary home and asks through a window, which the tests find by object name and
 * click. The prompt and the preferred languages are process-wide, so cleanup restores both after
 * each test and each data row.
 */
#include "platform/PlatformWindows.h"
#include "platform/PreferredLanguages.h"
#include "platform/linux/LinuxPermissionBackend.h"
#include "platform/linux/SimulatedPermissionBackend.h"
#include "support/HostileFiles.h"
#include "support/MemoryPeak.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

using Capture = PermissionBackend::CaptureStatus;
using Media = PermissionBackend::Media;

namespace {

// Creates an empty file that plays a device node. The mode is set last, because a file with no
// permissions could not be opened for writing afterwards. A failed QVERIFY marks the test as
// failed but returns only from this helper, so the caller goes on.
void touch(const QString &path, QFile::Permissions permissions)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(file.setPermissions(permissions));
}

// Searches afresh on each call, as the window comes and goes with its question. A closed widget
// can stay in the top-level list until it is deleted, hence the check for visibility. Null means
// that no question is showing.
QWidget *prompt()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("simulatedSystemPrompt") && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// Keeps a picture for a person to look at. Nothing compares it and the result of save is ignored,
// so a picture that cannot be written does not fail the test.
void shoot(QWidget *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("VL_BUILD_DIR") + QStringLiteral("/shots");
    QDir().mkpath(dir);
    window->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

class TestPermissionBackend : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void captureFollowsTheDevices_data();
    void captureFollowsTheDevices();
    void notificationsFollowTheServerOnTheBus();
    void linuxNeverRefusesControlOrAutomation();
    void simulatedStates_data();
    void simulatedStates();
    void simulatedPromptKeepsTheAnswer_data();
    void simulatedPromptKeepsTheAnswer();
    void simulatedAutomationQuestionBlocksItsThreadOnly();
    void simulatedBrowse();
    void simulatedQuestionWithoutPromptIsRefused();
    void simulatedHostileStatesFile_data();
    void simulatedHostileStatesFile();
};

void TestPermissionBackend::initTestCase()
{
    PlatformWindows::install();
}

void TestPermissionBackend::cleanup()
{
    // simulatedQuestionWithoutPromptIsRefused empties the prompt, so it is put back here before
    // the next test needs one.
    PlatformWindows::install();
    PreferredLanguages::setForTesting(std::nullopt);
    // A test that fails halfway can leave its window open, and prompt() would then hand that old
    // window to the next test.
    for (QWidget *widget : QApplication::topLevelWidgets())
        widget->close();
}

void TestPermissionBackend::captureFollowsTheDevices_data()
{
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<bool>("open"); // readable and writable by this user
    QTest::addColumn<Capture>("audio");
    QTest::addColumn<Capture>("video");
    QTest::newRow("no devices") << QStringList {} << true << Capture::other << Capture::other;
    // The last letter of a PCM node gives its direction, p for playback and c for capture. Card 0
    // has only playback and control here, so there is nothing to record from and audio is other,
    // not denied.
    QTest::newRow("playback only") << QStringList { "snd/pcmC0D0p", "snd/controlC0" } << true << Capture::other
                                   << Capture::other;
    // The capture node sits on card 1 while card 0 only plays, so the backend has to look past the
    // first card.
    QTest::newRow("capture and camera") << QStringList { "snd/pcmC0D0p", "snd/pcmC1D0c", "video0" } << true
                                        << Capture::authorized << Capture::authorized;
    // The nodes exist but have no permission bits. A device that is present and cannot be opened
    // is denied, whereas an absent one is other.
    QTest::newRow("closed devices") << QStringList { "snd/pcmC0D0c", "video0" } << false << Capture::denied
                                    << Capture::denied;
}

void TestPermissionBackend::captureFollowsTheDevices()
{
    QFETCH(QStringList, devices);
    QFETCH(bool, open);
    if (!open && ::geteuid() == 0)
        QSKIP("the superuser opens every device");
    TestHome home;
    // Made for the row without devices too, so that the folder there is empty and not absent.
    QDir(home.path()).mkpath(QStringLiteral("dev/snd"));
    for (const QString &device : devices)
        touch(home.file(QStringLiteral("dev/") + device),
            open ? QFile::ReadOwner | QFile::WriteOwner : QFile::Permissions());
    // Sound nodes are looked for in the first folder and video nodes in the second, which here is
    // its parent.
    LinuxPermissionBackend backend(home.file(QStringLiteral("dev/snd")), home.file(QStringLiteral("dev")));
    QTEST(backend.captureStatus(Media::audio), "audio");
    QTEST(backend.captureStatus(Media::video), "video");
    // Linux never asks: a request answers with the devices' state.
    QFETCH(Capture, audio);
    // Starts as the opposite of the expected answer, so a callback that never runs fails the
    // comparison: with audio authorized it begins as false and must become true. Nothing waits in
    // between, so the answer has to come before requestCapture returns.
    bool granted = !(audio == Capture::authorized);
    backend.requestCapture(Media::audio, [&granted](bool answer) { granted = answer; });
    QCOMPARE(granted, audio == Capture::authorized);
}

void TestPermissionBackend::notificationsFollowTheServerOnTheBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        QSKIP("no private session bus");
    LinuxPermissionBackend backend;
    // Turns the callback into a return value by blocking for up to five seconds. This thread runs
    // no event loop meanwhile, so the answer must come from another thread or before the call
    // returns. A timeout gives notDetermined, which no comparison below expects, so silence fails
    // the test.
    const auto ask = [&backend] {
        QSemaphore answered;
        auto status = PermissionBackend::NotificationStatus::notDetermined;
        backend.notificationSettings([&](PermissionBackend::NotificationStatus s) {
            status = s;
            answered.release();
        });
        return answered.tryAcquire(1, 5000) ? status : PermissionBackend::NotificationStatus::notDetermined;
    };
    QCOMPARE(ask(), PermissionBackend::NotificationStatus::other);
    // Only the name is claimed, with no object exported behind it, so owning the name must be
    // enough to bring authorized.
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    QCOMPARE(ask(), PermissionBackend::NotificationStatus::authorized);
    bool granted = false;
    QSemaphore answered;
    backend.requestNotifications([&](bool answer) {
        granted = answer;
        answered.release();
    });
    QVERIFY(answered.tryAcquire(1, 5000));
    QVERIFY(granted);
    // Giving the name back must change the next answer, which shows that the state is looked up
    // anew and not remembered.
    QVERIFY(bus.unregisterService(QStringLiteral("org.freedesktop.Notifications")));
    QCOMPARE(ask(), PermissionBackend::NotificationStatus::other);
}

void TestPermissionBackend::linuxNeverRefusesControlOrAutomation()
{
    LinuxPermissionBackend backend;
    QVERIFY(backend.accessibilityTrusted(false));
    // The code 0 stands for a grant, given here without asking. An empty target has no code at
    // all, even when asking is allowed.
    QCOMPARE(backend.automationPermission(QStringLiteral("com.apple.finder"), false), std::optional<int>(0));
    QCOMPARE(backend.automationPermission(QString(), true), std::nullopt);
    // Offscreen is no X11 session.
    QVERIFY(!backend.screenCaptureAllowed());
}

void TestPermissionBackend::simulatedStates_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Capture>("microphone");
    QTest::addColumn<int>("automation");
    // A null array means that no file is written. The automation codes are 0 for granted, -1743
    // for denied and -1744 for undetermined, the last being what a check that may not ask gets.
    QTest::newRow("no file") << QByteArray() << Capture::notDetermined << -1744;
    QTest::newRow("granted") << QByteArray(R"({"microphone":"granted","automation":"granted"})") << Capture::authorized
                             << 0;
    QTest::newRow("refused") << QByteArray(R"({"microphone":"denied","automation":"denied"})") << Capture::denied
                             << -1743;
    // Automation is left out of the file, so it alone counts as undetermined.
    QTest::newRow("restricted") << QByteArray(R"({"microphone":"restricted"})") << Capture::restricted << -1744;
    // Unusable values are read differently: an unknown microphone word gives other, while a number
    // in place of the automation word gives the undetermined code.
    QTest::newRow("odd words") << QByteArray(R"({"microphone":"maybe","automation":7})") << Capture::other << -1744;
    // Text that does not parse counts like a missing file, although the word granted stands in it.
    QTest::newRow("not JSON") << QByteArray("microphone=granted") << Capture::notDetermined << -1744;
}

void TestPermissionBackend::simulatedStates()
{
    QFETCH(QByteArray, file);
    TestHome home;
    const QString path = home.file(QStringLiteral(".standin/permissions.json"));
    if (!file.isNull()) {
        QDir(home.path()).mkpath(QStringLiteral(".standin"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // The bytes are sure to be on disk once out is closed at the end of the block, which has
        // to happen before the backend reads the path.
        out.write(file);
    }
    SimulatedPermissionBackend backend(path);
    QTEST(backend.captureStatus(Media::audio), "microphone");
    QFETCH(int, automation);
    QCOMPARE(backend.automationPermission(QStringLiteral("com.apple.finder"), false), std::optional<int>(automation));
    // Determined answers come at once, without a window.
    bool answered = false;
    // Undetermined rows are left out, since their request would open a prompt that nobody here
    // answers.
    if (backend.captureStatus(Media::audio) != Capture::notDetermined) {
        backend.requestCapture(Media::audio, [&answered](bool) { answered = true; });
        QVERIFY(answered);
        QVERIFY(!prompt());
    }
}

void TestPermissionBackend::simulatedPromptKeepsTheAnswer_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("allow");
    QTest::addColumn<QString>("title");
    QTest::newRow("en, allow") << "en-GB" << true << "Simulated system prompt";
    QTest::newRow("ru, refuse") << "ru-RU" << false << "Имитация системного вопроса";
}

void TestPermissionBackend::simulatedPromptKeepsTheAnswer()
{
    QFETCH(QString, language);
    QFETCH(bool, allow);
    // Has to come before the request, because the prompt's title and question are checked in this
    // language.
    PreferredLanguages::setForTesting(QStringList { language });
    TestHome home;
    SimulatedPermissionBackend backend(home.file(QStringLiteral(".standin/permissions.json")));
    QList<bool> answers;
    backend.requestCapture(Media::video, [&answers](bool granted) { answers << granted; });
    // The window may appear after requestCapture has returned, so the event loop runs until it is
    // there.
    QTRY_VERIFY(prompt());
    QWidget *window = prompt();
    QTEST(window->windowTitle(), "title");
    QVERIFY(
        window->findChild<QLabel *>(QStringLiteral("simulatedQuestion"))
            ->text()
            .contains(language.startsWith(QLatin1String("ru")) ? QStringLiteral("камерой") : QStringLiteral("camera")));
    // The first two letters, en from en-GB, keep the pictures of the two rows apart.
    shoot(window, QStringLiteral("access-simulated-prompt-") + language.left(2));
    QTest::mouseClick(
        window->findChild<QPushButton *>(allow ? QStringLiteral("simulatedAllow") : QStringLiteral("simulatedDeny")),
        Qt::LeftButton);
    // Compared without waiting: the answer must have been given by the time the click returns,
    // while the window may take longer to go.
    QCOMPARE(answers, QList<bool> { allow });
    QTRY_VERIFY(!prompt());
    QCOMPARE(backend.captureStatus(Media::video), allow ? Capture::authorized : Capture::denied);
    // The answer is kept: asking again shows nothing more.
    backend.requestCapture(Media::video, [&answers](bool granted) { answers << granted; });
    // A refusal is remembered just as a grant is: the second row gives false twice.
    QCOMPARE(answers, QList<bool>({ allow, allow }));
    QVERIFY(!prompt());
    // Other words in the file stay as they were.
    backend.setState(QStringLiteral("screen"), QStringLiteral("granted"));
    // Read from disk and not through the backend, so a state held only in memory would not pass.
    QFile file(home.file(QStringLiteral(".standin/permissions.json")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject states = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(states.value(QStringLiteral("camera")).toString(),
        allow ? QStringLiteral("granted") : QStringLiteral("denied"));
    QCOMPARE(states.value(QStringLiteral("screen")).toString(), QStringLiteral("granted"));
}

void TestPermissionBackend::simulatedAutomationQuestionBlocksItsThreadOnly()
{
    TestHome home;
    SimulatedPermissionBackend backend(home.file(QStringLiteral(".standin/permissions.json")));
    std::optional<int> code;
    // With asking allowed the call returns a code and so has to wait for the answer. It gets its
    // own thread because the prompt is a window and needs the main thread's event loop to be shown
    // and clicked.
    std::unique_ptr<QThread> asking(QThread::create(
        [&backend, &code] { code = backend.automationPermission(QStringLiteral("com.apple.finder"), true); }));
    asking->start();
    // The main thread keeps running while the question is open.
    QTRY_VERIFY(prompt());
    QVERIFY(!asking->isFinished());
    QTest::mouseClick(prompt()->findChild<QPushButton *>(QStringLiteral("simulatedAllow")), Qt::LeftButton);
    // Must come before code is read: the other thread writes that plain variable, and only its end
    // makes the value certain here.
    QVERIFY(asking->wait(5000));
    QCOMPARE(code, std::optional<int>(0));
    // The answer was kept, so a check that may not ask now gives 0 and not -1744.
    QCOMPARE(backend.automationPermission(QStringLiteral("com.apple.finder"), false), std::optional<int>(0));
}

void TestPermissionBackend::simulatedBrowse()
{
    TestHome home;
    SimulatedPermissionBackend backend(home.file(QStringLiteral(".standin/permissions.json")));
    // The start values show what was never reported. Granted brings one result and no error;
    // denied leaves seen at -1 and brings -65570; a word that is neither leaves both as they were.
    for (const auto &[state, results, error] :
        { std::tuple { "granted", 1, 0 }, std::tuple { "denied", -1, -65570 }, std::tuple { "unknown", -1, 0 } }) {
        backend.setState(QStringLiteral("localNetwork"), QLatin1String(state));
        auto browser = backend.browser(QStringLiteral("_vl-velmora._tcp"));
        int seen = -1;
        int refused = 0;
        // Both callbacks are set before start, and the values are compared right after it with no
        // event loop in between, so start itself has to report.
        browser->onResults = [&seen](int count) { seen = count; };
        browser->onState = [&refused](ServiceBrowser::State, int code) { refused = code; };
        browser->start();
        QCOMPARE(seen, results);
        QCOMPARE(refused, error);
    }
}

void TestPermissionBackend::simulatedQuestionWithoutPromptIsRefused()
{
    // A program that put no prompt in place cannot ask: the answer is no, and it is not kept.
    SimulatedPermissionBackend::setPrompt({});
    TestHome home;
    SimulatedPermissionBackend backend(home.file(QStringLiteral(".standin/permissions.json")));
    QList<bool> answers;
    backend.requestCapture(Media::audio, [&answers](bool granted) { answers << granted; });
    QCOMPARE(answers, QList<bool> { false });
    // Undetermined and not denied, so a later request can still ask once a prompt is in place.
    QCOMPARE(backend.captureStatus(Media::audio), Capture::notDetermined);
    std::optional<int> code;
    std::unique_ptr<QThread> asking(QThread::create(
        [&backend, &code] { code = backend.automationPermission(QStringLiteral("com.apple.finder"), true); }));
    asking->start();
    // Waits with the event loop running, so work the thread hands to the main thread could still
    // be done.
    QTRY_VERIFY(asking->isFinished());
    // The caller gets the same code as for a stored denied, although nothing was stored.
    QCOMPARE(code, std::optional<int>(-1743));
    QVERIFY(!prompt());
}

// The rows come from the shared helper and fill the column kind, which the test passes on to
// HostileFiles::make.
void TestPermissionBackend::simulatedHostileStatesFile_data()
{
    HostileFiles::addRows();
}

void TestPermissionBackend::simulatedHostileStatesFile()
{
    // Something else where the states file belongs: nothing is determined, at once, and keeping an
    // answer does not hang either.
    QFETCH(QString, kind);
    TestHome home;
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral(".standin")));
    const QString path = home.file(QStringLiteral(".standin/permissions.json"));
    QVERIFY(HostileFiles::make(kind, path));
    SimulatedPermissionBackend backend(path);
    // Reset once the obstacle is in place, so the peak read at the end covers the backend's reads
    // and its write.
    QVERIFY(MemoryPeak::reset());
    QElapsedTimer clock;
    clock.start();
    QString state;
    // Opening a FIFO can block until its other end is opened. The second function is there to let
    // such a call go, so that the test fails instead of hanging.
    QVERIFY(HostileFiles::returnsWithin(
        100, [&] { state = backend.state(QStringLiteral("camera")); }, [&] { HostileFiles::releaseFifo(path); }));
    QCOMPARE(state, QStringLiteral("notDetermined"));
    QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(HostileFiles::returnsWithin(
        5000, [&] { backend.setState(QStringLiteral("camera"), QStringLiteral("granted")); },
        [&] { HostileFiles::releaseFifo(path); }));
    // The answer is kept in a file of its own: what sat there is replaced, never written through.
    QCOMPARE(QFileInfo(path).isSymLink(), false);
    QCOMPARE(backend.state(QStringLiteral("camera")), QStringLiteral("granted"));
    // A link at the path could lead to /dev/zero. Replacing the link's target and not the link
    // would leave a regular file there, which S_ISCHR would show.
    struct stat zero {};
    QVERIFY(::stat("/dev/zero", &zero) == 0 && S_ISCHR(zero.st_mode));
    // The skip comes this late so that every check that does not depend on memory has already run.
    if (!MemoryPeak::meaningful())
        QSKIP("resident memory is not the code's under the sanitizer; the read returned in time");
    // A source such as /dev/zero never ends, so a read without a limit would grow past these 100
    // MiB.
    QVERIFY2(MemoryPeak::bytes() < 100 * 1024 * 1024, qPrintable(QString::number(MemoryPeak::bytes())));
}

QTEST_MAIN(TestPermissionBackend)
#include "tst_permissionbackend.moc"
