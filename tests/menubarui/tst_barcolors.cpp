/*
 * Checks how the label colour for the bar is found from the desktop, in two layers. The plain
 * functions that judge property values, pixels and the three sources are tested with fixed input.
 * The watchers are tested against a real X server: the first test that needs one starts a private
 * Xvfb, later tests share it, cleanupTestCase() ends it, and without it those tests are skipped. A
 * small tray or a few windows on a connection of their own play the other side. The watchers learn
 * of changes through the event loop, so the QTRY macros poll for most of those results.
 */
#include "platform/BarColors.h"
#include "platform/linux/DesktopBarColors.h"
#include "platform/linux/TrayColorsWatcher.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// A stand-in XEmbed tray on a display of its own: it owns the tray selection, publishes its
// icon colours and announces itself as a tray does.
class TestTray
{
public:
    explicit TestTray(const QByteArray &display)
    {
        m_conn = xcb_connect(display.constData(), nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
        // The number at the end of the atom name is the screen, so this tray serves screen 0, the
        // one whose root window was taken above.
        m_selection = atom("_NET_SYSTEM_TRAY_S0");
        m_colors = atom("_NET_SYSTEM_TRAY_COLORS");
        m_manager = atom("MANAGER");
    }
    ~TestTray() { xcb_disconnect(m_conn); }

    // The order matters: the colours are on the window before it takes the selection and is
    // announced, so a watcher that looks at the window as soon as it hears of it finds them there.
    void start(const QList<quint32> &colors)
    {
        m_window = xcb_generate_id(m_conn);
        // The window is never mapped. It exists to own the selection and to carry the colours
        // property.
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, m_window, m_root, 0, 0, 10, 10, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        setColors(colors);
        xcb_set_selection_owner(m_conn, m_window, m_selection, XCB_CURRENT_TIME);
        // The customary announcement of a new selection owner, sent to the root window. Its data
        // are the time, the selection and the owner's window, and clients that select
        // StructureNotify on the root receive it.
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.window = m_root;
        message.type = m_manager;
        message.format = 32;
        message.data.data32[0] = XCB_CURRENT_TIME;
        message.data.data32[1] = m_selection;
        message.data.data32[2] = m_window;
        xcb_send_event(m_conn, 0, m_root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char *>(&message));
        xcb_aux_sync();
    }

    void setColors(const QList<quint32> &colors)
    {
        // An empty list removes the property instead of writing one of zero length, so a watcher
        // sees a tray that states no colours.
        if (colors.isEmpty())
            xcb_delete_property(m_conn, m_window, m_colors);
        else
            xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, m_window, m_colors, XCB_ATOM_CARDINAL, 32,
                uint32_t(colors.size()), colors.constData());
        xcb_aux_sync();
    }

    void stop()
    {
        // The server clears a selection when its owner window is destroyed, so this alone takes
        // the tray away. The connection stays open.
        xcb_destroy_window(m_conn, m_window);
        xcb_aux_sync();
    }

private:
    xcb_atom_t atom(const char *name)
    {
        // The 0 asks the server to create the atom if it does not exist yet. The reply is
        // allocated with malloc by xcb, hence the free below, which also accepts the null of a
        // failed request.
        xcb_intern_atom_reply_t *reply
            = xcb_intern_atom_reply(m_conn, xcb_intern_atom(m_conn, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t out = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return out;
    }
    // Every request has reached the server before the test goes on.
    void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr)); }

    xcb_connection_t *m_conn = nullptr;
    xcb_window_t m_root = 0;
    // Made by start(); setColors() and stop() act on it and need start() to have run.
    xcb_window_t m_window = 0;
    xcb_atom_t m_selection = 0;
    xcb_atom_t m_colors = 0;
    xcb_atom_t m_manager = 0;
};

// Twelve channel values of 16 bits, three to a colour. The first three are the foreground, white
// here, and the remaining nine are the same in both lists.
const QList<quint32> whiteOnDark { 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0xFFFF, 0xFFFF, 0, 0, 0xFFFF, 0 };
// The foreground is dark grey: 0x2000 of 0xFFFF is about 0x20 of 0xFF.
const QList<quint32> darkOnLight { 0x2000, 0x2000, 0x2000, 0xFFFF, 0, 0, 0xFFFF, 0xFFFF, 0, 0, 0xFFFF, 0 };

} // namespace

// The desktop's bar colour: what a tray publishes and what the portal's scheme says.
class TestBarColors : public QObject
{
    Q_OBJECT
private slots:
    void cleanupTestCase();

