/*
 * Puts a VLPairView in a real window, feeds it VLPairData through its model and reads back the
 * child widgets by object name. init() builds host, model, view and window, and cleanup() takes
 * them down again. Data enters straight through apply(), while button presses go out to the
 * PairHost, whose counters and clock the cases read and set. Calls to the host finish later, so
 * their effects are awaited with QTRY macros.
 */
#include "Velmora/devices/views/PairPieces.h"
#include "Velmora/devices/views/PairView.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/LookGear.h"
#include "Velmora/ui/SymbolIcons.h"
#include "support/KitWindow.h"
#include "support/PairHost.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(std::optional<VLPairData>)

namespace {

// Darkest grey level among a picture's pixels (0 black … 255 white).
int darkest(const QImage &image)
{
    // Starts at white and only goes down: levels 200, 90 and 140 give 90, and an image without
    // pixels gives 255.
    int out = 255;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            out = std::min(out, qGray(image.pixel(x, y)));
    }
    return out;
}

} // namespace

class TestPairView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { VLSymbolIcons::setThemeIconsEnabled(false); }

    // Qt Test runs this before every case and every data row, so none sees another's data. The
    // window must be exposed before the case begins, because part() asks for real visibility,
    // which a child has only while its window is shown.
    void init()
    {
        m_host = std::make_unique<PairHost>();
        m_model = m_host->model();
        m_view = new VLPairView(m_model);
        m_window = kitWindow(m_view, false);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup()
    {
        // The widgets go first, while the model they were built on is still held here, and the
        // model is let go before its host.
        m_window.reset();
        m_model.reset();
        m_host.reset();
    }

    void withoutDataTheSpinnerAndTheOrangeCoreText()
    {
        QVERIFY(part(u"pair-waiting"_s));
        QVERIFY(!part(u"pair-success"_s));
        auto *qr = m_view->findChild<VLPairQr *>();
        QVERIFY(!qr->showsCode());
        QVERIFY(qr->spinner()->isVisible());
        QCOMPARE(label(u"pair-status"_s)->text(), u"Waiting for the app\u2026"_s);
        QVERIFY(!dot()->isGood());
        QCOMPARE(dot()->color(), QColor(255, 149, 0));
        for (const QString &name : { u"pair-gate"_s, u"pair-code-row"_s, u"pair-countdown-row"_s, u"pair-note"_s,
                 u"pair-help"_s, u"pair-divider"_s, u"pair-phones"_s })
            QVERIFY2(!part(name), qPrintable(name));
    }

    void openEntryShowsTheSharpCodeWithAddressAndCountdown()
    {
        m_model->apply(PairHost::waiting());
        auto *qr = m_view->findChild<VLPairQr *>();
        QVERIFY(qr->showsCode());
        QVERIFY(!qr->spinner()->isVisible());
        QCOMPARE(qr->blurRadius(), 0.0);
        QCOMPARE(qr->codeOpacity(), 1.0);
        QVERIFY(!part(u"pair-gate"_s));
        // The modules stay sharp: pure black on the white card.
        QCOMPARE(darkest(qr->grab().toImage()), 0);
        QCOMPARE(label(u"pair-status"_s)->text(), u"Waiting for the phone: point its camera at the QR"_s);
        QVERIFY(dot()->isGood());
        QVERIFY(part(u"pair-code-row"_s));
        QCOMPARE(label(u"pair-address"_s)->text(), u"192.168.1.20"_s);
        // QVERIFY reports only the expression when it fails; QCOMPARE would write the code itself
        // into the test log.
        QVERIFY(label(u"pair-code"_s)->text() == PairHost::waiting().code);
        QVERIFY(label(u"pair-code"_s)->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        QCOMPARE(label(u"pair-countdown"_s)->text(), u"Code valid for 5:00"_s);
        QCOMPARE(button(u"pair-new-code"_s)->text(), u"New code"_s);
    }

    void closedEntryBlursTheCodeUnderAllow()
    {
        VLPairData d = PairHost::waiting({ PairHost::phone(u"a"_s, u"Anna's iPhone"_s) });
        d.on = false;
        d.note = u"Same Wi-Fi as the Mac"_s;
        m_model->apply(d);
        auto *qr = m_view->findChild<VLPairQr *>();
        QVERIFY(qr->showsCode());
        QCOMPARE(qr->blurRadius(), 11.0);
        // At opacity 0.45 over white, even an unblurred black module is no darker than 255 × 0.55,
        // about 140. The limit of 90 below therefore leaves room, while a sharp code with its
        // level of 0 fails it.
        QCOMPARE(qr->codeOpacity(), 0.45);
        // Blurred and dimmed, no module is drawn near black any more.
        QVERIFY(darkest(qr->grab().toImage()) > 90);
        QVERIFY(part(u"pair-gate"_s));
        QAbstractButton *allow = button(u"pair-allow"_s);
        QCOMPARE(allow->text(), u"Allow"_s);
        QVERIFY(allow->isEnabled());
        QVERIFY(m_view->findChild<QWidget *>(u"pair-allow-why"_s)->isVisible());
        QCOMPARE(label(u"pair-allow-why-text"_s)->text(), u"Opens entry for phones on this network"_s);
        // The button lies over the code.
        const QRect over(allow->mapTo(m_view, QPoint(0, 0)), allow->size());
        QVERIFY(QRect(qr->mapTo(m_view, QPoint(0, 0)), qr->size()).contains(over));
        QCOMPARE(label(u"pair-status"_s)->text(), u"Entry is closed. Press Allow"_s);
        QVERIFY(!part(u"pair-code-row"_s));
        QVERIFY(!part(u"pair-countdown-row"_s));
        QVERIFY(part(u"pair-note"_s));
        QVERIFY(part(u"pair-phones"_s));
    }

    void allowRunsOnceAndReadsAnEllipsisWhileItRuns()
    {
        VLPairData d = PairHost::waiting();
        d.on = false;
        m_host->answer(d);
        m_model->apply(d);
        QAbstractButton *allow = button(u"pair-allow"_s);
        QTest::mouseClick(allow, Qt::LeftButton);
        QVERIFY(m_model->allowing());
        QCOMPARE(allow->text(), u"\u2026"_s);
        QVERIFY(!allow->isEnabled());
        QTest::mouseClick(allow, Qt::LeftButton);
        // The request is held at allowGate until release(), which keeps the button disabled
        // however fast the host is. The second click falls into that time and must not add to the
        // count.
        QTRY_COMPARE(m_host->allows.load(), 1);
        m_host->allowGate.release();
        QTRY_VERIFY(allow->isEnabled());
        QCOMPARE(allow->text(), u"Allow"_s);
        QCOMPARE(m_host->allows.load(), 1);
    }

    // Unlike Allow, this button does not lock itself after a press: two clicks in a row make two
    // host calls. The counter is awaited because the calls need not have arrived when the clicks
    // return.
    void newCodeAsksTheHostEveryTime()
    {
        m_model->apply(PairHost::waiting());
        QAbstractButton *newCode = button(u"pair-new-code"_s);
        QTest::mouseClick(newCode, Qt::LeftButton);
        QTest::mouseClick(newCode, Qt::LeftButton);
        QTRY_COMPARE(m_host->newCodes.load(), 2);
        QVERIFY(newCode->isEnabled());
    }

    void noAddressShowsADashAndTheOfflineStatus()
    {
        VLPairData d = PairHost::waiting();
        // The entry is still open, yet without an address the offline text replaces the waiting
        // text and the dot loses its good state.
        d.addr.reset();
        d.tries = 3;
        m_model->apply(d);
        QCOMPARE(label(u"pair-address"_s)->text(), u"\u2014"_s);
        QCOMPARE(label(u"pair-status"_s)->text(), u"The Mac is offline: connect to Wi-Fi"_s);
        QVERIFY(!dot()->isGood());
    }

    void countdown_data()
    {
        // A fresh code has 300 seconds. After 234.1 s there are 65.9 left, cut to 65 and shown as
        // 1:05; after 299.4 s the remaining 0.6 is cut to 0:00; after 420 s the rest is negative
        // and is still shown as 0:00.
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<QString>("shown");
        QTest::newRow("fresh code") << qint64(0) << u"Code valid for 5:00"_s;
        QTest::newRow("cut toward zero") << qint64(234'100) << u"Code valid for 1:05"_s;
        QTest::newRow("last part of a second") << qint64(299'400) << u"Code valid for 0:00"_s;
        QTest::newRow("expired") << qint64(420'000) << u"Code valid for 0:00"_s;
    }
    void countdown()
    {
        QFETCH(qint64, elapsedMs);
        QFETCH(QString, shown);
        m_model->apply(PairHost::waiting());
        // The clock moves after apply(), and the model gets no further data, so the first text has
        // to be replaced without any push.
        m_host->time = PairHost::start.addMSecs(elapsedMs);
        // The row redraws on its own each second.
        QTRY_COMPARE(label(u"pair-countdown"_s)->text(), shown);
        QVERIFY(part(u"pair-code"_s));
        QVERIFY(label(u"pair-code"_s)->text() == PairHost::waiting().code);
    }

    void helpOnlyWhenSlowAndOpen_data()
    {
        QTest::addColumn<bool>("slow");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("lines");
        QTest::addColumn<bool>("shown");
        // Help needs three things at once: a slow wait, an open entry and some lines. Each later
        // row takes away exactly one of them.
        QTest::newRow("slow and open") << true << true << true << true;
        QTest::newRow("not slow yet") << false << true << true << false;
        QTest::newRow("slow but closed") << true << false << true << false;
        QTest::newRow("slow without lines") << true << true << false << false;
    }
    void helpOnlyWhenSlowAndOpen()
    {
        QFETCH(bool, slow);
        QFETCH(bool, on);
        QFETCH(bool, lines);
        QFETCH(bool, shown);
        VLPairData d = PairHost::waiting();
        d.on = on;
        if (lines)
            d.help = { u"Check that the phone is on the same Wi-Fi"_s, u"<b>Restart</b> the camera"_s };
        // 30 and 61 seconds lie on either side of the model's limit for slow. The clock is set
        // first, so apply() already meets it.
        m_host->time = PairHost::start.addSecs(slow ? 61 : 30);
        m_model->apply(d);
        QCOMPARE(m_model->slow(), slow);
        QCOMPARE(part(u"pair-help"_s), shown);
        if (shown) {
            const QList<VLLabel *> help = m_view->findChildren<VLLabel *>(u"pair-help-line"_s);
            QCOMPARE(help.size(), 2);
            QCOMPARE(help[1]->text(), u"<b>Restart</b> the camera"_s);
            QCOMPARE(help[1]->textFormat(), Qt::PlainText);
        }
    }

    void aLinkWithoutACodeImageKeepsThePlaceholder()
    {
        VLPairData d = PairHost::waiting();
        // A QR code holds at most 2953 bytes, and lowercase letters rule out its denser
        // alphanumeric mode, so 4000 of them cannot be encoded. The spinner then stays, but the
        // code row appears, as it does not depend on the image.
        d.link = QString(4000, u'x');
        m_model->apply(d);
        auto *qr = m_view->findChild<VLPairQr *>();
        QVERIFY(!qr->showsCode());
        QVERIFY(qr->spinner()->isVisible());
        QVERIFY(part(u"pair-code-row"_s));
    }

    void phonesInTheHostsOrderAsPlainText()
    {
        m_model->apply(PairHost::waiting({ PairHost::phone(u"1"_s, u"<i>Anna</i>"_s, u"iOS 17"_s),
            PairHost::phone(u"2"_s, u"Boris & Co"_s, u"2 min ago"_s) }));
        QVERIFY(part(u"pair-divider"_s));
        QCOMPARE(label(u"pair-phones-heading"_s)->text(), u"Connected phones"_s);
        const QList<VLLabel *> names = m_view->findChildren<VLLabel *>(u"pair-phone-name"_s);
        QCOMPARE(names.size(), 2);
        QCOMPARE(names[0]->text(), u"<i>Anna</i>"_s);
        QCOMPARE(names[0]->textFormat(), Qt::PlainText);
        QCOMPARE(names[1]->text(), u"Boris & Co"_s);
        QCOMPARE(m_view->findChildren<VLLabel *>(u"pair-phone-detail"_s)[1]->text(), u"2 min ago"_s);
        // findChildren() follows the object tree, not the screen, so the order is also checked by
        // position.
        QVERIFY(names[0]->mapTo(m_view, QPoint()).y() < names[1]->mapTo(m_view, QPoint()).y());
    }

    void aNewPhoneTurnsToTheSuccessScreen()
    {
        // The first list only sets what is known: a phone already in it does not count as new. The
        // second differs by phone b alone, and that is the one the success screen names.
        m_model->apply(PairHost::waiting({ PairHost::phone(u"a"_s, u"Old phone"_s) }));
        m_model->apply(PairHost::waiting(
            { PairHost::phone(u"a"_s, u"Old phone"_s), PairHost::phone(u"b"_s, u"<b>Vera</b>'s iPhone"_s) }));
        QVERIFY(part(u"pair-success"_s));
        QVERIFY(!part(u"pair-waiting"_s));
        QCOMPARE(label(u"pair-connected"_s)->text(), u"Connected"_s);
        QCOMPARE(label(u"pair-connected-name"_s)->text(), u"<b>Vera</b>'s iPhone"_s);
        QCOMPARE(label(u"pair-connected-name"_s)->textFormat(), Qt::PlainText);
        QVERIFY(m_view->findChild<QWidget *>(u"pair-success"_s)->height() >= 420);
    }

    void theTextsFollowTheModelsLanguage()
    {
        // This second view is not shown, so its texts are read through findChild(); part() would
        // answer false for everything in it.
        auto model = m_host->model(u"ru"_s);
        VLPairView view(model);
        VLPairData d = PairHost::waiting();
        d.on = false;
        model->apply(d);
        QCOMPARE(view.findChild<QAbstractButton *>(u"pair-allow"_s)->text(), u"Разрешить"_s);
        QCOMPARE(view.findChild<VLLabel *>(u"pair-status"_s)->text(), u"Вход закрыт. Нажми «Разрешить»"_s);
    }

    void theButtonsSymbolsAreDrawn_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::newRow("touchid") << u"touchid"_s;
        QTest::newRow("iphone") << u"iphone"_s;
    }
    void theButtonsSymbolsAreDrawn()
    {
        QFETCH(QString, symbol);
        QVERIFY(VLSymbolIcons::known(symbol));
        const QImage image = VLSymbolIcons::image(symbol, 15, Qt::black, std::nullopt, 2);
        int ink = 0;
        for (int y = 0; y < image.height(); ++y) {
            // The comparison adds 1 for each pixel that is more than half opaque, so a blank image
            // leaves ink at 0.
            for (int x = 0; x < image.width(); ++x)
                ink += qAlpha(image.pixel(x, y)) > 128;
        }
        QVERIFY(ink > 20);
    }

private:
    // True only if the widget exists and is visible along with its parents. A part that was not
    // built and one that is hidden therefore read the same.
    bool part(const QString &name) const
    {
        const auto *widget = m_view->findChild<QWidget *>(name);
        return widget && widget->isVisible();
    }
    VLLabel *label(const QString &name) const { return m_view->findChild<VLLabel *>(name); }
    QAbstractButton *button(const QString &name) const { return m_view->findChild<QAbstractButton *>(name); }
    VLPairDot *dot() const { return m_view->findChild<VLPairDot *>(); }

    std::unique_ptr<PairHost> m_host;
    std::shared_ptr<VLPairModel> m_model;
    VLPairView *m_view = nullptr;
    std::unique_ptr<QWidget> m_window;
};

QTEST_MAIN(TestPairView)
#include "tst_pairview.moc"
