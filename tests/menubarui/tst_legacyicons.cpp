/*
 * Checks how VLLegacyIcons finds apps that own a status item, shows or hides those items through
 * the app's defaults file, and restarts an app with its old arguments. Apps on disk are small
 * bundles made by makeApp() under the test home; running apps are entries in FakeWorkspace, which
 * logs what it is asked to do. Restart cases pass their own sleep function, so seconds of waiting
 * are added up instead of spent. Where a command line must be read, a real child process supplies
 * it.
 */
#include "Velmora/menubar/MenuBarLegacy.h"

#include "Velmora/core/SingleInstance.h"
#include "Velmora/core/hub/MenuBarHub.h"
#include "platform/RunningApps.h"
#include "platform/UserDefaults.h"
#include "support/HostileFiles.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <memory>

namespace {

// Running apps as the test declares them; how each app answers a request to quit is the test's.
class FakeWorkspace final : public RunningApps
{
public:
    // What terminate() does to the list: drop the app, leave it there, or swap it for a new
    // process of the same bundle.
    enum class OnQuit { Quits, Ignores, ReplacedByAnotherCopy };

    QList<RunningApp> withBundle(const QString &bundle) override
    {
        QList<RunningApp> out;
        for (const RunningApp &app : std::as_const(apps)) {
            if (app.bundleID == bundle)
                out << app;
        }
        return out;
    }
    bool activate(const RunningApp &) override { return false; }
    bool open(const RunningApp &, const QStringList &) override { return false; }
    bool announce(const QString &) override { return true; }
    // Returns true whatever the app does, because it only tells that the request was delivered.
    // The caller has to query the list again to learn whether the app is gone.
    bool terminate(const RunningApp &app) override
    {
        asked << QStringLiteral("terminate %1").arg(app.pid);
        if (onQuit == OnQuit::Ignores)
            return true;
        apps.removeIf([&app](const RunningApp &a) { return a.pid == app.pid; });
        // The new copy has another pid, 4242 becoming 5242, so it can be told from the process
        // that was asked to quit.
        if (onQuit == OnQuit::ReplacedByAnotherCopy)
            apps << RunningApp { app.pid + 1000, app.bundleID };
        return true;
    }
    // Only logs the call and keeps the arguments; the launched app is not added to the list.
    bool launch(const QString &path, const QStringList &arguments) override
    {
        asked << QStringLiteral("launch ") + path;
        launchedWith = arguments;
        return launches;
    }

    QList<RunningApp> apps;
    OnQuit onQuit = OnQuit::Quits;
    bool launches = true;
    // Requests in the order they came, so one comparison checks both what was asked and in which
    // sequence.
    QStringList asked;
    QStringList launchedWith;
};

const QString xmlPlist = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                        "<plist version=\"1.0\"><dict>%1</dict></plist>\n");

// Values go into the XML unescaped, so they must not contain characters such as & or <.
QString entry(const QString &key, const QString &value)
{
    return QStringLiteral("<key>%1</key><string>%2</string>").arg(key, value);
}

} // namespace

