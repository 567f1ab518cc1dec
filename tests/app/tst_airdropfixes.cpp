/*
 * Drives AirDropState through its fixes and switches, and checks both what the state publishes and
 * what reached the system around it. A row from bare() goes through attachFix(), and the fix it
 * gets back either opens a settings pane or starts work that ends in a refresh. That end arrives
 * through the event loop, so a test registers a counter with setOnChange() first and then waits in
 * waitForRefresh(). The stored word, the restart count and the calls recorded by the doubles then
 * show what was done.
 */
#include "AirDropWorld.h"
#include "Parcelo/main/engine/AirDropState.h"
#include "Parcelo/main/engine/Lang.h"
#include "support/ServiceDoubles.h"
#include "support/TestHome.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

// Lets Level be used as a test data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(Level)

using namespace std::chrono_literals;

// Switching visibility against the stand-in tools, the Finder fallback, the pane opener and the
// one-click fixes of the rows.
class TestAirDropFixes : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init() and cleanup() around every data row, not just every function, so no row
    // sees another's preferences, faults or recorded calls.
    void init();
    void cleanup();

    void attachFix_data();
    void attachFix();
    void visibilityFixSwitches();
    void fixesOfAGoneStateDoNothing();
    void wifiFix_data();
    void wifiFix();

    void switchSucceeds_data();
    void switchSucceeds();
    void switchToTheCurrentValueStillWrites();
    void refusedWriteShowsFailureThenFinder();
    void refusedWriteOnLinuxKeepsTheFailureBeforeTheFinderHint();
    void revertAfterRestartIsAFailure();
    void noteClearedAtOnceAndSetAfterTheWait();

    void finderAirDropAppNeedsNoScript();
    void openSettings_data();
    void openSettings();
    void paneNothingOpensIsNamedInTheNote_data();
    void paneNothingOpensIsNamedInTheNote();

private:
    // Waits for the refresh that ends a switch or a Wi-Fi fix.
    bool waitForRefresh(AirDropState &state, int *calls);

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ServiceDoubles> m_doubles;
};

namespace {

// Compared character for character with the source the script double records, so a change to the
// script in the app has to be repeated here.
const QString finderScript = QStringLiteral("tell application \"Finder\" to activate\n"
                                            "tell application \"System Events\" to keystroke \"r\" using {command "
                                            "down, shift down}");
const QString finderApp = QStringLiteral("/System/Library/CoreServices/Finder.app");
const QString airDropApp = QStringLiteral("/System/Library/CoreServices/Finder.app/Contents/Applications/AirDrop.app");
const QString finderHint = QStringLiteral("In Finder choose Go → AirDrop (⇧⌘R).");

// Has no fix title and an empty fix, so any fix a test finds on the row was added by attachFix().
Check bare(const QString &id, Level level)
{
    return Check { id, id, level, QStringLiteral("detail"), std::nullopt, {} };
}

} // namespace

void TestAirDropFixes::init()
{
    // The expected texts are English unless a test switches to Russian, whatever language the
    // machine uses.
    L::setForTesting(false);
    m_home = std::make_unique<TestHome>();
    m_doubles = std::make_unique<ServiceDoubles>();
}

void TestAirDropFixes::cleanup()
{
    // Reverse order of init(): the doubles go while the home they were made in still exists.
    m_doubles.reset();
    m_home.reset();
    // Drops the forced language.
    L::setForTesting(std::nullopt);
}

// Runs the event loop until the counter is above zero, for at most 15 seconds, and returns false
// if it stays at zero. The counter must be zero when the work starts; one left over from an
// earlier refresh ends the wait at once.
bool TestAirDropFixes::waitForRefresh(AirDropState &state, int *calls)
{
    Q_UNUSED(state)
    return QTest::qWaitFor([calls] { return *calls > 0; }, 15000);
}