    void labelFromTheDesktop_data();
    void labelFromTheDesktop();
    void medianSeesPastTheGlyph();
    void trayForeground_data();
    void trayForeground();
    void followsARealTray();
    void readsThePanelBehindTheIcon();
    void desktopColoursFollowTheTray();
    void noDisplayMeansNoTrayColour();

private:
    QByteArray startDisplay();
    std::unique_ptr<QProcess> m_xvfb;
    // Stays empty until the server has told its number, and so also says whether there is one to
    // reuse.
    QByteArray m_display;
};

void TestBarColors::cleanupTestCase()
{
    // The pointer is null when no test asked for a display or Xvfb is not installed.
    if (m_xvfb) {
        m_xvfb->terminate();
        m_xvfb->waitForFinished(3000);
    }
}

// A private Xvfb for the tests that need a real X server; empty when there is none.
QByteArray TestBarColors::startDisplay()
{
    // One server serves all tests of the run. A start that failed leaves the name empty, so the
    // next caller tries again.
    if (!m_display.isEmpty())
        return m_display;
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        return {};
    m_xvfb = std::make_unique<QProcess>();
    // Xvfb picks a free display itself and writes its number to standard output. It must not
    // reset when its last client leaves: a test that connects while it resets loses its windows.
    m_xvfb->start(xvfb,
        { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
            QStringLiteral("-noreset"), QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("320x240x24") });
    if (!m_xvfb->waitForStarted(5000))
        return {};
    QByteArray number;
    // The number may arrive in pieces, so only the newline shows that it is complete; without it
    // "12" could be taken for "1". A hundred waits of 100 ms give up after about 10 s.
    for (int i = 0; i < 100 && !number.contains('\n'); ++i) {
        m_xvfb->waitForReadyRead(100);
        number += m_xvfb->readAllStandardOutput();
    }
    number = number.trimmed();
    if (number.isEmpty())
        return {};
    // Display names start with a colon: the output "5" becomes ":5".
    m_display = ':' + number;
    return m_display;
}

// The rows fix a ranking. A colour from the tray wins over everything, then a stated scheme
// counts, 1 for dark and 2 for light, even against the measured panel. With scheme 0 or none the
// panel's luminance decides.
void TestBarColors::labelFromTheDesktop_data()
{
    QTest::addColumn<std::optional<QColor>>("tray");
    QTest::addColumn<std::optional<uint>>("scheme");
    QTest::addColumn<std::optional<double>>("panel");
    QTest::addColumn<std::optional<QColor>>("label");
    const QColor orange(0xFF, 0x80, 0x00);
    const std::optional<QColor> onDark = BarColors::labelOn(true);
    const std::optional<QColor> onLight = BarColors::labelOn(false);
    const std::optional<double> light = 0.72; // trayer's #dddddd
    const std::optional<double> dark = 0.02;
    // With no source at all there is no label. Scheme 0 is different: it is an answer, and without
    // a measured panel it leads to the label for a dark bar.
    QTest::newRow("nothing known") << std::optional<QColor>() << std::optional<uint>() << std::optional<double>()
                                   << std::optional<QColor>();
    QTest::newRow("prefers dark") << std::optional<QColor>() << std::optional<uint>(1) << light << onDark;
    QTest::newRow("prefers light") << std::optional<QColor>() << std::optional<uint>(2) << dark << onLight;
    QTest::newRow("no preference: a dark panel")
        << std::optional<QColor>() << std::optional<uint>(0) << std::optional<double>() << onDark;
    QTest::newRow("the tray's own colour wins")
        << std::optional<QColor>(orange) << std::optional<uint>(2) << dark << std::optional<QColor>(orange);
    QTest::newRow("nothing stated, light panel")
        << std::optional<QColor>() << std::optional<uint>() << light << onLight;
    QTest::newRow("nothing stated, dark panel") << std::optional<QColor>() << std::optional<uint>() << dark << onDark;
    QTest::newRow("no preference, light panel")
        << std::optional<QColor>() << std::optional<uint>(0) << light << onLight;
    // A luminance of 0.2 already takes the dark label, so the border between dark and light panels
    // lies somewhere from 0.02 to 0.2, well below the middle of the scale.
    QTest::newRow("mid grey panel") << std::optional<QColor>() << std::optional<uint>() << std::optional<double>(0.2)
                                    << onLight;
}

void TestBarColors::labelFromTheDesktop()
{
    QFETCH(std::optional<QColor>, tray);
    QFETCH(std::optional<uint>, scheme);
    QFETCH(std::optional<double>, panel);
    QFETCH(std::optional<QColor>, label);
    QCOMPARE(DesktopBarColors::labelFrom(tray, scheme, panel), label);
    // The rows take their expected colours from labelOn() and would not notice if it mixed up its
    // two answers. These checks do: the label for a dark bar must be light, and the other way
    // round.
    QVERIFY(BarColors::labelOn(true).lightness() > 200);
    QVERIFY(BarColors::labelOn(false).lightness() < 60);
}