class TestLegacyIcons : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        VLMenuBar::resetRootForTesting();
        m_workspacePtr = std::make_unique<FakeWorkspace>();
        RunningApps::setForTesting(m_workspacePtr.get());
    }
    void cleanup()
    {
        // Cleared before the fake is freed, so the static pointer never outlives it.
        RunningApps::setForTesting(nullptr);
        m_workspacePtr.reset();
        UserDefaults::resetForTesting();
        m_home.reset();
    }

    void scanFindsSuiteAppsWithStatusItems()
    {
        const QString home = m_home->file(QStringLiteral("Applications"));
        const QString system = m_home->file(QStringLiteral("system/Applications"));
        // Found in the home folder; its system copy is not reported again.
        makeApp(home, "Бровка.app", "app.orlin.tray", "Бровка", "prog", "…NSStatusBar…");
        // Has another display name than the home copy, so the result shows which of the two was
        // used.
        makeApp(system, "Bro.app", "app.orlin.tray", "Системная", "prog", "…NSStatusBar…");
        // The home copy without a status item hides the system copy that has one.
        makeApp(home, "Plain.app", "app.orlin.plain", "Plain", "prog", "nothing here");
        // The identifier is settled by the first folder that has it, even when that copy is not
        // reported.
        makeApp(system, "Plain.app", "app.orlin.plain", "Plain", "prog", "NSStatusBar");
        // Always reported, whatever the program holds.
        makeApp(system, "Tilvo.app", "app.orlin.tilvo", "Тильво", "tilvo", "plain");
        // A Qt program with a tray icon.
        makeApp(system, "Qt.app", "app.orlin.qt", "Кьют", "qt", "_ZN15QSystemTrayIcon7setIconERK5QIcon");
        // Never reported.
        makeApp(system, "Host.app", "app.orlin.os", "Host", "host", "NSStatusBar");
        // This one and the host above hold the marker and a matching prefix, so they are left out
        // by their identifiers alone.
        makeApp(system, "Agent.app", "app.orlin.agent", "Agent", "agent", "NSStatusBar");
        // The prefix is compared with case: "App." is not "app.".
        makeApp(system, "Upper.app", "App.orlin.upper", "Upper", "upper", "NSStatusBar");
        makeApp(system, "Other.app", "com.example.x", "Other", "x", "NSStatusBar");
        // An identifier or a program name with path parts in it rules the app out, here and in the
        // next one.
        makeApp(system, "Sneaky.app", "app.orlin/../../x", "Sneaky", "x", "NSStatusBar");
        makeApp(system, "Escape.app", "app.orlin.escape", "Escape", "../../escape", "NSStatusBar");
        makeApp(system, "NoProgram.app", "app.orlin.noprog", "NoProgram", "", "");
        makeApp(system, "Folder", "app.orlin.folder", "Folder", "f", "NSStatusBar"); // not an app

        // The home folder comes first, which gives its copies precedence. A folder that doesn't
        // exist is passed over.
        const QList<VLIconApp> found = VLLegacyIcons::scan({ home, system, m_home->file(QStringLiteral("missing")) });
        QStringList bundles;
        for (const VLIconApp &app : found)
            bundles << app.bundle;
        // This is the order of the display names Бровка, Кьют, Тильво, not of the identifiers or
        // the folders.
        QCOMPARE(bundles, (QStringList { "app.orlin.tray", "app.orlin.qt", "app.orlin.tilvo" }));
        QCOMPARE(found.first(),
            (VLIconApp { "app.orlin.tray", "Бровка", "Бровка", home + QStringLiteral("/Бровка.app"),
                home + QStringLiteral("/Бровка.app/Contents/MacOS/prog") }));
        // The home folder comes before the system one, the same order the scan above depends on.
        QCOMPARE(VLLegacyIcons::dirs(),
            (QStringList { m_home->path() + QStringLiteral("/Applications"), QStringLiteral("/Applications") }));
    }

    void hostileProgramReadsAsUnreadable_data() { HostileFiles::addRows(); }
    // A FIFO, a device or a huge file where the program belongs: the scan goes on at once and
    // does not report the app.
    void hostileProgramReadsAsUnreadable()
    {
        QFETCH(QString, kind);
        const QString system = m_home->file(QStringLiteral("system/Applications"));
        makeApp(system, "Odd.app", "app.orlin.odd", "Odd", "odd", "NSStatusBar");
        const QString program = system + QStringLiteral("/Odd.app/Contents/MacOS/odd");
        // The app is complete and would be reported; only its program is then swapped for the odd
        // file, so nothing else can explain the empty result.
        QVERIFY(QFile::remove(program));
        QVERIFY(HostileFiles::make(kind, program));
        QList<VLIconApp> found;
        // Opening a FIFO to read blocks until someone writes, so the scan gets 2000 ms, and the
        // second function is there to free one that is stuck.
        QVERIFY(HostileFiles::returnsWithin(
            2000, [&] { found = VLLegacyIcons::scan({ system }); }, [&] { HostileFiles::releaseFifo(program); }));
        QVERIFY(found.isEmpty());
    }

    void itemNames()
    {
        const QStringList keys { "NSStatusItem Preferred Position Item-0", "NSStatusItem Preferred Position Мой",
            "Something else", "NSStatusItem VisibleCC Мой" };
        // Item-0 and Item-1 are always present, as the empty list below shows. Other names are
        // what follows the two known prefixes, and a name found under both, like "Мой", is listed
        // once.
        QCOMPARE(VLLegacyIcons::itemNames(keys), (QStringList { "Item-0", "Item-1", "Мой" }));
        QCOMPARE(VLLegacyIcons::itemNames({}), (QStringList { "Item-0", "Item-1" }));
    }

    void visibility()
    {
        const QString bundle = QStringLiteral("app.orlin.tray");
        QVERIFY(VLLegacyIcons::isVisible(bundle));
        // The return value tells whether something changed, not whether the item is now visible.
        QVERIFY(!VLLegacyIcons::setVisible(bundle, true)); // visible by default: nothing to write
        QVERIFY(!QFile::exists(UserDefaults::fileFor(bundle)));

        {
            UserDefaults other(bundle);
            // Gives the app a third item with a name of its own, which only this position key
            // reveals.
            other.set(QStringLiteral("NSStatusItem Preferred Position Погода"), 120.0);
            other.set(QStringLiteral("NSStatusItem VisibleCC Item-0"), QStringLiteral("no"));
            other.synchronize();
        }
        QVERIFY(VLLegacyIcons::isVisible(bundle)); // not a Bool
        QVERIFY(VLLegacyIcons::setVisible(bundle, false));
        // Written to the app's own file before returning, for every item it has.
        const auto stored = UserDefaults::readFile(UserDefaults::fileFor(bundle));
        QVERIFY(stored);
        for (const char *name : { "Item-0", "Item-1", "Погода" })
            QCOMPARE(
                stored->value(QStringLiteral("NSStatusItem VisibleCC ") + QString::fromUtf8(name)), QVariant(false));
        QVERIFY(!VLLegacyIcons::isVisible(bundle));
        // Already hidden, so nothing changes and the answer is false.
        QVERIFY(!VLLegacyIcons::setVisible(bundle, false));
        QVERIFY(VLLegacyIcons::setVisible(bundle, true));
        QVERIFY(VLLegacyIcons::isVisible(bundle));

        // An identifier that could name a file elsewhere is never used as a domain.
        QVERIFY(!VLLegacyIcons::setVisible(QStringLiteral("../../evil"), false));
        QVERIFY(!QFile::exists(m_home->file(QStringLiteral("evil.plist"))));
    }

    void launchArguments_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("two switches") << "/A.app/Contents/MacOS/a --one --two" << QStringList { "--one", "--two" };
        QTest::newRow("double space") << "/A.app/Contents/MacOS/a  --one" << QStringList { "--one" };
        // A joined command line has lost the borders between arguments, so "--name=a b" comes back
        // as two.
        QTest::newRow("space inside") << "/A.app/Contents/MacOS/a --name=a b" << QStringList { "--name=a", "b" };
        // The line must begin with the expected program; otherwise no argument is taken from it.
        QTest::newRow("other path") << "/B.app/Contents/MacOS/b --one" << QStringList {};
        QTest::newRow("nothing") << "/A.app/Contents/MacOS/a" << QStringList {};
    }
    void launchArguments()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, arguments);
        QCOMPARE(VLLegacyIcons::launchArguments(command, QStringLiteral("/A.app/Contents/MacOS/a")), arguments);
    }

    void commandLineOfAnotherProcess()
    {
        QProcess child;
        // The trailing "true" keeps the shell from replacing itself with sleep, which would change
        // the command line. The space in "a b" and the empty argument show that the borders are
        // kept.
        child.start(QStringLiteral("/bin/sh"), { "-c", "sleep 30; true", "a b", "", "c" });
        QVERIFY(child.waitForStarted());
        // The kernel may show the new program's arguments a moment after the start is reported.
        QTRY_COMPARE(VLSingleInstance::commandLine(child.processId()),
            (QStringList { "/bin/sh", "-c", "sleep 30; true", "a b", "", "c" }));
        child.kill();
        child.waitForFinished();
        QCOMPARE(VLSingleInstance::commandLine(child.processId()), QStringList {});
        QCOMPARE(VLSingleInstance::commandLine(0), QStringList {});
    }

    void restartNotRunning()
    {
        int slept = 0;
        // An app that isn't running counts as restarted: it is neither asked to quit nor launched,
        // and no time is spent.
        QVERIFY(VLLegacyIcons::restartBlocking(app(), [&slept](int ms) { slept += ms; }));
        QVERIFY(workspace().asked.isEmpty());
        QCOMPARE(slept, 0);
    }

    void restartIgnoredGivesUpAfterFiveSeconds()
    {
        workspace().apps = { RunningApp { 4242, QStringLiteral("app.orlin.tray") } };
        workspace().onQuit = FakeWorkspace::OnQuit::Ignores;
        int slept = 0;
        QVERIFY(!VLLegacyIcons::restartBlocking(app(), [&slept](int ms) { slept += ms; }));
        // The waits add up to exactly 5000 ms before it gives up.
        QCOMPARE(slept, 5000);
        // Asked to quit once, not again on each wait, and never launched while the old process is
        // still there.
        QCOMPARE(workspace().asked, QStringList { "terminate 4242" });
    }

    void restartKeepsTheArguments()
    {
        QProcess child;
        child.start(QStringLiteral("/bin/sh"), { "-c", "sleep 30; true", "--name=a b" });
        QVERIFY(child.waitForStarted());
        // Just after the start the pid may still show the test's own command line, so wait until
        // the shell's is there.
        QTRY_COMPARE(VLSingleInstance::commandLine(child.processId()).value(0), QStringLiteral("/bin/sh"));
        // The pid has to be a real one, because the arguments are read from that process.
        workspace().apps = { RunningApp { child.processId(), QStringLiteral("app.orlin.tray") } };
        int slept = 0;
        QVERIFY(VLLegacyIcons::restartBlocking(app(), [&slept](int ms) { slept += ms; }));
        // The app leaves the list at once, yet 1500 ms pass before the restart is done.
        QCOMPARE(slept, 1500);
        QCOMPARE(workspace().asked,
            (QStringList { QStringLiteral("terminate %1").arg(child.processId()), "launch /Apps/Tray.app" }));
        // The program's own path is dropped, and "--name=a b" stays one argument because the list
        // comes from the process and not from a joined line.
        QCOMPARE(workspace().launchedWith, (QStringList { "-c", "sleep 30; true", "--name=a b" }));

        // A relaunch that fails is reported.
        workspace().apps = { RunningApp { child.processId(), QStringLiteral("app.orlin.tray") } };
        workspace().launches = false;
        QVERIFY(!VLLegacyIcons::restartBlocking(app(), [](int) {}));
        child.kill();
        child.waitForFinished();
    }

    void restartFindsAnotherCopy()
    {
        workspace().apps = { RunningApp { 4242, QStringLiteral("app.orlin.tray") } };
        workspace().onQuit = FakeWorkspace::OnQuit::ReplacedByAnotherCopy;
        // A copy of the same bundle under a new pid counts as success, so there is no launch that
        // would start a second one.
        QVERIFY(VLLegacyIcons::restartBlocking(app(), [](int) {}));
        QCOMPARE(workspace().asked, QStringList { "terminate 4242" });
    }

    void restartReportsOnTheCallersThread()
    {
        // Empty until the callback runs, which tells "not called yet" from a reported false.
        std::optional<bool> result;
        QObject context;
        VLLegacyIcons::restart(app(), &context, [&result](bool ok) { result = ok; });
        // The app is not running, so the answer is true; the event loop has to turn for it to
        // arrive, and this macro keeps it turning.
        QTRY_COMPARE(result, std::optional<bool>(true));
    }

    void noWindowWithoutDisplay()
    {
        // No process has pid 0 or a negative one, so the answer is false for both.
        QVERIFY(!VLLegacyIcons::hasWindow(0));
        QVERIFY(!VLLegacyIcons::hasWindow(-5));
    }