void TestAirDropFixes::attachFix_data()
{
    // A row with a label but no pane has a fix that acts by itself, as for "vis" and "wifi". A row
    // with neither must come back without a fix.
    QTest::addColumn<QString>("id");
    QTest::addColumn<Level>("level");
    QTest::addColumn<bool>("russian");
    QTest::addColumn<QString>("label"); // empty: no fix
    QTest::addColumn<QString>("pane"); // the address a pane fix opens
    const QString none;
    const QString prefix = QStringLiteral("x-apple.systempreferences:");
    QTest::newRow("vis warn") << "vis" << Level::warn << false << "Set to Everyone" << none;
    QTest::newRow("vis bad, ru") << "vis" << Level::bad << true << "Сделать «Для всех»" << none;
    QTest::newRow("vis ok") << "vis" << Level::ok << false << none << none;
    QTest::newRow("wifi bad") << "wifi" << Level::bad << false << "Turn Wi-Fi On" << none;
    QTest::newRow("wifi bad, ru") << "wifi" << Level::bad << true << "Включить Wi-Fi" << none;
    // Only a bad Wi-Fi level gets the button; unknown and warn get none, unlike Bluetooth, where
    // unknown has a fix too.
    QTest::newRow("wifi unknown") << "wifi" << Level::unknown << false << none << none;
    QTest::newRow("wifi warn") << "wifi" << Level::warn << false << none << none;
    QTest::newRow("wifi ok") << "wifi" << Level::ok << false << none << none;
    QTest::newRow("bt bad") << "bt" << Level::bad << false << "Open Bluetooth"
                            << prefix + "com.apple.BluetoothSettings";
    // Same label as the bad level but another address: an unknown Bluetooth state leads to the
    // privacy pane, a bad one to the Bluetooth pane.
    QTest::newRow("bt unknown") << "bt" << Level::unknown << false << "Open Bluetooth"
                                << prefix + "com.apple.preference.security?Privacy_Bluetooth";
    QTest::newRow("bt unknown, ru") << "bt" << Level::unknown << true << "Открыть Bluetooth"
                                    << prefix + "com.apple.preference.security?Privacy_Bluetooth";
    QTest::newRow("bt ok") << "bt" << Level::ok << false << none << none;
    QTest::newRow("fw bad") << "fw" << Level::bad << false << "Open Firewall"
                            << prefix + "com.apple.Network-Settings.extension";
    QTest::newRow("fw unknown") << "fw" << Level::unknown << false << "Open Firewall"
                                << prefix + "com.apple.Network-Settings.extension";
    QTest::newRow("fw unknown, ru") << "fw" << Level::unknown << true << "Открыть Брандмауэр"
                                    << prefix + "com.apple.Network-Settings.extension";
    QTest::newRow("fw ok") << "fw" << Level::ok << false << none << none;
    QTest::newRow("hot warn") << "hot" << Level::warn << false << "Open Sharing"
                              << prefix + "com.apple.Sharing-Settings.extension";
    QTest::newRow("hot warn, ru") << "hot" << Level::warn << true << "Открыть «Общий доступ»"
                                  << prefix + "com.apple.Sharing-Settings.extension";
    QTest::newRow("hot ok") << "hot" << Level::ok << false << none << none;
    QTest::newRow("focus unknown") << "focus" << Level::unknown << false << "Open Focus"
                                   << prefix + "com.apple.Focus-Settings.extension";
    QTest::newRow("focus warn, ru") << "focus" << Level::warn << true << "Открыть Фокус"
                                    << prefix + "com.apple.Focus-Settings.extension";
    QTest::newRow("focus ok") << "focus" << Level::ok << false << none << none;
    // An id that attachFix() does not know gets no fix, however bad its level.
    QTest::newRow("other id") << "other" << Level::bad << false << none << none;
}

void TestAirDropFixes::attachFix()
{
    QFETCH(QString, id);
    QFETCH(Level, level);
    QFETCH(bool, russian);
    QFETCH(QString, label);
    QFETCH(QString, pane);
    L::setForTesting(russian);
    AirDropState state;
    const Check row = state.attachFix(bare(id, level));
    // The fix is an addition: id, level and detail must come through unchanged.
    QCOMPARE(row.id, id);
    QCOMPARE(row.level, level);
    QCOMPARE(row.detail, QStringLiteral("detail"));
    // Title and callback come together or not at all, so no row shows a button that does nothing.
    QCOMPARE(row.fixTitle.has_value(), !label.isEmpty());
    QCOMPARE(bool(row.fix), !label.isEmpty());
    if (label.isEmpty())
        return;
    QCOMPARE(*row.fixTitle, label);
    // The "vis" and "wifi" fixes are not run here because they end in a later refresh;
    // visibilityFixSwitches() and wifiFix() run them.
    if (!pane.isEmpty()) {
        row.fix();
        QCOMPARE(m_doubles->settings.opened, QStringList { pane });
        // A pane fix does not refresh.
        QVERIFY(state.checks().isEmpty());
    }
}

