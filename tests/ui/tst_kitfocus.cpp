/*
 * Puts one kit control at a time on a small window over the look's background and judges it by its
 * pixels and its answers to keys. Each test function takes a row from its data function, lets
 * build() fill a Host, shows the window, waits until it is active or exposed, and then grabs
 * images or sends keys. The look and the language are shared by the whole process, so init() puts
 * both back before every row and a row may change them freely. The ring and divider tests also
 * leave their pictures in the shots folder.
 */
#include "Velmora/core/Strings.h"
#include "Velmora/look/Look.h"
#include "Velmora/look/VLRGB.h"
#include "Velmora/ui/Background.h"
#include "Velmora/ui/Buttons.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Field.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/LookGear.h"
#include "Velmora/ui/LookSettingsColour.h"
#include "Velmora/ui/Segmented.h"
#include "Velmora/ui/Skins.h"
#include "Velmora/ui/SymbolIcons.h"
#include "Velmora/ui/ToggleRow.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <functional>

// The kit's controls and the keyboard: each focusable control draws a ring in the look's accent
// while it holds keyboard focus and answers Space and Return; a segmented picker divides its
// unchosen segments; the edges and texts of the controls stand out from what lies behind them.
class TestKitFocus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void focusRing_data();
    void focusRing();
    void keysPress_data();
    void keysPress();
    void segmentedDividers_data();
    void segmentedDividers();
    void edgesStandOut_data();
    void edgesStandOut();
};

namespace {

// A control on the look's background, in a scheme. `focus` is the widget that takes the focus
// (a segmented picker's segment, a spin box's own field).
struct Host {
    // The window is held by value and is the parent of the control, so the control goes with the
    // Host. The two pointers below own nothing and must not be used after it.
    QWidget window;
    QWidget *control = nullptr;
    QWidget *focus = nullptr;
};

// Both the ring and the key tests draw their rows from this list. A new name needs a branch of its
// own in build(), whose last branch makes a spin box for whatever is left, which is "stepper" now.
QStringList kinds()
{
    return { QStringLiteral("primary"), QStringLiteral("secondary"), QStringLiteral("segmented"),
        QStringLiteral("toggle"), QStringLiteral("switch"), QStringLiteral("well"), QStringLiteral("swatch"),
        QStringLiteral("gear"), QStringLiteral("field"), QStringLiteral("stepper") };
}

// Fills the host without showing it: the scheme is set on the window first, then the control is
// made as the window's child and placed by hand, since there is no layout. The caller must show
// the window before it asks for focus or exposure.
void build(Host &host, const QString &kind, bool dark)
{
    host.window.resize(260, 70);
    VLEnvironment::setColorScheme(&host.window, dark ? Look::ColorScheme::Dark : Look::ColorScheme::Light);
    // Made before the control because Qt stacks later siblings on top; created after it, the
    // background would cover the control.
    auto *background = new VLBackground(&host.window);
    background->setGeometry(0, 0, 260, 70);
    QWidget *control = nullptr;
    QWidget *focus = nullptr;
    if (kind == u"primary" || kind == u"secondary") {
        auto *button = new QPushButton(VL::t(QStringLiteral("look.pv.button")), &host.window);
        if (kind == u"primary")
            VLPrimaryButtonStyle::apply(button);
        else
            VLSecondaryButtonStyle::apply(button);
        control = button;
    } else if (kind == u"segmented") {
        auto *picker = new VLSegmented(&host.window);
        for (const char *key : { "system", "light", "dark" })
            picker->addSegment(VL::t(QStringLiteral("look.") + QLatin1String(key)), QLatin1String(key),
                QStringLiteral("seg.") + QLatin1String(key));
        // Choosing the first segment leaves segments 1 and 2 unchosen. keysPress() needs that to
        // see a key move the choice to segment 1, and segmentedDividers() needs it to find a line
        // between 1 and 2.
        picker->select(QStringLiteral("system"));
        // Laid out once at the width, the picker knows the height its texts need there.
        picker->resize(220, picker->sizeHint().height());
        picker->resize(220, picker->sizeHint().height());
        control = picker;
        focus = picker->segment(1);
    } else if (kind == u"toggle") {
        control = new VLToggleRow(VL::t(QStringLiteral("look.together")), std::nullopt, false, &host.window);
    } else if (kind == u"switch") {
        control = new VLMiniSwitch(false, &host.window);
    } else if (kind == u"well") {
        auto *well = new VLColorWell(&host.window);
        well->setColor(QColor(0x2E, 0x8B, 0x57));
        control = well;
    } else if (kind == u"swatch") {
        control = new VLSwatch(QStringLiteral("ocean"), &host.window);
    } else if (kind == u"gear") {
        control = new VLLookGear(&host.window);
    } else if (kind == u"field") {
        auto *field = new QLineEdit(VL::t(QStringLiteral("look.pv.body")), &host.window);
        VLField::style(field, dark);
        control = field;
    } else {
        auto *stepper = new QSpinBox(&host.window);
        stepper->setValue(42);
        VLField::style(stepper, dark);
        control = stepper;
    }
    // Without a layout nothing else sizes the control. A hint of 36 by 18 becomes 40 by 20, while
    // a larger hint is taken as it is. The picker is left out because it already has its width of
    // 220.
    if (control->size() != control->sizeHint() && kind != u"segmented")
        control->resize(control->sizeHint().expandedTo(QSize(40, 20)));
    // Only the width is replaced; the height chosen above stays.
    if (kind == u"field")
        control->resize(180, control->height());
    // Centred in the window's height of 70: a control 30 high sits at y = 20. The 20 pixels at the
    // left leave room for a ring and for the background sample edgesStandOut() takes 6 pixels
    // outside the control.
    control->move(20, (70 - control->height()) / 2);
    host.control = control;
    // Only the picker names another widget for the focus; for the other kinds the control itself
    // is used.
    host.focus = focus ? focus : control;
}

// Uses the folder in VL_BUILD_DIR, or the current one if that is unset or empty. A folder that
// can't be made is not reported here: the caller's check of QImage::save() fails instead.
QString shotsFolder()
{
    const QByteArray build = qgetenv("VL_BUILD_DIR");
    const QString folder = (build.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(build)) + u"/shots";
    QDir().mkpath(folder);
    return folder;
}

// Counts the pixels whose three channel differences add up to less than 40. One that is off by 10
// in each channel (30) counts; one off by 20 in two channels (40) does not. Opacity is ignored.
int closeTo(const QImage &image, const QColor &color)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += std::abs(c.red() - color.red()) + std::abs(c.green() - color.green())
                    + std::abs(c.blue() - color.blue())
                < 40;
        }
    }
    return n;
}

