#include "Velmora/devices/views/PairPieces.h"
#include "Velmora/devices/views/PairView.h"
#include "Velmora/devices/views/PairWindow.h"
#include "Velmora/ui/SymbolIcons.h"
#include "support/PairHost.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// What the X server shows of the window now.
QImage onScreen(const QWidget *window)
{
    const QRect frame = window->geometry();
    return window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
}

int count(const QImage &image, const std::function<bool(const QColor &)> &test)
{
    int out = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            out += test(image.pixelColor(x, y));
    }
    return out;
}

// Whether the screen shows what the window drew, to the pixel but for a few (a countdown tick).
bool showsItself(QWidget *window, QImage &shot)
{
    shot = onScreen(window).convertToFormat(QImage::Format_RGB32);
    const QImage drawn = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (shot.size() != drawn.size())
        return false;
    int differ = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x)
            differ += shot.pixel(x, y) != drawn.pixel(x, y);
    }
    return differ < shot.width() * shot.height() / 100;
}

bool isBlack(const QColor &c)
{
    return c.lightness() < 30;
}

bool isWhite(const QColor &c)
{
    return c.lightness() > 245 && c.saturation() < 10;
}

bool isGreen(const QColor &c)
{
    return c.green() > 150 && c.red() < 110 && c.blue() < 130;
}

} // namespace

// The pairing window on a real X display (pair-desktop.sh gives the test one): the waiting screen
// with the code, then, once the host reports a new phone, the success screen, and the window gone
// 2.2 s later. Pictures of both go to <build>/shots.
class TestPairDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("not an X11 display: pair-desktop.sh runs this test");
        VLSymbolIcons::setThemeIconsEnabled(false);
        const QByteArray build = qgetenv("VL_BUILD_DIR");
        m_folder = (build.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(build)) + u"/shots"_s;
        QVERIFY(QDir().mkpath(m_folder));
    }

    void waitingThenSuccessThenClosed()
    {
        PairHost host;
        host.answer(PairHost::waiting({ PairHost::phone(u"a"_s, u"Anna's iPhone"_s, u"iOS 17"_s) }));
        auto model = host.model();
        VLPairWindow &pair = VLPairWindow::shared();
        pair.show(model, Look::ColorScheme::Light, VLPairWindow::Level::floating);
        QWidget *win = pair.window();
        QVERIFY(QTest::qWaitForWindowExposed(win));
        QTRY_VERIFY(model->known().has_value());

        // The window takes the panel's size with the code rows, and the screen shows it whole: black
        // modules on the white card.
        auto *view = win->findChild<VLPairView *>();
        QTRY_COMPARE(win->size(), QSize(VLPairView::width, view->heightForWidth(VLPairView::width)));
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(showsItself(win, shot), 10000);
        QVERIFY(count(shot, isBlack) > 2000);
        QVERIFY(count(shot, isWhite) > 2000);
        QVERIFY(shot.save(m_folder + u"/pair-desktop-waiting.png"_s));
        QVERIFY(pair.isOpen());

        host.answer(PairHost::waiting({ PairHost::phone(u"a"_s, u"Anna's iPhone"_s, u"iOS 17"_s),
            PairHost::phone(u"b"_s, u"Vera's iPhone"_s, u"iOS 18"_s) }));
        QTRY_VERIFY_WITH_TIMEOUT(model->connected().has_value(), 5000);
        QElapsedTimer since;
        since.start();
        // The success screen: the green mark and no code any more.
        QTRY_VERIFY_WITH_TIMEOUT(
            win->findChild<QWidget *>(u"pair-success"_s)->isVisible() && showsItself(win, shot), 2000);
        QVERIFY(count(shot, isGreen) > 500);
        QVERIFY(count(shot, isBlack) < 200);
        QVERIFY(shot.save(m_folder + u"/pair-desktop-success.png"_s));
        QVERIFY(pair.isOpen());

        QTRY_VERIFY_WITH_TIMEOUT(!pair.isOpen(), 5000);
        QVERIFY(since.elapsed() >= VLPairWindow::closeDelayMs - 200);
        QVERIFY(!model->polling());
        QVERIFY(!pair.window());
        QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
    }

private:
    QString m_folder;
};

QTEST_MAIN(TestPairDesktop)
#include "tst_pairdesktop.moc"