void TestBarColors::medianSeesPastTheGlyph()
{
    // A light panel with a third of its pixels a white glyph, and again with a dark glyph.
    QList<QRgb> withWhite(200, qRgb(0xdd, 0xdd, 0xdd));
    QList<QRgb> withBlack = withWhite;
    // Sets pixels 0, 3, 6 and so on up to 195, which is 66 of 200. Sorted, they all gather at one
    // end and the middle stays 0xdd. A mean would shift to about 0.81 with the white glyph and
    // 0.48 with the black one.
    for (int i = 0; i < 66; ++i) {
        withWhite[i * 3] = qRgb(255, 255, 255);
        withBlack[i * 3] = qRgb(0, 0, 0);
    }
    const double panel = *TrayColorsWatcher::medianLuminance(QList<QRgb>(1, qRgb(0xdd, 0xdd, 0xdd)));
    // 0xdd is 0.867 of full scale, but its luminance is 0.723: the channel values are converted to
    // linear light before they are weighed.
    QVERIFY(qAbs(panel - 0.723) < 0.005);
    QCOMPARE(TrayColorsWatcher::medianLuminance(withWhite), std::optional<double>(panel));
    QCOMPARE(TrayColorsWatcher::medianLuminance(withBlack), std::optional<double>(panel));
    QCOMPARE(*TrayColorsWatcher::medianLuminance({ qRgb(255, 255, 255) }), 1.0);
    QCOMPARE(*TrayColorsWatcher::medianLuminance({ qRgb(0, 0, 0) }), 0.0);
    // Without pixels there is no median, and the result is empty rather than 0, which would mean
    // black.
    QVERIFY(!TrayColorsWatcher::medianLuminance({}));
}

void TestBarColors::trayForeground_data()
{
    QTest::addColumn<QList<quint32>>("values");
    QTest::addColumn<std::optional<QColor>>("foreground");
    QTest::newRow("full property") << whiteOnDark << std::optional<QColor>(QColor(255, 255, 255));
    QTest::newRow("16 bits a channel") << QList<quint32> { 0xFFFF, 0x8080, 0 }
                                       << std::optional<QColor>(QColor::fromRgba64(0xFFFF, 0x8080, 0));
    // A foreground needs three channels; two give no colour instead of one filled up with zero.
    QTest::newRow("too short") << QList<quint32> { 0xFFFF, 0xFFFF } << std::optional<QColor>();
    QTest::newRow("empty") << QList<quint32> {} << std::optional<QColor>();
    // 0x10000 is one more than a 16-bit channel can hold. The whole colour is refused, not cut to
    // fit.
    QTest::newRow("out of range") << QList<quint32> { 0x10000, 0, 0 } << std::optional<QColor>();
}

void TestBarColors::trayForeground()
{
    QFETCH(QList<quint32>, values);
    QFETCH(std::optional<QColor>, foreground);
    QCOMPARE(TrayColorsWatcher::foregroundFrom(values), foreground);
}

void TestBarColors::followsARealTray()
{
    const QByteArray display = startDisplay();
    if (display.isEmpty())
        QSKIP("no Xvfb on this machine");
    TrayColorsWatcher watcher(display);
    // Settled means that the first look is over, not that a tray was found. The empty foreground
    // below is an answer only after that.
    QTRY_VERIFY(watcher.settled());
    QVERIFY(!watcher.foreground());

    TestTray tray(display);
    // Connected before the tray starts, so that the first change is counted as well.
    QSignalSpy changes(&watcher, &TrayColorsWatcher::foregroundChanged);
    tray.start(whiteOnDark);
    QTRY_COMPARE(watcher.foreground(), std::optional<QColor>(QColor(255, 255, 255)));
    QVERIFY(watcher.hasHost());

    tray.setColors(darkOnLight);
    QTRY_COMPARE(watcher.foreground(), std::optional<QColor>(QColor::fromRgba64(0x2000, 0x2000, 0x2000)));

    // A tray that takes its colours back, then one that goes away.
    tray.setColors({});
    QTRY_VERIFY(!watcher.foreground());
    tray.setColors(whiteOnDark);
    QTRY_VERIFY(watcher.foreground().has_value());
    tray.stop();
    QTRY_VERIFY(!watcher.foreground());
    QVERIFY(!watcher.hasHost());
    // White, dark grey, taken back, white again, tray gone: five changes, with no extra signal for
    // a value that stayed the same.
    QCOMPARE(changes.count(), 5);

    // A new tray on the same display is found again.
    TestTray next(display);
    // The first tray's window is destroyed and the selection is free, so the same watcher has to
    // notice a new owner.
    next.start(darkOnLight);
    QTRY_VERIFY(watcher.foreground().has_value());
    next.stop();
}