// Gives the contrast as a ratio to one. The callers start their search for the best value at 1,
// which stands for no difference.
double contrast(const QColor &a, const QColor &b)
{
    return VLRGB::fromColor(a).contrast(VLRGB::fromColor(b));
}

} // namespace

// Runs once, before any control is built. init() doesn't repeat it, so no test may switch the
// theme icons back on.
void TestKitFocus::initTestCase()
{
    VLSymbolIcons::setThemeIconsEnabled(false);
}

// Runs before every data row, not just once for each test function, so a style or language set by
// one row can't reach the next.
void TestKitFocus::init()
{
    Look::shared().reset();
    VL::setLanguage(QStringLiteral("en"));
}

// Ten kinds in two languages and two schemes make 40 rows. The language matters because the texts
// change the size of the controls.
void TestKitFocus::focusRing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    for (const QString &kind : kinds()) {
        for (const char *language : { "en", "ru" }) {
            for (const bool dark : { false, true })
                QTest::addRow("%s %s %s", qPrintable(kind), language, dark ? "dark" : "light")
                    << kind << QString::fromLatin1(language) << dark;
        }
    }
}

// Grabs the window without and with focus on the same control and compares the two. As nothing
// else is changed in between, the difference is put down to the ring.
void TestKitFocus::focusRing()
{
    QFETCH(QString, kind);
    QFETCH(QString, language);
    QFETCH(bool, dark);
    VL::setLanguage(language);
    Host host;
    build(host, kind, dark);
    host.window.show();
    host.window.activateWindow();
    // A widget reports hasFocus() only while its window is the active one, so the focus checks
    // below can't pass before this.
    QVERIFY(QTest::qWaitForWindowActive(&host.window));
    // An active window hands its first control the focus: take it away to see the control without.
    if (QWidget *holder = QApplication::focusWidget())
        holder->clearFocus();
    QTRY_VERIFY(!host.focus->hasFocus());
    const QImage before = host.window.grab().toImage();
    // The Tab reason marks the focus as coming from the keyboard. A control that shows its ring
    // for keyboard focus alone would stay unchanged with another reason.
    host.focus->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(host.focus->hasFocus());
    // Polls with fresh grabs, which gives the ring time to appear; the picture used for counting
    // is taken only after a change was seen.
    QTRY_VERIFY(host.window.grab().toImage() != before);
    const QImage after = host.window.grab().toImage();
    QVERIFY(after.save(
        shotsFolder() + QStringLiteral("/focus-%1-%2-%3.png").arg(kind, language, dark ? u"dark" : u"light")));
    // A ring, not a speck: many pixels change, and the accent colour gains many of them.
    int changed = 0;
    for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x)
            changed += after.pixel(x, y) != before.pixel(x, y);
    }
    // A one-pixel outline around a control of 40 by 20 already has 116 pixels, so 40 leaves room
    // for rounded corners and faint edges.
    QVERIFY2(changed >= 40, qPrintable(QString::number(changed)));
    const QColor accent = Look::accentColor().resolve(dark);
    // Measured as a gain, because a control may show accent pixels without focus: with 50 before,
    // at least 80 are needed after.
    QVERIFY2(closeTo(after, accent) >= closeTo(before, accent) + 30,
        qPrintable(QStringLiteral("%1 → %2").arg(closeTo(before, accent)).arg(closeTo(after, accent))));
}

