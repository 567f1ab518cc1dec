/*
 * Moves focus through a real RootView and judges the focus ring by pictures, taken with focus and
 * again after it is cleared. A ring is proved by extra pixels in the accent colours, its absence
 * by two identical pictures. init publishes one failing check and one sent file, so the buttons
 * that depend on them exist before openWindow builds the window. m_root holds that window until
 * cleanup, which destroys it before emptying the history and removing the fake.
 */
#include "OrlinGlass/GlassLook.h"
#include "Parcelo/main/RootView.h"
#include "Parcelo/main/engine/AirDropState.h"
#include "Parcelo/main/engine/Lang.h"
#include "Parcelo/main/engine/Sender.h"
#include "Velmora/look/Look.h"
#include "support/FakeSharingService.h"
#include "support/ServiceDoubles.h"
#include "support/TestHome.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <memory>

// The app's window and the keyboard: every control that Tab reaches shows a ring in the accent
// while it holds keyboard focus; the window opens with no ring, a mouse click leaves none, and
// Return and Enter press the focused button as Space does.
class TestWindowFocus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void tabChainRingsEveryStop_data();
    void tabChainRingsEveryStop();
    void openingRingsNothing();
    void clickLeavesNoRing_data();
    void clickLeavesNoRing();
    void keysPress_data();
    void keysPress();

private:
    RootView &openWindow(bool dark = false);

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ServiceDoubles> m_services;
    std::unique_ptr<FakeSharing> m_sharing;
    // Declared last and so destroyed first, before the fake and the services.
    std::unique_ptr<RootView> m_root;
};

namespace {

ScanResult scanWithAProblem()
{
    static const QStringList ids { QStringLiteral("vis"), QStringLiteral("wifi"), QStringLiteral("bt"),
        QStringLiteral("fw"), QStringLiteral("hot"), QStringLiteral("focus") };
    ScanResult result;
    result.vis = Visibility::everyone;
    result.known = true;
    for (const QString &id : ids) {
        Check c;
        c.id = id;
        c.title = id;
        // One failing check is enough for the list to offer a fix button, which the Tab chain has
        // to reach.
        c.level = id == u"fw" ? Level::bad : Level::ok;
        result.checks << c;
    }
    return result;
}

// Falls back to the current directory when VL_BUILD_DIR is unset or empty, and creates the folder
// if it is missing.
QString shotsFolder()
{
    const QByteArray build = qgetenv("VL_BUILD_DIR");
    const QString folder = (build.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(build)) + u"/shots";
    QDir().mkpath(folder);
    return folder;
}

// Pixels within a small distance of any of the colours.
int closeTo(const QImage &image, const QList<QColor> &colors)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            for (const QColor &color : colors) {
                // The distance is the sum of the three channel differences. (20, 110, 215) is 35
                // away from (10, 100, 200) and counts; (20, 115, 215) is 40 away and doesn't.
                if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green())
                        + std::abs(c.blue() - color.blue())
                    < 40) {
                    ++n;
                    // A pixel close to both accents is counted once.
                    break;
                }
            }
        }
    }
    return n;
}

QList<QColor> accents(bool dark)
{
    // The two sources of the accent may differ, so a ring in either colour counts.
    return { Look::accentColor().resolve(dark), GlassLook::shared().accent() };
}

// The control and a margin around it, as the window shows it.
QImage around(QWidget &window, const QWidget *control)
{
    const QRect r(control->mapTo(&window, QPoint(0, 0)), control->size());
    // The margin catches a ring drawn outside the control: one of 100 by 24 at (20, 30) is grabbed
    // as 106 by 30 from (17, 27).
    return window.grab(r.adjusted(-3, -3, 3, 3)).toImage();
}

// The object name is part of the text, and the Tab chain test searches the joined descriptions for
// it.
QString describe(const QWidget *w)
{
    const auto *button = qobject_cast<const QAbstractButton *>(w);
    return QStringLiteral("%1 %2 \"%3\"")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), button ? button->text() : QString());
}

} // namespace

void TestWindowFocus::initTestCase()
{
    L::setForTesting(false);
    m_home = std::make_unique<TestHome>();
    GlassLook::setKeyPrefix(QStringLiteral("airdrop."));
    m_services = std::make_unique<ServiceDoubles>();
}

void TestWindowFocus::cleanupTestCase()
{
    m_services.reset();
    m_home.reset();
}

void TestWindowFocus::init()
{
    m_sharing = std::make_unique<FakeSharing>();
    AirDropState::shared().publishForTesting(scanWithAProblem());
    // One sent file, so the history shows its row and buttons.
    HistoryEntry sent;
    sent.id = QUuid::createUuid();
    sent.date = QDateTime(QDate(2026, 3, 4), QTime(9, 5));
    sent.names = QStringList { QStringLiteral("notes.txt") };
    sent.paths = QStringList { QDir::home().filePath(QStringLiteral("notes.txt")) };
    sent.done = true;
    Sender::shared().setHistory({ sent });
}

