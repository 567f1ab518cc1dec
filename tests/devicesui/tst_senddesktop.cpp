#include "Velmora/devices/views/SendButton.h"
#include "Velmora/devices/views/SendPanel.h"
#include "Velmora/devices/views/SendPieces.h"
#include "Velmora/ui/LookGear.h"
#include "Velmora/ui/SymbolIcons.h"
#include "tests/devicesui/SendViews.h"
#include "tests/support/KitWindow.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;
using namespace SendViews;

namespace {

// Whether the screen shows what the window drew.
bool showsItself(QWidget *window, QImage &shot)
{
    const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
    shot = window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    shot = shot.convertToFormat(QImage::Format_RGB32);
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

} // namespace

// The send button with its panel open on the demonstration data, in a real window on an X display:
// what the screen shows is saved under the build folder's "shots" and checked for the finished
// link's QR code. Run by send-desktop.sh; skipped on any other platform.
class TestSendDesktop : public QObject
{
    Q_OBJECT

private slots:
    void demonstrationOnScreen();
};

void TestSendDesktop::demonstrationOnScreen()
{
    if (QGuiApplication::platformName() != u"xcb"_s)
        QSKIP("needs a real X display: run by send-desktop.sh");
    SendViewsHome home;
    VLSymbolIcons::setThemeIconsEnabled(false);
    VLWorking::setClockForTesting(0.4);
    const auto [page, button] = demoPage(u"desktop"_s);
    std::unique_ptr<QWidget> window = kitWindow(page, false);
    window->setWindowTitle(u"Лампа"_s);
    window->resize(480, 400);
    window->move(20, 20);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(button->panel());
    // As tall as the wrapped lines need at this width.
    window->resize(480, page->heightForWidth(480));
    QTRY_COMPARE(window->height(), page->heightForWidth(480));
    // The server shows what the window drew at its final size, to the pixel but for a few.
    QImage shot;
    QTRY_VERIFY(showsItself(window.get(), shot));

    auto *qr = child<VLSendQr>(button->panel(), u"qr"_s);
    QVERIFY(qr && qr->isVisible());
    QScreen *screen = window->screen();
    // The server shows the code once the window is drawn: black modules on white.
    const QPoint at = qr->mapToGlobal(QPoint(4, 4));
    BlackAndWhite code;
    QTRY_VERIFY2((code = blackAndWhite(screen->grabWindow(0, at.x(), at.y(), 92, 92).toImage()),
                     code.black > 1000 && code.white > 1000),
        qPrintable(u"%1 black, %2 white"_s.arg(code.black).arg(code.white)));

    const QByteArray build = qgetenv("VL_BUILD_DIR");
    const QString folder = (build.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(build)) + u"/shots"_s;
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(shot.save(folder + u"/devices-send-desktop.png"_s));
}

QTEST_MAIN(TestSendDesktop)
#include "tst_senddesktop.moc"