void TestAirDropFixes::visibilityFixSwitches()
{
    AirDropWorld::setVisibilityWord(QStringLiteral("Contacts Only"));
    AirDropState state;
    // Shortens the pause between the write and the check of its result, 1.2 s in real use, to keep
    // the test quick.
    state.setSwitchDelayForTesting(10ms);
    int calls = 0;
    state.setOnChange([&calls] { ++calls; });
    // The row is a temporary that is gone after this statement, while the switch finishes later,
    // so the running switch must not depend on it.
    state.attachFix(bare(QStringLiteral("vis"), Level::warn)).fix();
    QVERIFY(waitForRefresh(state, &calls));
    QCOMPARE(AirDropWorld::visibilityWord(), QVariant(QStringLiteral("Everyone")));
    QCOMPARE(state.visibility(), Visibility::everyone);
    // Only the start of the note is compared; switchSucceeds() checks the full text.
    QVERIFY(state.note()->startsWith(QStringLiteral("Done: Everyone.")));
}

void TestAirDropFixes::fixesOfAGoneStateDoNothing()
{
    AirDropWorld::setVisibilityWord(QStringLiteral("Contacts Only"));
    m_doubles->wifi.on = false;
    // Made with new so that it can be deleted while copies of its rows, and the fixes in them,
    // live on. Such a fix must notice that its state is gone and leave the system alone.
    auto *state = new AirDropState;
    const Check vis = state->attachFix(bare(QStringLiteral("vis"), Level::warn));
    const Check wifi = state->attachFix(bare(QStringLiteral("wifi"), Level::bad));
    delete state;
    vis.fix();
    wifi.fix();
    // Gives work started by mistake time to show up before the checks below.
    QTest::qWait(100);
    QCOMPARE(AirDropWorld::sharingdRestarts(), 0);
    QCOMPARE(AirDropWorld::visibilityWord(), QVariant(QStringLiteral("Contacts Only")));
    QCOMPARE(m_doubles->wifi.setPowerCalls, 0);
}

void TestAirDropFixes::wifiFix_data()
{
    // An empty failure makes the adapter accept the switch. An adapter that is not present gives
    // no note at all, only the level unknown after the refresh.
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("russian");
    QTest::addColumn<QString>("note"); // empty: untouched
    QTest::addColumn<Level>("levelAfter");
    QTest::newRow("switches on") << true << QString() << false << QString() << Level::ok;
    QTest::newRow("refused") << true << QStringLiteral("Operation not permitted.") << false
                             << QStringLiteral("Couldn't turn Wi-Fi on: Operation not permitted.") << Level::bad;
    QTest::newRow("refused, ru") << true << QStringLiteral("Operation not permitted.") << true
                                 << QStringLiteral("Не вышло включить Wi-Fi: Operation not permitted.") << Level::bad;
    QTest::newRow("adapter gone") << false << QString() << false << QString() << Level::unknown;
}

void TestAirDropFixes::wifiFix()
{
    QFETCH(bool, present);
    QFETCH(QString, failure);
    QFETCH(bool, russian);
    QFETCH(QString, note);
    QFETCH(Level, levelAfter);
    L::setForTesting(russian);
    m_doubles->wifi.on = false;
    AirDropState state;
    // The fix is attached while the adapter is still there and the row's conditions are set
    // afterwards, so "adapter gone" covers an adapter that vanishes between showing the button and
    // pressing it.
    const Check row = state.attachFix(bare(QStringLiteral("wifi"), Level::bad));
    m_doubles->wifi.present = present;
    m_doubles->wifi.failure = failure;
    int calls = 0;
    state.setOnChange([&calls] { ++calls; });
    QSignalSpy spy(&state, &AirDropState::changed);
    row.fix();
    // The refresh runs in every case.
    QVERIFY(waitForRefresh(state, &calls));
    QCOMPARE(state.note().value_or(QString()), note);
    // The refresh sends three signals, and a failure note adds one before them.
    QCOMPARE(spy.count(), note.isEmpty() ? 3 : 4);
    // Wi-Fi is the second row of the refreshed list; the rows were empty until then.
    QCOMPARE(state.checks().at(1).id, QStringLiteral("wifi"));
    QCOMPARE(state.checks().at(1).level, levelAfter);
}