// The field and the stepper are no QAbstractButton, which keysPress() requires, and the well is
// left out with them. The other seven kinds get three rows each; Key_Return is the main key and
// Key_Enter the one on the keypad.
void TestKitFocus::keysPress_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("key");
    for (const QString &kind : kinds()) {
        if (kind == u"field" || kind == u"stepper" || kind == u"well")
            continue;
        QTest::addRow("%s Space", qPrintable(kind)) << kind << int(Qt::Key_Space);
        QTest::addRow("%s Return", qPrintable(kind)) << kind << int(Qt::Key_Return);
        QTest::addRow("%s Enter", qPrintable(kind)) << kind << int(Qt::Key_Enter);
    }
}

void TestKitFocus::keysPress()
{
    QFETCH(QString, kind);
    QFETCH(int, key);
    Host host;
    build(host, kind, false);
    host.window.show();
    host.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&host.window));
    auto *button = qobject_cast<QAbstractButton *>(host.focus);
    QVERIFY(button);
    host.focus->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(host.focus->hasFocus());
    // Set up after the focus has moved, so that only the key press is counted.
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::keyClick(host.focus, Qt::Key(key));
    // Exactly one: a second click would turn a toggle straight back.
    QCOMPARE(clicked.count(), 1);
    if (kind == u"segmented")
        QCOMPARE(static_cast<VLSegmented *>(host.control)->selected(), QVariant(QStringLiteral("light")));
    // The gear opens its panel from the keyboard too.
    if (auto *gear = qobject_cast<VLLookGear *>(host.control)) {
        QVERIFY(gear->popover());
        gear->popover()->close();
    }
}

