#include "Velmora/devices/views/PairView.h"
#include "Velmora/look/Look.h"
#include "Velmora/ui/LookGear.h"
#include "Velmora/ui/SymbolIcons.h"
#include "support/KitWindow.h"
#include "support/PairHost.h"

#include <QAbstractButton>
#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Pictures of the pairing panel for people to look at, under the build folder's "shots": each
// screen in English, Russian and Indonesian, light and dark, with ordinary and with the largest
// text, keyboard focus on the screen's button. Each picture is checked for being drawn at all.
class TestPairShots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        VLSymbolIcons::setThemeIconsEnabled(false);
        VLWorking::setClockForTesting(0.4); // one still pose of the spinner
        const QByteArray build = qgetenv("VL_BUILD_DIR");
        m_folder = (build.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(build)) + u"/shots"_s;
        QVERIFY(QDir().mkpath(m_folder));
    }

    void cleanup() { Look::shared().reset(); }

    void panels_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<double>("scale");
        for (const char *screen : { "nodata", "waiting", "closed", "help", "success" }) {
            for (const char *lang : { "en", "ru", "id" }) {
                for (const bool dark : { false, true }) {
                    for (const double scale : { 1.0, 1.4 }) {
                        QTest::addRow(
                            "%s-%s-%s-%s", screen, lang, dark ? "dark" : "light", scale > 1 ? "large" : "small")
                            << QString::fromLatin1(screen) << QString::fromLatin1(lang) << dark << scale;
                    }
                }
            }
        }
    }
    void panels()
    {
        QFETCH(QString, screen);
        QFETCH(QString, lang);
        QFETCH(bool, dark);
        QFETCH(double, scale);
        Look::shared().setTextScale(scale);

        PairHost host;
        auto model = host.model(lang);
        auto *view = new VLPairView(model);
        const QList<VLPairPhone> phones { PairHost::phone(u"a"_s, u"Anna's iPhone"_s, u"iOS 17.5"_s),
            PairHost::phone(u"b"_s, u"iPad Pro (Boris)"_s, u"iPadOS 18"_s) };
        VLPairData d = PairHost::waiting(phones);
        d.note = u"Phone and Mac on the same Wi-Fi network \u00ab\u0414\u043e\u043c\u00bb"_s;
        if (screen == u"closed") {
            d.on = false;
        } else if (screen == u"help") {
            d.tries = 2;
            d.help = { u"The phone's camera app reads the code: no other app is needed."_s,
                u"A VPN on the phone can hide the Mac: switch it off for a minute."_s };
            host.time = PairHost::start.addSecs(75);
        }
        if (screen != u"nodata")
            model->apply(d);
        if (screen == u"success") {
            d.phones << PairHost::phone(u"c"_s, u"Vera's iPhone 15"_s, u"iOS 18"_s);
            model->apply(d);
        }

        auto window = kitWindow(view, dark);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        // The keyboard's focus on the screen's button, ringed as the Tab key leaves it.
        const QString focusName = screen == u"closed" ? u"pair-allow"_s : u"pair-new-code"_s;
        if (auto *focus = view->findChild<QAbstractButton *>(focusName); focus && focus->isVisible()) {
            // The window hands its first button the focus as it opens, without the ring.
            focus->clearFocus();
            focus->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(focus->hasFocus());
        }
        window->resize(VLPairView::width, view->heightForWidth(VLPairView::width));
        QCoreApplication::processEvents();

        const QImage image = window->grab().toImage();
        QVERIFY(image.save(m_folder
            + QStringLiteral("/pair-%1-%2-%3-%4.png")
                  .arg(screen, lang, dark ? u"dark"_s : u"light"_s, scale > 1 ? u"large"_s : u"small"_s)));
        // Drawn at all: the column through the middle is not one colour.
        const int x = image.width() / 2;
        bool varied = false;
        for (int y = 1; y < image.height() && !varied; ++y)
            varied = image.pixel(x, y) != image.pixel(x, 0);
        QVERIFY(varied);
    }

private:
    QString m_folder;
};

QTEST_MAIN(TestPairShots)
#include "tst_pairshots.moc"