void TestAirDropFixes::switchSucceeds_data()
{
    // An empty word means the key is never written, so that row starts from a missing preference.
    QTest::addColumn<QString>("before");
    QTest::addColumn<Visibility>("wanted");
    QTest::addColumn<bool>("russian");
    QTest::addColumn<QString>("note");
    // The explicit Visibility(...) gives the value the exact type of its column, which Qt Test
    // demands of streamed data.
    QTest::newRow("everyone") << "Contacts Only" << Visibility(Visibility::everyone) << false
                              << QStringLiteral(
                                     "Done: Everyone. If the phone still can't see your Mac, open AirDrop in "
                                     "Finder (button below) and check there.");
    QTest::newRow("everyone, ru") << "Off" << Visibility(Visibility::everyone) << true
                                  << QStringLiteral("Готово: «Для всех». Если телефон всё ещё не видит — откройте окно "
                                                    "AirDrop в Finder (кнопка ниже) и проверьте там.");
    QTest::newRow("off, never written before") << QString() << Visibility(Visibility::off) << false
                                               << QStringLiteral("Done: Off. If the phone still can't see your Mac, "
                                                                 "open AirDrop in Finder (button below) and check "
                                                                 "there.");
}

void TestAirDropFixes::switchSucceeds()
{
    QFETCH(QString, before);
    QFETCH(Visibility, wanted);
    QFETCH(bool, russian);
    QFETCH(QString, note);
    L::setForTesting(russian);
    if (!before.isEmpty())
        AirDropWorld::setVisibilityWord(before);
    AirDropState state;
    state.setSwitchDelayForTesting(10ms);
    QSignalSpy spy(&state, &AirDropState::changed);
    int calls = 0;
    state.setOnChange([&calls] { ++calls; });
    state.set(wanted);
    // No event loop has run since set(), so this sees only its immediate part: the note is cleared
    // and one signal is sent.
    QVERIFY(!state.note());
    QCOMPARE(spy.count(), 1);
    // Contacts is what a new state reports before its first refresh, which is why the row that
    // starts from "Off" sees it as well.
    QCOMPARE(state.visibility(), Visibility::contacts); // the switch itself never publishes the visibility
    QVERIFY(waitForRefresh(state, &calls));
    QCOMPARE(state.note().value_or(QString()), note);
    QCOMPARE(state.visibility(), wanted);
    QVERIFY(state.visibilityKnown());
    // Reads the stored word itself, so the test does not rely on the state's own account of the
    // switch.
    QCOMPARE(AirDropWorld::visibilityWord(), QVariant(wanted.rawValue()));
    QCOMPARE(AirDropWorld::sharingdRestarts(), 1);
    // Clearing, the note, then the refresh's three.
    QCOMPARE(spy.count(), 5);
    // A switch that worked must not go on to open Finder, by path or by script.
    QVERIFY(m_doubles->workspace.paths.isEmpty());
    QVERIFY(m_doubles->script.sources.isEmpty());
}

void TestAirDropFixes::switchToTheCurrentValueStillWrites()
{
    AirDropWorld::setVisibilityWord(QStringLiteral("Everyone"));
    AirDropState state;
    state.setSwitchDelayForTesting(10ms);
    int calls = 0;
    state.setOnChange([&calls] { ++calls; });
    state.set(Visibility::everyone);
    QVERIFY(waitForRefresh(state, &calls));
    // The restart is the evidence that the switch ran in full and was not skipped because the
    // value already matched.
    QCOMPARE(AirDropWorld::sharingdRestarts(), 1);
    QVERIFY(state.note()->startsWith(QStringLiteral("Done: Everyone.")));
}