private:
    static VLIconApp app()
    {
        return { "app.orlin.tray", "Трей", "Tray", "/Apps/Tray.app", "/Apps/Tray.app/Contents/MacOS/tray" };
    }

    // Builds a bundle with an Info.plist and, for a plain program name, a program file. A failed
    // QVERIFY here leaves only this helper; the case that called it goes on.
    static void makeApp(const QString &folder, const QString &name, const QString &bundle, const QString &display,
        const QString &exe, const QByteArray &program)
    {
        const QString path = folder + QLatin1Char('/') + name;
        QVERIFY(QDir().mkpath(path + QStringLiteral("/Contents/MacOS")));
        QString keys = entry(QStringLiteral("CFBundleIdentifier"), bundle)
            + entry(QStringLiteral("CFBundleDisplayName"), display);
        // An empty name leaves the key out altogether, which is how an app without a program is
        // made.
        if (!exe.isEmpty())
            keys += entry(QStringLiteral("CFBundleExecutable"), exe);
        QFile plist(path + QStringLiteral("/Contents/Info.plist"));
        QVERIFY(plist.open(QIODevice::WriteOnly));
        plist.write(xmlPlist.arg(keys).toUtf8());
        // A name with a slash goes into the plist only. Writing the file too would put it outside
        // the bundle.
        if (exe.isEmpty() || exe.contains(QLatin1Char('/')))
            return;
        QFile file(path + QStringLiteral("/Contents/MacOS/") + exe);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The literal is split because "E" is a hex digit and would be read as part of the \x
        // escape. The text the scan looks for follows, inside otherwise binary data.
        file.write(QByteArray("\x7f"
                              "ELF....")
            + program + QByteArray(64, '\0'));
    }

    std::unique_ptr<TestHome> m_home;
    // Valid only between init() and cleanup(), while the pointer below is set.
    FakeWorkspace &workspace() { return *m_workspacePtr; }
    std::unique_ptr<FakeWorkspace> m_workspacePtr;
};

// No case needs a display; the event loop of a core application is enough for the restart
// callback.
QTEST_GUILESS_MAIN(TestLegacyIcons)
#include "tst_legacyicons.moc"