// A panel of a known colour with an icon window in it, both real windows on the display: the
// watch reads the panel's lightness behind the icon, and reads it again when the icon moves.
void TestBarColors::readsThePanelBehindTheIcon()
{
    const QByteArray display = startDisplay();
    if (display.isEmpty())
        QSKIP("no Xvfb on this machine");
    xcb_connection_t *conn = xcb_connect(display.constData(), nullptr);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    // The reply to any request shows that the server has handled all earlier ones from this
    // connection, so the watcher, on another connection, sees the finished windows.
    const auto sync = [conn] { std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr)); };
    const auto panel = [&](int x, uint32_t colour) {
        const xcb_window_t window = xcb_generate_id(conn);
        // xcb expects the values in the order of their mask bits, lowest first, so the pixel has
        // to come before the override flag.
        const uint32_t values[] = { colour, 1 }; // background pixel, override redirect
        xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(x), 0, 100, 30, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(conn, window);
        return window;
    };
    const xcb_window_t light = panel(0, 0xDDDDDD);
    // The panels are 100 wide and start at 0 and 150, so they do not overlap and each reading
    // belongs to one colour.
    const xcb_window_t dark = panel(150, 0x202020);
    // The icon takes its panel's background, as tray icons do.
    const xcb_window_t icon = xcb_generate_id(conn);
    const uint32_t parentRelative = XCB_BACK_PIXMAP_PARENT_RELATIVE;
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, icon, light, 40, 3, 24, 24, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        screen->root_visual, XCB_CW_BACK_PIXMAP, &parentRelative);
    xcb_map_window(conn, icon);
    sync();

    TrayColorsWatcher watcher(display);
    QTRY_VERIFY(watcher.settled());
    // Nothing is measured until lookBehind() names a window.
    QVERIFY(!watcher.background());
    watcher.lookBehind(icon);
    QTRY_VERIFY(watcher.background().has_value());
    // 0xDDDDDD has a luminance of 0.723. The icon's window covers that part of the panel but shows
    // the same background.
    QVERIFY(qAbs(*watcher.background() - 0.723) < 0.01);

    // Embedded anew in the dark panel.
    xcb_reparent_window(conn, icon, dark, 40, 3);
    sync();
    // 0x20 in each channel gives about 0.014. The old 0.723 may still stand for a while, hence the
    // polling, and the first half of the condition keeps an empty value from being read.
    QTRY_VERIFY(watcher.background() && *watcher.background() < 0.05);

    // An icon that is taken down leaves nothing to look at.
    xcb_unmap_window(conn, icon);
    sync();
    QTRY_VERIFY(!watcher.background());
    xcb_destroy_window(conn, light);
    // This takes the icon along, which has been a child of the dark panel since it was moved.
    xcb_destroy_window(conn, dark);
    sync();
    xcb_disconnect(conn);
}

void TestBarColors::desktopColoursFollowTheTray()
{
    const QByteArray display = startDisplay();
    if (display.isEmpty())
        QSKIP("no Xvfb on this machine");
    // No session bus here: the portal says nothing, so only the tray speaks.
    DesktopBarColors colors(display);
    QSignalSpy changes(&colors, &BarColors::changed);
    QVERIFY(!colors.label());
    // label() admits that nothing is known, while labelOrDefault() falls back to the label for a
    // dark bar.
    QCOMPARE(colors.labelOrDefault(), BarColors::labelOn(true));

    TestTray tray(display);
    tray.start(darkOnLight);
    QTRY_COMPARE(colors.label(), std::optional<QColor>(QColor::fromRgba64(0x2000, 0x2000, 0x2000)));
    // Taking the selection, the announcement and the property together may count as one change
    // only.
    QCOMPARE(changes.count(), 1);
    tray.stop();
    QTRY_VERIFY(!colors.label());
}

void TestBarColors::noDisplayMeansNoTrayColour()
{
    TrayColorsWatcher watcher(QByteArrayLiteral(":9999"));
    // A display that cannot be reached must still lead to a settled watcher, or whoever waits for
    // the first answer would wait forever.
    QTRY_VERIFY(watcher.settled());
    QVERIFY(!watcher.foreground());
}

QTEST_MAIN(TestBarColors)
#include "tst_barcolors.moc"