void TestWindowFocus::cleanup()
{
    // The window goes first, so emptying the history doesn't rebuild rows in a live window.
    m_root.reset();
    Sender::shared().setHistory({});
    m_sharing.reset();
    GlassLook::shared().setTheme(QStringLiteral("system"));
}

// The reference is good until cleanup or the next call, since m_root owns the window and a new one
// replaces it.
RootView &TestWindowFocus::openWindow(bool dark)
{
    GlassLook::shared().setTheme(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    m_root = std::make_unique<RootView>();
    m_root->resize(540, 900);
    m_root->show();
    m_root->activateWindow();
    // QVERIFY returns without a value, which this function can't do, so a failure is just logged.
    // The callers' own focus checks then tell whether the test can go on.
    if (!QTest::qWaitForWindowActive(m_root.get()))
        qWarning("the window did not become active");
    return *m_root;
}

void TestWindowFocus::tabChainRingsEveryStop_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<bool>("dark");
    for (const char *tab : { "tab.home", "tab.appearance", "tab.about" }) {
        QTest::addRow("%s light", tab) << QString::fromLatin1(tab) << false;
        QTest::addRow("%s dark", tab) << QString::fromLatin1(tab) << true;
    }
}

// Starts on the tab and presses Tab from stop to stop until focus is back at the start. At each
// stop it takes a picture with focus and one without, and the difference must be a ring.
void TestWindowFocus::tabChainRingsEveryStop()
{
    QFETCH(QString, tab);
    QFETCH(bool, dark);
    RootView &window = openWindow(dark);
    // Choose the page with the keyboard on its tab, whatever focus the platform handed out; the
    // chosen tab is the tab bar's stop in the chain.
    if (QWidget *holder = QApplication::focusWidget())
        holder->clearFocus();
    auto *first = window.findChild<QWidget *>(tab);
    QVERIFY(first);
    first->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(first->hasFocus());
    QTest::keyClick(first, Qt::Key_Space);
    QStringList stops;
    // The limit ends the walk if focus never comes back to the first stop.
    for (int step = 0; step < 60; ++step) {
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        // On step 0 the first stop is where the walk starts, so meeting it counts as a full circle
        // only later.
        if (step > 0 && focused == first)
            break;
        const QString name = describe(focused);
        stops << name;
        // A stop is a control one sees: shown, of some size, and no container of others.
        QVERIFY2(focused->isVisible() && focused->width() >= 8 && focused->height() >= 8, qPrintable(name));
        // The scroll area, its viewport and its page hold other controls, so Tab must not stop on
        // them.
        QVERIFY2(!qobject_cast<QScrollArea *>(focused) && focused != window.findChild<QScrollArea *>()->viewport()
                && focused != window.findChild<QScrollArea *>()->widget(),
            qPrintable(name));
        QTest::qWait(1);
        const QImage ringed = around(window, focused);
        // The same control without focus is the baseline. A chosen tab may be painted in the
        // accent itself, and those pixels are in both pictures and cancel out.
        focused->clearFocus();
        QTRY_VERIFY(!focused->hasFocus());
        const QImage plain = around(window, focused);
        ringed.save(shotsFolder()
            + QStringLiteral("/windowfocus-%1-%2-%3.png").arg(tab).arg(step).arg(dark ? u"dark" : u"light"));
        // With 400 accent pixels in the first picture and 340 in the second, 60 were gained and
        // the stop passes; fewer than 30 is no ring.
        const int gained = closeTo(ringed, accents(dark)) - closeTo(plain, accents(dark));
        QVERIFY2(
            gained >= 30, qPrintable(QStringLiteral("%1: %2 accent pixels more with focus").arg(name).arg(gained)));
        // Focus has to return before Tab is pressed, or the walk would lose its place. The reason
        // is given as Tab again, since the ring is meant for keyboard focus.
        focused->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(focused->hasFocus());
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    qInfo("%s", qPrintable(stops.join(u" → ")));
    // The chain runs through the tabs and the page's controls.
    const QString chain = stops.join(u' ');
    if (tab == u"tab.home") {
        for (const char *name : { "home.check", "drop.choose", "visibility.finder", "visibility.downloads",
                 "diag.toggle", "diag.row.fix", "history.row.again", "history.clear" })
            QVERIFY2(chain.contains(QLatin1String(name)), name);
    } else if (tab == u"tab.appearance") {
        // No names are required on this page, just more than three stops. The about page has no
        // check beyond the rings.
        QVERIFY(stops.size() > 3);
    }
}

void TestWindowFocus::openingRingsNothing()
{
    RootView &window = openWindow();
    // Something must hold focus at opening, or clearing it would prove nothing.
    QTRY_VERIFY(QApplication::focusWidget());
    QWidget *focused = QApplication::focusWidget();
    const QImage opened = window.grab().toImage();
    focused->clearFocus();
    QTRY_VERIFY(!focused->hasFocus());
    // If clearing focus changes no pixel of the window, the focused widget had drawn no mark.
    QCOMPARE(window.grab().toImage(), opened);
}

void TestWindowFocus::clickLeavesNoRing_data()
{
    QTest::addColumn<QString>("clicked");
    // Keyboard focus before the click is the harder case: the ring it brought has to go when the
    // mouse takes over.
    QTest::addColumn<bool>("keyboardFirst"); // the first tab held keyboard focus before the click
    QTest::newRow("another tab, at opening") << QStringLiteral("tab.appearance") << false;
    QTest::newRow("another tab, after Tab") << QStringLiteral("tab.about") << true;
    QTest::newRow("a button") << QStringLiteral("home.check") << false;
    QTest::newRow("a button, after Tab") << QStringLiteral("home.check") << true;
    QTest::newRow("a visibility segment") << QStringLiteral("visibility.contacts") << true;
    QTest::newRow("a check box of the appearance page") << QStringLiteral("glass.customAccent") << true;
    QTest::newRow("a button of the appearance page") << QStringLiteral("glass.reset") << true;
}

void TestWindowFocus::clickLeavesNoRing()
{
    QFETCH(QString, clicked);
    QFETCH(bool, keyboardFirst);
    RootView &window = openWindow();
    auto *home = window.findChild<QWidget *>(QStringLiteral("tab.home"));
    auto *target = window.findChild<QAbstractButton *>(clicked);
    QVERIFY(home && target);
    if (clicked.startsWith(u"glass.")) {
        // The appearance page's controls are hidden until its tab is chosen, and a click on a
        // hidden button would test nothing.
        QTest::mouseClick(window.findChild<QWidget *>(QStringLiteral("tab.appearance")), Qt::LeftButton);
        QTRY_VERIFY(target->isVisible());
    }
    if (keyboardFirst) {
        // Comes after the page is chosen, because that click would end the keyboard focus set
        // here.
        home->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(home->hasFocus());
    }
    QTest::mouseClick(target, Qt::LeftButton);
    QTest::qWait(1);
    const QImage afterClick = window.grab().toImage();
    // A click may leave no widget with focus. Both pictures then show the same state and must
    // still match.
    if (QWidget *focused = QApplication::focusWidget()) {
        focused->clearFocus();
        QTRY_VERIFY(!focused->hasFocus());
    }
    const QImage cleared = window.grab().toImage();
    // Runs before the comparison below fails, to leave something to look at: the picture after the
    // click and the rectangle around the changed pixels. Changes at (10, 10) and (50, 30) give one
    // of 41 by 21.
    if (cleared != afterClick) {
        afterClick.save(shotsFolder() + QStringLiteral("/windowfocus-click-%1.png").arg(clicked));
        QRect changed;
        for (int y = 0; y < cleared.height(); ++y) {
            for (int x = 0; x < cleared.width(); ++x) {
                if (cleared.pixel(x, y) != afterClick.pixel(x, y))
                    changed |= QRect(x, y, 1, 1);
            }
        }
        qWarning() << "changed" << changed << QApplication::focusWidget();
    }
    QCOMPARE(cleared, afterClick);
}

void TestWindowFocus::keysPress_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    // Eight buttons with three keys each make 24 rows. Return is the main key and Enter the one on
    // the keypad, and Qt tells them apart.
    for (const char *name : { "tab.appearance", "home.check", "drop.choose", "visibility.finder",
             "visibility.downloads", "diag.toggle", "history.row.again", "history.clear" }) {
        for (const auto &[keyName, key] : { std::pair { "Return", Qt::Key_Return },
                 std::pair { "Enter", Qt::Key_Enter }, std::pair { "Space", Qt::Key_Space } })
            QTest::addRow("%s %s", name, keyName) << QString::fromLatin1(name) << int(key);
    }
}

void TestWindowFocus::keysPress()
{
    QFETCH(QString, button);
    QFETCH(int, key);
    RootView &window = openWindow();
    auto *target = window.findChild<QAbstractButton *>(button);
    QVERIFY(target);
    QVERIFY(target->isVisible());
    // What the press opens or runs is tested elsewhere; here only that the key presses it.
    if (!button.startsWith(u"tab."))
        QObject::disconnect(target, &QAbstractButton::clicked, nullptr, nullptr);
    // The spy comes after the disconnect, which removes every receiver of clicked and would have
    // removed the spy too.
    QSignalSpy presses(target, &QAbstractButton::clicked);
    target->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(target->hasFocus());
    QTest::keyClick(target, Qt::Key(key));
    // Exactly one: a key handled both by the window and by the button would count twice.
    QCOMPARE(presses.count(), 1);
    // Tabs keep their connections, so the press must also bring up the page.
    if (button.startsWith(u"tab."))
        QVERIFY(window.findChild<QWidget *>(QStringLiteral("section.appearance"))->isVisible());
}

QTEST_MAIN(TestWindowFocus)
#include "tst_windowfocus.moc"
