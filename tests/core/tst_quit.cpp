/*
 * Checks what counts as the quit key, how the shortcut and the menu item start a quit, and that
 * the process then ends even if the main thread is stuck. The real exit is replaced by a recorder,
 * which the quit's watchdog thread calls and the tests read through exits(). Quitting is
 * process-wide state, so cleanup() resets it after each test and data row. The last two tests run
 * the application's event loop themselves and measure the 2.0 s limit.
 */
#include "Velmora/core/Quit.h"

#include <QAction>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMutex>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

using VLQuit::KeyModifier;
using VLQuit::KeyModifiers;

namespace {

// A window that notes every key press that reaches it.
class KeyWindow final : public QWindow
{
public:
    QList<int> pressed;

protected:
    // A key taken by the shortcut does not arrive here, which is how shortcut() tells a swallowed
    // key from a passed one.
    void keyPressEvent(QKeyEvent *event) override { pressed << event->key(); }
};

} // namespace

Q_DECLARE_METATYPE(VLQuit::KeyModifiers)

class TestQuit : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void isQuitKey_data();
    void isQuitKey();
    void modifiersFromQt_data();
    void modifiersFromQt();
    void shortcutInstallsOnce();
    void shortcut_data();
    void shortcut();
    void menuItemQuits();
    void quitOnceThenEndsProcess();
    void endsProcessWhileTeardownHangs();

private:
    // The process ends from the quit's watchdog thread.
    QList<int> exits()
    {
        // The copy is made under the lock, so the caller can compare it while the watchdog thread
        // is still free to add to the list.
        QMutexLocker locker(&m_lock);
        return m_exits;
    }
    QMutex m_lock;
    QList<int> m_exits;
};

void TestQuit::init()
{
    m_exits.clear();
    // Notes the status instead of ending the process, so the test program survives its own quits.
    VLQuit::setExitForTesting([this](int status) {
        QMutexLocker locker(&m_lock);
        m_exits << status;
    });
}

void TestQuit::cleanup()
{
    // The quit state is reset while the recorder is still in place; in the other order the reset
    // would run with the recorder already gone.
    VLQuit::resetForTesting();
    VLQuit::setExitForTesting({});
}

void TestQuit::isQuitKey_data()
{
    QTest::addColumn<KeyModifiers>("modifiers");
    QTest::addColumn<std::optional<QString>>("chars");
    QTest::addColumn<bool>("quits");

    const auto q = std::optional<QString>(QStringLiteral("q"));
    const KeyModifiers command = KeyModifier::Command;
    QTest::newRow("command q") << command << q << true;
    // The letter's case does not matter, yet Shift or Caps Lock among the modifiers still rules
    // the key out, as rows below show.
    QTest::newRow("command Q") << command << std::optional<QString>(QStringLiteral("Q")) << true;
    // The extra bits 0x108 must not count as further modifiers, or a plain comparison with Command
    // would fail.
    QTest::newRow("device bits ignored") << KeyModifiers::fromInt(int(KeyModifier::Command) | 0x108) << q << true;
    QTest::newRow("shift") << (command | KeyModifier::Shift) << q << false;
    QTest::newRow("option") << (command | KeyModifier::Option) << q << false;
    QTest::newRow("control") << (command | KeyModifier::Control) << q << false;
    QTest::newRow("caps lock") << (command | KeyModifier::CapsLock) << q << false;
    QTest::newRow("function") << (command | KeyModifier::Function) << q << false;
    QTest::newRow("numeric pad") << (command | KeyModifier::NumericPad) << q << false;
    QTest::newRow("no modifier") << KeyModifiers() << q << false;
    QTest::newRow("control alone") << KeyModifiers(KeyModifier::Control) << q << false;
    // The text may be absent altogether, which must give false like any other character than q.
    QTest::newRow("no characters") << command << std::optional<QString>() << false;
    QTest::newRow("other key") << command << std::optional<QString>(QStringLiteral("w")) << false;
    QTest::newRow("two characters") << command << std::optional<QString>(QStringLiteral("qq")) << false;
}

void TestQuit::isQuitKey()
{
    QFETCH(KeyModifiers, modifiers);
    QFETCH(std::optional<QString>, chars);
    QFETCH(bool, quits);
    QCOMPARE(VLQuit::isQuitKey(modifiers, chars), quits);
}

void TestQuit::modifiersFromQt_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("qt");
    QTest::addColumn<KeyModifiers>("ours");

    QTest::newRow("none") << Qt::KeyboardModifiers() << KeyModifiers();
    // On macOS Qt reports the Command key as ControlModifier and the Control key as MetaModifier,
    // hence the crossed names in this row and the next.
    QTest::newRow("ctrl is command") << Qt::KeyboardModifiers(Qt::ControlModifier)
                                     << KeyModifiers(KeyModifier::Command);
    QTest::newRow("meta is control") << Qt::KeyboardModifiers(Qt::MetaModifier) << KeyModifiers(KeyModifier::Control);
    QTest::newRow("alt is option") << Qt::KeyboardModifiers(Qt::AltModifier) << KeyModifiers(KeyModifier::Option);
    QTest::newRow("ctrl shift") << (Qt::ControlModifier | Qt::ShiftModifier)
                                << (KeyModifier::Command | KeyModifier::Shift);
    QTest::newRow("keypad") << Qt::KeyboardModifiers(Qt::KeypadModifier) << KeyModifiers(KeyModifier::NumericPad);
    // A Qt modifier without a counterpart here is dropped instead of blocking the key.
    QTest::newRow("group switch ignored") << Qt::KeyboardModifiers(Qt::GroupSwitchModifier) << KeyModifiers();
}