void TestAirDropFixes::refusedWriteShowsFailureThenFinder()
{
    AirDropWorld::setVisibilityWord(QStringLiteral("Contacts Only"));
    AirDropWorld::refuseVisibilityWrite();
    const QString failure = QStringLiteral(
        "macOS didn't accept the setting. Open AirDrop in Finder and choose “Everyone” at the bottom of the window.");

    // Step one: the failure text, then the Finder window through the script. A script that
    // runs leaves the failure text in place.
    m_doubles->script.outcome = AppleScript::Outcome::succeeded;
    {
        // This state ends with the block, so it cannot add calls to the doubles during step two.
        AirDropState state;
        state.setSwitchDelayForTesting(10ms);
        int calls = 0;
        state.setOnChange([&calls] { ++calls; });
        state.set(Visibility::everyone);
        QVERIFY(waitForRefresh(state, &calls));
        QCOMPARE(state.note().value_or(QString()), failure);
        QCOMPARE(m_doubles->script.sources, QStringList { finderScript });
        QVERIFY(m_doubles->workspace.paths.isEmpty());
        // The refresh after the failure reads the stored word again, so the wish for Everyone does
        // not stay on show.
        QCOMPARE(state.visibility(), Visibility::contacts);
    }

    // Step two: the script fails, Finder opens and the note gives the menu path.
    m_doubles->script.outcome = AppleScript::Outcome::failed;
    // The double collects sources across states; without this the comparison below would find the
    // script twice.
    m_doubles->script.sources.clear();
    AirDropState state;
    state.setSwitchDelayForTesting(10ms);
    QSignalSpy spy(&state, &AirDropState::changed);
    QStringList notes;
    // Keeps the note as it stands at each signal. The clearing signal adds nothing, and the
    // signals of the refresh repeat the last note, so only the first two entries are compared.
    connect(&state, &AirDropState::changed, this, [&] {
        if (state.note())
            notes << *state.note();
    });
    int calls = 0;
    state.setOnChange([&calls] { ++calls; });
    state.set(Visibility::everyone);
    QVERIFY(waitForRefresh(state, &calls));
    // The failure text shows first; the hint is then added after it, never in its place.
    QCOMPARE(notes.mid(0, 2), (QStringList { failure, failure + QLatin1Char('\n') + finderHint }));
    QCOMPARE(state.note().value_or(QString()), failure + QLatin1Char('\n') + finderHint);
    QCOMPARE(m_doubles->script.sources, QStringList { finderScript });
    QCOMPARE(m_doubles->workspace.paths, QStringList { finderApp });
    QCOMPARE(AirDropWorld::visibilityWord(), QVariant(QStringLiteral("Contacts Only")));
    // One signal for clearing, one for the failure text, one for the added hint and three for the
    // refresh.
    QCOMPARE(spy.count(), 6);
}

void TestAirDropFixes::refusedWriteOnLinuxKeepsTheFailureBeforeTheFinderHint()
{
    // The platform's own scripting: not available here, so the run reports an error.
    AppleScript::setForTesting(nullptr);
    // No word is stored first, so after the refused write the key is still missing.
    AirDropWorld::refuseVisibilityWrite();
    L::setForTesting(true);
    AirDropState state;
    state.setSwitchDelayForTesting(10ms);
    int calls = 0;
    state.setOnChange([&calls] { ++calls; });
    state.set(Visibility::everyone);
    QVERIFY(waitForRefresh(state, &calls));
    QCOMPARE(state.note().value_or(QString()),
        QStringLiteral("macOS не приняла настройку из программы. Откройте окно AirDrop в Finder и выберите «Для "
                       "всех» внизу окна.\nВ Finder выберите Переход → AirDrop (⇧⌘R)."));
    // With no script to run, Finder is opened by its path, the same fallback as for a script that
    // fails.
    QCOMPARE(m_doubles->workspace.paths, QStringList { finderApp });
    // The key was never written: it reads as Contacts Only, not known.
    QCOMPARE(state.visibility(), Visibility::contacts);
    QVERIFY(!state.visibilityKnown());
}

