/*
 * Renders the send panel and the devices list in real windows and saves each as a PNG, so a row
 * passes only if its widgets were shown, checked and written to disk. One-time setup fixes the
 * icons, the clock and the output folder; every data row then gets a new home object. Each test
 * fills the shared state first, builds the widgets on it, shows the host, fits its height to the
 * content and only then grabs it. Text scale and language are shared by the whole process, so they
 * have to be put back between rows.
 */
#include "Velmora/core/Strings.h"
#include "Velmora/devices/views/DevicesList.h"
#include "Velmora/devices/views/SendButton.h"
#include "Velmora/devices/views/SendPanel.h"
#include "Velmora/devices/views/SendPieces.h"
#include "Velmora/look/Look.h"
#include "Velmora/ui/LookGear.h"
#include "Velmora/ui/SymbolIcons.h"
#include "tests/devicesui/SendViews.h"
#include "tests/support/KitWindow.h"

#include <QDir>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;
using namespace SendViews;

// Pictures of the send button with its panel open on the demonstration data, light and dark, at
// the narrowest and a roomy width, at the look's ordinary and largest text, with a focused pill:
// written under the build folder's "shots" for people to look at, each checked for being drawn.
class TestSendShots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { m_home = std::make_unique<SendViewsHome>(); }
    void cleanup()
    {
        // The text scale that panel() sets, up to 1.3, lives in the shared look and would
        // otherwise carry over into the next row.
        Look::shared().reset();
        m_home.reset();
    }

    void panel_data();
    void panel();
    void confirmations_data();
    void confirmations();

private:
    std::unique_ptr<SendViewsHome> m_home;
    QString m_folder;
};

void TestSendShots::initTestCase()
{
    VLSymbolIcons::setThemeIconsEnabled(false);
    // With the clock held at one value, the pictures don't depend on the moment they are taken.
    VLWorking::setClockForTesting(0.4);
    const QByteArray build = qgetenv("VL_BUILD_DIR");
    m_folder = (build.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(build)) + u"/shots"_s;
    // mkpath also succeeds when the folder is already there, so repeated runs write into the same
    // place.
    QVERIFY(QDir().mkpath(m_folder));
}

void TestSendShots::panel_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("textScale");
    // The row name becomes part of the file name, here devices-send-ru-light.png, so names must
    // stay unique and valid in a path.
    QTest::newRow("ru-light") << u"ru"_s << false << 460 << 1.0;
    QTest::newRow("ru-dark") << u"ru"_s << true << 460 << 1.0;
    QTest::newRow("en-light") << u"en"_s << false << 460 << 1.0;
    QTest::newRow("en-dark") << u"en"_s << true << 460 << 1.0;
    QTest::newRow("ru-light-narrow") << u"ru"_s << false << 400 << 1.0;
    QTest::newRow("ru-dark-narrow-large") << u"ru"_s << true << 400 << 1.3;
    QTest::newRow("ru-light-large") << u"ru"_s << false << 460 << 1.3;
}