void TestQuit::modifiersFromQt()
{
    QFETCH(Qt::KeyboardModifiers, qt);
    QFETCH(KeyModifiers, ours);
    QCOMPARE(VLQuit::modifiersFromQt(qt), ours);
}

void TestQuit::shortcutInstallsOnce()
{
    // No slot before this one installs the shortcut, so it starts out absent.
    QVERIFY(!VLQuit::shortcutInstalled());
    VLQuit::installShortcut();
    QVERIFY(VLQuit::shortcutInstalled());
    // Counted after the first install, so an object added by that call is included and another one
    // from the second call would show.
    const auto children = qApp->children().size();
    VLQuit::installShortcut();
    QCOMPARE(qApp->children().size(), children);
    QVERIFY(VLQuit::shortcutInstalled());
}

void TestQuit::shortcut_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("quits");

    QTest::newRow("ctrl-q") << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
    QTest::newRow("ctrl-shift-q") << (Qt::ControlModifier | Qt::ShiftModifier) << false;
    QTest::newRow("ctrl-alt-q") << (Qt::ControlModifier | Qt::AltModifier) << false;
    QTest::newRow("q") << Qt::KeyboardModifiers() << false;
}

void TestQuit::shortcut()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, quits);
    VLQuit::installShortcut();
    KeyWindow window;
    window.show();
    QTest::keyClick(&window, Qt::Key_Q, modifiers);
    QCOMPARE(VLQuit::isQuitting(), quits);
    // The quit key is swallowed; every other key goes on to the window.
    QCOMPARE(window.pressed.count(Qt::Key_Q), quits ? 0 : 1);
}

void TestQuit::menuItemQuits()
{
    QObject owner;
    QAction *item = VLQuit::menuItem(QStringLiteral("Выйти"), &owner);
    QCOMPARE(item->parent(), &owner);
    QCOMPARE(item->text(), QStringLiteral("Выйти"));
    // Qt::CTRL means Command on macOS, so the item carries the same key that isQuitKey() accepts.
    QCOMPARE(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    QVERIFY(!VLQuit::isQuitting());
    item->trigger();
    QVERIFY(VLQuit::isQuitting());
    VLQuit::menuItem(QStringLiteral("Quit"), &owner)->trigger(); // already quitting: nothing more
    // The wait stops at the first match; quitOnceThenEndsProcess() is the test that looks for a
    // second exit.
    QTRY_COMPARE_WITH_TIMEOUT(exits(), QList<int> { 0 }, 4000);
}

void TestQuit::quitOnceThenEndsProcess()
{
    // The application's own loop ends when quit asks it to.
    QTimer::singleShot(0, qApp, [] {
        VLQuit::quit();
        // The second call must not start another countdown, which would show as a second entry in
        // exits().
        VLQuit::quit();
    });
    // If quit() fails to stop the loop, this does so with status 1, and the test fails on the
    // return value instead of hanging.
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(VLQuit::isQuitting());
    // The loop ends ahead of the 2.0 s limit, so no exit is recorded yet.
    QVERIFY(exits().isEmpty());

    // Whatever became of that, the process ends 2.0 s after quit, once.
    QTRY_COMPARE_WITH_TIMEOUT(exits(), QList<int> { 0 }, 4000);
    // The clock starts before quit(), so about 2000 ms is the least to expect; 1900 leaves room
    // for timer inaccuracy.
    QVERIFY2(clock.elapsed() >= 1900, qPrintable(QString::number(clock.elapsed())));
    // Half a second more gives a second exit the chance to appear.
    QTest::qWait(500);
    QCOMPARE(exits(), QList<int> { 0 });
}

void TestQuit::endsProcessWhileTeardownHangs()
{
    QTimer::singleShot(0, qApp, [] { VLQuit::quit(); });
    QElapsedTimer clock;
    clock.start();
    // Once this returns, no event loop runs on the main thread, so a timer living there could not
    // fire during the sleeps below.
    QCOMPARE(QCoreApplication::exec(), 0);

    // The event loop is gone and the main thread hangs, as a teardown waiting for running work
    // does: the process still ends 2.0 s after quit.
    while (exits().isEmpty() && clock.elapsed() < 5000)
        QThread::msleep(10);
    QCOMPARE(exits(), QList<int> { 0 });
    // The upper bound tells an exit at the 2.0 s limit from one that came just before the loop
    // above gave up at 5 s.
    QVERIFY2(clock.elapsed() >= 1900 && clock.elapsed() < 3500, qPrintable(QString::number(clock.elapsed())));
}

// Windows and key events need a GUI application, so a guiless main would not do here.
QTEST_MAIN(TestQuit)
#include "tst_quit.moc"