void TestKitFocus::segmentedDividers_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// Being exposed is enough here, since no focus is needed. Positions of the segments are relative
// to the picker and the image is cut at the picker, so they serve as pixel positions directly, at
// a device pixel ratio of 1.
void TestKitFocus::segmentedDividers()
{
    QFETCH(bool, dark);
    VL::setLanguage(QStringLiteral("ru"));
    Host host;
    build(host, QStringLiteral("segmented"), dark);
    auto *picker = static_cast<VLSegmented *>(host.control);
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    // The picker over the window's background, as it is seen.
    const QImage image = host.window.grab(picker->geometry()).toImage();
    QVERIFY(image.save(shotsFolder() + QStringLiteral("/segmented-dividers-%1.png").arg(dark ? u"dark" : u"light")));
    const int mid = picker->segment(1)->geometry().center().y();
    // One pixel below the segment's top, where the track is expected to show without the line; it
    // is the colour both checks compare with.
    const int top = picker->segment(1)->geometry().top() + 1;
    // Between the two unchosen segments ("Светлая", "Тёмная"): a line set off from the track beside it.
    const int x = picker->segment(1)->geometry().right();
    // The line may fall on the last column of segment 1 or on either neighbour, so three columns
    // are tried and the best one counts.
    double best = 1;
    for (int dx = -1; dx <= 1; ++dx)
        best = std::max(best, contrast(image.pixelColor(x + dx, mid), image.pixelColor(x + dx, top)));
    QVERIFY2(best >= 1.4, qPrintable(QString::number(best)));
    // None beside the chosen one.
    const int chosen = picker->segment(0)->geometry().right() + 1;
    // right() is the last column inside a QRect, so one more is the first column past the chosen
    // segment. Any line there would make the two heights differ.
    QCOMPARE(image.pixelColor(chosen, top), image.pixelColor(chosen, mid));
}

void TestKitFocus::edgesStandOut_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("dark");
    for (const char *kind : { "toggle", "field", "stepper", "well", "segment text", "button text" }) {
        for (const bool dark : { false, true })
            QTest::addRow("%s %s", kind, dark ? "dark" : "light") << QString::fromLatin1(kind) << dark;
    }
}

void TestKitFocus::edgesStandOut()
{
    QFETCH(QString, kind);
    QFETCH(bool, dark);
    // The look whose background is nearly white (or nearly black): where a light fill vanishes.
    Look::shared().setStyle(QStringLiteral("graphite"));
    Host host;
    // The two text rows are no kinds of their own: they reuse the picker and the secondary button
    // and differ only in where the probe looks.
    const QString built = kind == u"segment text" ? QStringLiteral("segmented")
        : kind == u"button text"                  ? QStringLiteral("secondary")
        : kind == u"toggle"                       ? QStringLiteral("toggle")
                                                  : kind;
    build(host, built, dark);
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    const QImage image = host.window.grab().toImage();
    const QRect r = host.control->geometry();
    // What lies around the control, and the strongest contrast found where its edge or text is.
    QColor around = image.pixelColor(r.left() - 6, r.center().y());
    QRect probe;
    if (kind == u"toggle") {
        // The box's left rim, on the title's first line.
        const int line = static_cast<VLToggleRow *>(host.control)->titleLabel()->fontMetrics().height();
        // Two columns by four rows, centred on the first line: with a line height of 16 the rows
        // start 6 below the control's top.
        probe = QRect(r.left(), r.top() + line / 2 - 2, 2, 4);
    } else if (kind == u"segment text" || kind == u"button text") {
        // The text against the control's own fill beside it.
        QWidget *part = kind == u"segment text" ? static_cast<VLSegmented *>(host.control)->segment(2) : host.control;
        // A segment's geometry is relative to the picker, so its corner is mapped to the window
        // that was grabbed.
        const QRect p(part->mapTo(&host.window, QPoint(0, 0)), part->size());
        around = image.pixelColor(p.left() + 3, p.center().y());
        // Pulled in by 6 at the sides and 4 above and below, so that a border can't pass for text:
        // a part of 60 by 24 is searched over 48 by 16.
        probe = p.adjusted(6, 4, -6, -4);
    } else {
        probe = QRect(r.left(), r.center().y() - 2, 2, 4);
    }
    // The strongest pixel decides, because smoothed strokes and edges are mostly blends that would
    // pull an average down.
    double best = 1;
    for (int y = probe.top(); y <= probe.bottom(); ++y) {
        for (int x = probe.left(); x <= probe.right(); ++x)
            best = std::max(best, contrast(image.pixelColor(x, y), around));
    }
    QVERIFY2(best >= 3, qPrintable(QStringLiteral("%1:1 against %2").arg(best, 0, 'f', 2).arg(around.name())));
}

QTEST_MAIN(TestKitFocus)
#include "tst_kitfocus.moc"