void TestSendShots::panel()
{
    QFETCH(QString, language);
    QFETCH(bool, dark);
    QFETCH(int, width);
    QFETCH(double, textScale);
    VL::setLanguage(language);
    Look::shared().setTextScale(textScale);
    const auto [page, button] = demoPage(u"shots"_s);
    std::unique_ptr<QWidget> host = kitWindow(page, dark);
    host->resize(width, 400);
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    QVERIFY(button->panel());
    // The height of 400 was provisional: the size hint is read once the window is exposed, and
    // only the height follows it, as the width is what the row tests.
    host->resize(width, host->sizeHint().height());
    // The keyboard on the first way button: its focus ring shows.
    child(button->panel(), u"wayAirdrop"_s)->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();

    const QImage image = host->grab().toImage();
    QVERIFY(image.save(m_folder + u"/devices-send-"_s + QString::fromLatin1(QTest::currentDataTag()) + u".png"_s));

    // Drawn at all: the QR code shows black modules on white.
    auto *qr = child<VLSendQr>(button->panel(), u"qr"_s);
    QVERIFY(qr && qr->isVisible());
    // The crop holds 92 × 92 = 8464 pixels, so a blank or single-coloured square leaves one of the
    // two counts at 0 and fails.
    const BlackAndWhite code = blackAndWhite(qr->grab().toImage().copy(4, 4, 92, 92));
    QVERIFY2(code.black > 1000 && code.white > 1000, qPrintable(u"%1 %2"_s.arg(code.black).arg(code.white)));
    // Every device row fits the width: the install buttons are inside the window.
    for (QWidget *install : button->panel()->findChildren<QWidget *>(u"install"_s)) {
        if (!install->isVisible())
            continue;
        // The button's corner is mapped into host coordinates and its whole rectangle must fit: in
        // a 400 wide host, a button 80 wide starting at x = 330 would end at 409 and fail.
        const QRect at(install->mapTo(host.get(), QPoint(0, 0)), install->size());
        QVERIFY2(host->rect().contains(at), qPrintable(install->parentWidget()->objectName()));
    }
    // confirmations() sets no language of its own and cleanup() doesn't touch it.
    VL::setLanguage(u"ru"_s);
}

void TestSendShots::confirmations_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestSendShots::confirmations()
{
    QFETCH(bool, dark);
    VLElsewhere &el = VLElsewhere::shared();
    el.setDevicesForTesting({ device(u"studio"_s, VLDevice::Kind::mac, true, u"Mac Studio"_s),
                                device(u"px"_s, VLDevice::Kind::android, true, u"Pixel 9"_s) },
        { u"📱 Корвид не отвечает"_s });
    // Readiness is keyed by project and device kind, so the key has to match the project given to
    // the list below, and both kinds of device get an entry.
    el.setReadyForTesting(u"lamp"_s,
        { { VLDevice::Kind::mac, { u"Тот Мак сам соберёт"_s, true, false } },
            { VLDevice::Kind::android, { u"сборки нет — соберу при установке (~7 мин)"_s, true, false } } });
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(14, 14, 14, 14);
    auto *list = new VLDevicesList(u"lamp"_s, u"Лампа"_s, u"shots"_s);
    column->addWidget(list);
    // The stretch takes up spare height, keeping the list at the top of the page.
    column->addStretch(1);
    std::unique_ptr<QWidget> host = kitWindow(page, dark);
    host->resize(420, 300);
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    QTest::mouseClick(child<QAbstractButton>(list, u"installAll"_s), Qt::LeftButton);
    QVERIFY(shown(list, u"confirmAllBox"_s));
    child(list, u"confirmAllNo"_s)->setFocus(Qt::TabFocusReason);
    // The opened box changes the height the content needs, so the host is fitted again before the
    // grab.
    host->resize(420, host->sizeHint().height());
    QCoreApplication::processEvents();
    QVERIFY(host->grab().toImage().save(
        m_folder + u"/devices-list-confirm-all-"_s + QString::fromLatin1(QTest::currentDataTag()) + u".png"_s));

    // The same list serves both pictures: the question for all devices is declined first, then one
    // row's own question is opened.
    QTest::mouseClick(child<QAbstractButton>(list, u"confirmAllNo"_s), Qt::LeftButton);
    QTest::mouseClick(child<QAbstractButton>(child(list, u"device-px"_s), u"install"_s), Qt::LeftButton);
    QVERIFY(shown(child(list, u"device-px"_s), u"confirmBox"_s));
    host->resize(420, host->sizeHint().height());
    QCoreApplication::processEvents();
    QVERIFY(host->grab().toImage().save(
        m_folder + u"/devices-list-confirm-row-"_s + QString::fromLatin1(QTest::currentDataTag()) + u".png"_s));
    // One question was declined and the other left unanswered, so nothing may have reached the
    // owner for approval.
    QVERIFY(m_home->owner.reasons.isEmpty());
}

QTEST_MAIN(TestSendShots)
#include "tst_sendshots.moc"
