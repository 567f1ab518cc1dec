/*
 * Drives VLWindow through the plain QWidget that window() hands out: creation, showing, closing,
 * toggling and the frame it remembers. Frames travel between windows only through UserDefaults,
 * under the key from VLWindow::frameKey, so a test can either let a window save one or plant its
 * own text before building the next. Each test gets its own TestHome from init(), and the tests
 * wait for exposure or activation before they check anything that depends on the window system.
 */
#include "Velmora/menubar/Window.h"

#include "platform/UserDefaults.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

namespace {

// The caller owns the returned window. The content is given as a function, not a widget, and it
// names its line edit "content" so that tests can find it with findChild. The default size is 540
// x 640 and the minimum 460 x 480, which the size checks below repeat as plain numbers.
VLWindow *makeWindow(const QString &autosave = QStringLiteral("main"))
{
    return new VLWindow(QStringLiteral("Tossline"), QSize(540, 640), QSize(460, 480), autosave, [] {
        auto *edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("content"));
        return edit;
    });
}

// Uses the available area, without panels or docks, and falls back to the primary screen when the
// widget has no screen of its own.
QPoint centreOfScreen(const QWidget *w)
{
    return (w->screen() ? w->screen() : QGuiApplication::primaryScreen())->availableGeometry().center();
}

} // namespace

class TestWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void createdWithTitleSizesAndContentButHidden();
    void closeThenShowKeepsTheSameView();
    void toggleHidesOnlyTheActiveWindow();
    void savedFrameKeepsItsSizeAndIsCentred();
    void frameBelowTheMinimumIsRaisedToIt();
    void unreadableSavedFrameIsIgnored();
    void refusesToShrinkBelowTheMinimum();

private:
    std::unique_ptr<TestHome> m_home;
};

void TestWindow::init()
{
    m_home = std::make_unique<TestHome>();
    UserDefaults::setStandardDomain(QStringLiteral("app.orlin.parcelo"));
}

void TestWindow::cleanup()
{
    // The windows are locals of the test functions, so they are already destroyed when the home
    // goes.
    m_home.reset();
}

void TestWindow::createdWithTitleSizesAndContentButHidden()
{
    // Counts the calls of the content function; it is captured by reference, so it has to outlive
    // the window declared after it.
    int built = 0;
    std::unique_ptr<VLWindow> window(new VLWindow(QStringLiteral("Tossline"), QSize(540, 640), QSize(460, 480),
        QStringLiteral("main"), [&built] {
            ++built;
            auto *edit = new QLineEdit;
            edit->setObjectName(QStringLiteral("content"));
            return edit;
        }));
    QWidget *w = window->window();
    QCOMPARE(w->windowTitle(), QStringLiteral("Tossline"));
    QCOMPARE(w->size(), QSize(540, 640));
    QCOMPARE(w->minimumSize(), QSize(460, 480));
    QVERIFY(!w->isVisible());
    QCOMPARE(w->geometry().center(), centreOfScreen(w));
    // A window that was never shown has built no view yet; the first showing builds it, once.
    QCOMPARE(built, 0);
    QVERIFY(!w->findChild<QLineEdit *>(QStringLiteral("content")));
    // The first showing goes straight through the QWidget and the second through VLWindow::show();
    // both together must build the content just once.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(w->findChild<QLineEdit *>(QStringLiteral("content"))->isVisible());
    w->hide();
    window->show();
    QCOMPARE(built, 1);
}

void TestWindow::closeThenShowKeepsTheSameView()
{
    std::unique_ptr<VLWindow> window(makeWindow());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window->window()));
    auto *edit = window->window()->findChild<QLineEdit *>(QStringLiteral("content"));
    edit->setText(QStringLiteral("kept"));
    QVERIFY(window->window()->close());
    QVERIFY(!window->window()->isVisible());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window->window()));
    // The same pointer and the same text show that closing only hid the view: a rebuilt one would
    // be a new, empty line edit.
    QCOMPARE(window->window()->findChild<QLineEdit *>(QStringLiteral("content")), edit);
    QCOMPARE(edit->text(), QStringLiteral("kept"));
}

void TestWindow::toggleHidesOnlyTheActiveWindow()
{
    std::unique_ptr<VLWindow> window(makeWindow());
    QWidget other;
    other.resize(100, 100);

    window->toggle(); // hidden: shows
    QVERIFY(QTest::qWaitForWindowActive(window->window()));

    other.show();
    other.activateWindow();
    // toggle() chooses by the active state, which the window system changes asynchronously, so the
    // test must wait until the other window really has it.
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(window->window()->isVisible());
    window->toggle(); // visible but not active: comes to the front
    QVERIFY(window->window()->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(window->window()));

    window->toggle(); // active and visible: hides
    QVERIFY(!window->window()->isVisible());
}

void TestWindow::savedFrameKeepsItsSizeAndIsCentred()
{
    {
        // The inner scope destroys the first window, so the next one can learn the size only from
        // the settings.
        std::unique_ptr<VLWindow> window(makeWindow());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window->window()));
        window->window()->resize(700, 600);
        // Far from the centre on purpose: if the position were restored too, the new window's
        // centre would lie near (355, 307) and not at the screen's centre.
        window->window()->move(5, 7);
        window->window()->hide();
    }
    const auto saved = UserDefaults::standard().string(VLWindow::frameKey(QStringLiteral("main")));
    QVERIFY(saved);
    QVERIFY2(saved->endsWith(QStringLiteral(" 700 600")), qPrintable(*saved));

    std::unique_ptr<VLWindow> again(makeWindow());
    QCOMPARE(again->window()->size(), QSize(700, 600));
    QCOMPARE(again->window()->geometry().center(), centreOfScreen(again->window()));
    // Another autosave name knows nothing of it.
    std::unique_ptr<VLWindow> other(makeWindow(QStringLiteral("vlLookSettings")));
    QCOMPARE(other->window()->size(), QSize(540, 640));
}

void TestWindow::frameBelowTheMinimumIsRaisedToIt()
{
    // The last two numbers are width and height. Each is raised on its own: 100 becomes 460, while
    // 900 is above 480 and stays.
    UserDefaults::standard().set(VLWindow::frameKey(QStringLiteral("main")), QStringLiteral("0 0 100 900"));
    std::unique_ptr<VLWindow> window(makeWindow());
    QCOMPARE(window->window()->size(), QSize(460, 900));
}

void TestWindow::unreadableSavedFrameIsIgnored()
{
    UserDefaults::standard().set(VLWindow::frameKey(QStringLiteral("main")), QStringLiteral("wide and tall"));
    std::unique_ptr<VLWindow> window(makeWindow());
    QCOMPARE(window->window()->size(), QSize(540, 640));
    // A value of another type than text must be passed over just like text that does not parse.
    UserDefaults::standard().set(VLWindow::frameKey(QStringLiteral("main")), 42);
    std::unique_ptr<VLWindow> again(makeWindow());
    QCOMPARE(again->window()->size(), QSize(540, 640));
}

void TestWindow::refusesToShrinkBelowTheMinimum()
{
    std::unique_ptr<VLWindow> window(makeWindow());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window->window()));
    window->window()->resize(100, 100);
    QCOMPARE(window->window()->size(), QSize(460, 480));
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