void TestAirDropFixes::revertAfterRestartIsAFailure()
{
    AirDropWorld::setVisibilityWord(QStringLiteral("Contacts Only"));
    // The write itself is accepted here and the old word comes back with the restart, so success
    // has to be judged by what is stored afterwards.
    AirDropWorld::revertVisibilityOnRestart(QStringLiteral("Contacts Only"));
    AirDropState state;
    state.setSwitchDelayForTesting(10ms);
    int calls = 0;
    state.setOnChange([&calls] { ++calls; });
    state.set(Visibility::everyone);
    QVERIFY(waitForRefresh(state, &calls));
    // One restart shows that the switch got past the write, and that the failure does not make it
    // try again.
    QCOMPARE(AirDropWorld::sharingdRestarts(), 1);
    QCOMPARE(state.note().value_or(QString()),
        QStringLiteral("macOS didn't accept the setting. Open AirDrop in Finder and choose “Everyone” at the bottom "
                       "of the window.\n")
            + finderHint);
    // The script's outcome is left at the double's default, and what follows is the path of a
    // failed script: Finder is opened and the hint is added.
    QCOMPARE(m_doubles->workspace.paths, QStringList { finderApp });
    QCOMPARE(state.visibility(), Visibility::contacts);
}

void TestAirDropFixes::noteClearedAtOnceAndSetAfterTheWait()
{
    AirDropWorld::setVisibilityWord(QStringLiteral("Contacts Only"));
    AirDropState state;
    state.setSwitchDelayForTesting(10ms);
    int calls = 0;
    state.setOnChange([&calls] { ++calls; });
    // This first switch is there to leave a note behind, so that the second one has something to
    // clear.
    state.set(Visibility::off);
    QVERIFY(waitForRefresh(state, &calls));
    QVERIFY(state.note());

    // The real pause of 1.2 s.
    state.setSwitchDelayForTesting(1200ms);
    // The first switch has already raised the counter; without the reset the last wait would
    // return before the second refresh.
    calls = 0;
    QElapsedTimer clock;
    clock.start();
    state.attachFix(bare(QStringLiteral("vis"), Level::bad)).fix();
    // Checked before the event loop runs again: the old note goes when the button is pressed, not
    // when the result is in.
    QVERIFY(!state.note());
    QVERIFY(QTest::qWaitFor([&state] { return state.note().has_value(); }, 10000));
    // The clock starts before the fix, so it covers the whole pause. The measured time is printed
    // if the check fails.
    QVERIFY2(clock.elapsed() >= 1200, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(state.note()->startsWith(QStringLiteral("Done: Everyone.")));
    // The note appears before the refresh is over, so the test waits for its end as well before
    // the state is destroyed.
    QVERIFY(waitForRefresh(state, &calls));
}

void TestAirDropFixes::finderAirDropAppNeedsNoScript()
{
    // With the AirDrop app in place it is opened directly, with no script, no note and no signal.
    m_doubles->workspace.installed << airDropApp;
    AirDropState state;
    QSignalSpy spy(&state, &AirDropState::changed);
    state.openFinderAirDrop();
    QCOMPARE(m_doubles->workspace.paths, QStringList { airDropApp });
    QVERIFY(m_doubles->script.sources.isEmpty());
    QCOMPARE(spy.count(), 0);
    QVERIFY(!state.note());

    // Without it, a script that cannot be made ends the attempt silently.
    m_doubles->workspace.installed.clear();
    m_doubles->workspace.paths.clear();
    // A script that cannot be made is treated differently from one that fails: Finder is not
    // opened and no hint is written.
    m_doubles->script.outcome = AppleScript::Outcome::notCreated;
    state.openFinderAirDrop();
    QCOMPARE(m_doubles->script.sources, QStringList { finderScript });
    QVERIFY(m_doubles->workspace.paths.isEmpty());
    QCOMPARE(spy.count(), 0);
}

void TestAirDropFixes::openSettings_data()
{
    QTest::addColumn<QString>("pane");
    QTest::addColumn<QStringList>("opened");
    const QString prefix = QStringLiteral("x-apple.systempreferences:");
    // openSettings() takes the pane without the address prefix and adds it itself, so the expected
    // address is the prefix plus the same text.
    for (const char *pane : { "com.apple.BluetoothSettings", "com.apple.preference.security?Privacy_Bluetooth",
             "com.apple.Network-Settings.extension", "com.apple.Sharing-Settings.extension",
             "com.apple.Focus-Settings.extension" })
        QTest::newRow(pane) << QString::fromLatin1(pane) << QStringList { prefix + QString::fromLatin1(pane) };
    // "%zz" is not a percent escape, and for such a pane nothing may reach the opener.
    QTest::newRow("not a URL") << QStringLiteral("bad%zzpane") << QStringList {};
}

void TestAirDropFixes::openSettings()
{
    QFETCH(QString, pane);
    QFETCH(QStringList, opened);
    // Called without a state, so the double's record is the only place where the result shows.
    AirDropState::openSettings(pane);
    QCOMPARE(m_doubles->settings.opened, opened);
}

void TestAirDropFixes::paneNothingOpensIsNamedInTheNote_data()
{
    // The note names the section in the user's language, without the "Open" of the button label.
    QTest::addColumn<QString>("id");
    QTest::addColumn<Level>("level");
    QTest::addColumn<bool>("russian");
    QTest::addColumn<QString>("note");
    QTest::newRow("Firewall") << QStringLiteral("fw") << Level::bad << false
                              << QStringLiteral("No settings program for Firewall was found on this desktop.");
    QTest::newRow("Брандмауэр") << QStringLiteral("fw") << Level::bad << true
                                << QStringLiteral("Не нашлось программы настроек для раздела «Брандмауэр».");
    QTest::newRow("Sharing") << QStringLiteral("hot") << Level::warn << false
                             << QStringLiteral("No settings program for Sharing was found on this desktop.");
    QTest::newRow("Общий доступ") << QStringLiteral("hot") << Level::warn << true
                                  << QStringLiteral("Не нашлось программы настроек для раздела «Общий доступ».");
    QTest::newRow("Bluetooth") << QStringLiteral("bt") << Level::bad << false
                               << QStringLiteral("No settings program for Bluetooth was found on this desktop.");
    // The unknown level opens the privacy pane, yet the note still says plain Bluetooth, as for
    // the bad level.
    QTest::newRow("Bluetooth privacy") << QStringLiteral("bt") << Level::unknown << true
                                       << QStringLiteral("Не нашлось программы настроек для раздела «Bluetooth».");
    QTest::newRow("Focus") << QStringLiteral("focus") << Level::warn << false
                           << QStringLiteral("No settings program for Focus was found on this desktop.");
    QTest::newRow("Фокус") << QStringLiteral("focus") << Level::warn << true
                           << QStringLiteral("Не нашлось программы настроек для раздела «Фокус».");
}

// An "Open …" fix that nothing on this desktop can carry out says so in the note, in the
// user's language; one that opens leaves the note alone.
void TestAirDropFixes::paneNothingOpensIsNamedInTheNote()
{
    QFETCH(QString, id);
    QFETCH(Level, level);
    QFETCH(bool, russian);
    QFETCH(QString, note);
    L::setForTesting(russian);
    AirDropState state;
    const Check row = state.attachFix(bare(id, level));
    // Stops the row here if no fix was attached, before the callback is run.
    QVERIFY(row.fix);
    // First run: the double opens the pane, so the request is recorded once and no note may
    // appear.
    row.fix();
    QCOMPARE(m_doubles->settings.opened.size(), 1);
    QVERIFY(!state.note());

    // From here the opener reports failure, and the same fix is run again on the same state.
    m_doubles->settings.opens = false;
    // Made after the first run, so it counts only the signals of the failing one.
    QSignalSpy changed(&state, &AirDropState::changed);
    row.fix();
    // Comparing optionals keeps "no note" apart from an empty note.
    QCOMPARE(state.note(), std::optional<QString>(note));
    // Just the signal for the note: a pane that fails to open starts no refresh, which would add
    // three more.
    QCOMPARE(changed.count(), 1);
    // The note is a single line, unlike a failed switch, whose note carries the Finder hint on a
    // second line.
    QVERIFY(!note.contains(QLatin1Char('\n')));
}

// A QCoreApplication is enough here: it supplies the event loop that the waits depend on, and no
// display is needed.
QTEST_GUILESS_MAIN(TestAirDropFixes)
#include "tst_airdropfixes.moc"
