/*
 * Checks the look of the ui widgets by building them in code, changing shared or inherited
 * settings, and then reading back sizes, fonts, colours and painted pixels. Settings reach a
 * widget by two roads: the process-wide Look, and the values VLEnvironment stores on a widget for
 * the tree below it. Most pixel checks go through paintAlone, which renders without a window,
 * while checks of visibility, clicks and repaints show a real window first. Because Look, the
 * language and the preferred languages are shared by the whole process, they are reset around the
 * tests, so that no test depends on the one before it.
 */
#include "Velmora/core/Strings.h"
#include "Velmora/look/Look.h"
#include "Velmora/ui/AboutView.h"
#include "Velmora/ui/Background.h"
#include "Velmora/ui/Buttons.h"
#include "Velmora/ui/Card.h"
#include "Velmora/ui/Chip.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Icons.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/Panel.h"
#include "Velmora/ui/Row.h"
#include "Velmora/ui/Section.h"
#include "Velmora/ui/SignalBars.h"
#include "Velmora/ui/StatusDot.h"
#include "Velmora/ui/SymbolIcons.h"
#include "Velmora/ui/SystemColors.h"
#include "Velmora/ui/ToggleRow.h"
#include "platform/PreferredLanguages.h"

#include <QGraphicsDropShadowEffect>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The widget drawn alone onto a transparent image, one pixel per point.
QImage paintAlone(QWidget *w)
{
    // A widget that was never shown has not been polished or laid out yet. Without these two steps
    // the render could use the wrong font or leave children at stale positions.
    w->ensurePolished();
    if (w->layout())
        w->layout()->activate();
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground keeps the window's backdrop out of the image.
    // Pixels the widget does not paint stay at alpha 0, which the corner and translucency checks
    // rely on.
    w->render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

// Compares channel by channel, alpha included, and the tolerance itself still passes: with the
// default 3, a red of 252 is near 255 and 251 is not.
bool near(const QColor &a, const QColor &b, int tolerance = 3)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance && qAbs(a.alpha() - b.alpha()) <= tolerance;
}

// Counts the paints a widget receives.
class PaintCounter : public QObject
{
public:
    // Counting starts here, so paints delivered before the counter was built are not included.
    explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The filter sees the event before the widget does. Returning false passes it on, so the
        // widget still paints as usual.
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

} // namespace

// Qt Test runs the private slots in the order they are declared, with init() and cleanup() around
// each one and around each row of a data-driven test. A slot ending in _data fills the table for
// the slot of the same name without the ending.
class TestKitViews : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void environmentIsInheritedValueByValue();
    void schemeDefaultsToTheLook();

    void panelPaddingFollowsDensity();
    void radiusZeroGivesSquareCorners();
    void panelBorderGrowsWithContrast();
    void cardIsAPanelOfRadius14();

    void sectionTitleIsCapitalsNotLookedUp();
    void rowShowsLabelAndSelectableValue();

    void signalBarsLightTheLevel_data();
    void signalBarsLightTheLevel();

    void statusDotFillAndRim();
    void toggleRowOneLineWithoutSubtitle();
    void toggleRowReportsUserFlips();
    void neutralChip();
    void colouredChipWritesReadably();

    void primaryButtonPressed();
    void buttonsFollowDensity();
    void secondaryLabelTakesTheInheritedColour();
    void labelLineLimitEndsWithEllipsis();

    void backgroundLayers();

    void aboutWithoutNotes();
    void aboutWithNotesShowsThemAsGiven();
    void aboutVersionWord_data();
    void aboutVersionWord();

    void repaintsWhenTheAccentChanges();
    void followsTheHostsScheme();
    void iconsTakeTheAccent();
};

void TestKitViews::init()
{
    Look::shared().reset();
}

// A failed QCOMPARE or QVERIFY returns from the test at once, so shared state is restored here and
// not at the end of each test. Qt Test calls this after a failure too.
void TestKitViews::cleanup()
{
    Look::shared().reset();
    PreferredLanguages::setForTesting(std::nullopt);
    VL::resetForTesting();
}

void TestKitViews::environmentIsInheritedValueByValue()
{
    QWidget host;
    auto *inner = new QWidget(&host);
    auto *leaf = new QWidget(inner);
    // With nothing set on any ancestor the values fall back to false and an empty string.
    QCOMPARE(VLEnvironment::snapshot(leaf), false);
    QCOMPARE(VLEnvironment::snapshotWall(leaf), QString());

    VLEnvironment::setSnapshot(&host, true);
    VLEnvironment::setColorScheme(&host, Look::ColorScheme::Dark);
    // The wall is set on the middle widget while the other values sit on the host. The leaf has to
    // gather its values from different ancestors, and the host must not see what was set below it.
    VLEnvironment::setSnapshotWall(inner, QStringLiteral("white"));
    QVERIFY(VLEnvironment::snapshot(leaf));
    QCOMPARE(VLEnvironment::snapshotWall(leaf), QStringLiteral("white"));
    QCOMPARE(VLEnvironment::snapshotWall(&host), QString());
    QVERIFY(VLEnvironment::isDark(leaf));

    VLEnvironment::setColorScheme(inner, Look::ColorScheme::Light);
    QVERIFY(!VLEnvironment::isDark(leaf));
    QVERIFY(VLEnvironment::isDark(&host));
    // A false set nearer to the leaf beats the true on the host, so "set to false" has to be kept
    // apart from "not set".
    VLEnvironment::setSnapshot(inner, false);
    QVERIFY(!VLEnvironment::snapshot(leaf));
}

void TestKitViews::schemeDefaultsToTheLook()
{
    QWidget w;
    QVERIFY(!VLEnvironment::colorScheme(&w));
    Look::shared().setTheme(QStringLiteral("dark"));
    QVERIFY(VLEnvironment::isDark(&w));
    Look::shared().setTheme(QStringLiteral("light"));
    QVERIFY(!VLEnvironment::isDark(&w));
    // A host's scheme wins over the look's.
    VLEnvironment::setColorScheme(&w, Look::ColorScheme::Dark);
    // The look still says light here, so a dark answer can only come from the value set on the
    // widget.
    QVERIFY(VLEnvironment::isDark(&w));
    // A host that sets no scheme hands the choice back to the look.
    VLEnvironment::setColorScheme(&w, std::nullopt);
    QVERIFY(!VLEnvironment::isDark(&w));
}

void TestKitViews::panelPaddingFollowsDensity()
{
    auto *content = new QWidget;
    content->setFixedSize(40, 20);
    VLPanel panel(10, content);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    // adjustSize() takes the panel to its size hint, which is the content plus the padding on both
    // sides: 40 + 2 × 10 = 60 wide and 20 + 2 × 10 = 40 high.
    panel.adjustSize();
    QCOMPARE(content->pos(), QPoint(10, 10));
    QCOMPARE(panel.size(), QSize(60, 40));

    Look::shared().setDensity(1.3);
    // The padding of 10 becomes 10 × 1.3 = 13, so the panel is 40 + 26 = 66 by 20 + 26 = 46. The
    // panel is already on screen, so the new density has to reach a live layout.
    panel.adjustSize();
    QCOMPARE(content->pos(), QPoint(13, 13));
    QCOMPARE(panel.size(), QSize(66, 46));

    // Density 0: the content touches the surface's edge.
    Look::shared().setDensity(0);
    panel.adjustSize();
    QCOMPARE(content->pos(), QPoint(0, 0));
    QCOMPARE(panel.size(), QSize(40, 20));
}

void TestKitViews::radiusZeroGivesSquareCorners()
{
    VLPanelFill fill(18);
    fill.resize(80, 50);
    VLEnvironment::setColorScheme(&fill, Look::ColorScheme::Light);
    // With a radius of 18 the pixel at (0, 0) lies outside the rounded corner and stays clear. The
    // middle only has to exceed 150 of 255, because the surface may be translucent.
    QCOMPARE(paintAlone(&fill).pixelColor(0, 0).alpha(), 0);
    QVERIFY(paintAlone(&fill).pixelColor(40, 25).alpha() > 150);

    Look::shared().setRadiusScale(0);
    const QImage square = paintAlone(&fill);
    QVERIFY(square.pixelColor(0, 0).alpha() > 150);
    // (79, 49) is the last pixel of the 80 by 50 fill, so the opposite corner is checked as well.
    QVERIFY(square.pixelColor(79, 49).alpha() > 150);
}

void TestKitViews::panelBorderGrowsWithContrast()
{
    // Dark scheme: a white border at 0.12 over the surface at 0.62, one pixel wide at contrast 0.
    VLPanelFill fill(0);
    fill.resize(60, 60);
    VLEnvironment::setColorScheme(&fill, Look::ColorScheme::Dark);
    Look::shared().setRadiusScale(0);
    const QColor surface = Look::surfaceColor().resolve(true);
    // Source-over blending with a premultiplied result: the top counts by its own alpha, and the
    // base by its alpha times what the top lets through.
    const auto over = [](double top, double topAlpha, double base, double baseAlpha) {
        return top * topAlpha + base * baseAlpha * (1 - topAlpha);
    };
    const QImage normal = paintAlone(&fill);
    // Premultiplied red of the middle of the left edge's first column: fill, then border, then
    // half of the one-pixel highlight (white, 0.22 … 0.04, half-way down about 0.13).
    const double fillRed = surface.redF() * 0.62;
    const double borderRed = over(1, 0.12, surface.redF(), 0.62);
    // This comes to 0.12 + 0.5456 = 0.6656. The highlight then adds about 0.065 × 0.3344 = 0.022,
    // so the edge pixel is expected at an alpha near 0.687.
    const double borderAlpha = 0.12 + 0.62 * 0.88;
    const QColor edge = normal.pixelColor(0, 30);
    QVERIFY2(qAbs(edge.alphaF() - (borderAlpha + 0.5 * 0.13 * (1 - borderAlpha))) < 0.02,
        qPrintable(QString::number(edge.alphaF())));
    // pixelColor() gives back colours that are not premultiplied, so red is multiplied by alpha
    // again before it is compared with the blended values.
    QVERIFY(edge.redF() * edge.alphaF() > borderRed);
    // Two pixels in: only the fill.
    const QColor inside = normal.pixelColor(3, 30);
    QVERIFY(qAbs(inside.alphaF() - 0.62) < 0.01);
    QVERIFY(qAbs(inside.redF() * inside.alphaF() - fillRed) < 0.01);

    // Contrast 1: a two-pixel border at 0.42; its second column now carries the border colour.
    Look::shared().setContrast(1);
    // Column 1 would show only the fill, at 0.62, if the border were still one pixel wide. With
    // the border over it the alpha is 0.42 + 0.3596 = 0.78, and the highlight has no share in this
    // column.
    const QColor thick = paintAlone(&fill).pixelColor(1, 30);
    QVERIFY(qAbs(thick.alphaF() - (0.42 + 0.62 * 0.58)) < 0.02);
}

void TestKitViews::cardIsAPanelOfRadius14()
{
    // Both get the same padding and content, so the card differs from the panel only by the
    // radius.
    VLCard card(6, new QLabel(QStringLiteral("x")));
    VLPanel panel(6, new QLabel(QStringLiteral("x")));
    QCOMPARE(card.radius(), 14.0);
    QCOMPARE(panel.radius(), 18.0);
    QCOMPARE(card.padding(), 6.0);
}

void TestKitViews::sectionTitleIsCapitalsNotLookedUp()
{
    VL::setLanguage(QStringLiteral("en"));
    // The title is shaped like a string key. Getting its own letters back in capitals shows that
    // it was taken as plain text and not translated.
    VLSection section(QStringLiteral("about.version"), new QLabel(QStringLiteral("body")));
    QCOMPARE(section.titleLabel()->text(), QStringLiteral("ABOUT.VERSION"));
    VLSection words(QStringLiteral("Настройки сети"), new QLabel);
    // The capitals must work beyond ASCII, as this Cyrillic title shows.
    QCOMPARE(words.titleLabel()->text(), QStringLiteral("НАСТРОЙКИ СЕТИ"));
    QCOMPARE(words.titleLabel()->font().pixelSize(), 11);
    QCOMPARE(words.titleLabel()->font().weight(), QFont::DemiBold);
    QCOMPARE(words.titleLabel()->inkColor(), Look::dimColor().resolve(VLEnvironment::isDark(&words)));
    QCOMPARE(words.layout()->spacing(), 8);
    // The section already exists when the look changes, so spacing and font must follow by
    // themselves: 8 × 1.25 = 10, and 11 × 1.4 = 15.4, which ends as 15 whole pixels.
    Look::shared().setDensity(1.25);
    QCOMPARE(words.layout()->spacing(), 10);
    Look::shared().setTextScale(1.4);
    QCOMPARE(words.titleLabel()->font().pixelSize(), 15);
}

void TestKitViews::rowShowsLabelAndSelectableValue()
{
    // The third argument turns on the fixed-pitch value font at 12 pixels. Left out, as in the
    // second row, the value uses a proportional font at 13.
    VLRow row(QStringLiteral("Wi-Fi"), QStringLiteral("on"), true);
    QCOMPARE(row.labelText()->text(), QStringLiteral("Wi-Fi"));
    QCOMPARE(row.valueText()->text(), QStringLiteral("on"));
    QVERIFY(row.valueText()->textInteractionFlags() & Qt::TextSelectableByMouse);
    QCOMPARE(row.valueText()->font().pixelSize(), 12);
    QVERIFY(row.valueText()->font().fixedPitch());
    VLRow plain(QStringLiteral("a"), QStringLiteral("b"));
    QCOMPARE(plain.valueText()->font().pixelSize(), 13);
    QVERIFY(!plain.valueText()->font().fixedPitch());
    QCOMPARE(plain.labelText()->inkColor(), Look::dimColor().resolve(VLEnvironment::isDark(&plain)));
}

void TestKitViews::signalBarsLightTheLevel_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("lit");
    // Levels outside 0 to 4 are clamped to the four bars: -1 lights none and 7 lights all four.
    QTest::newRow("below") << -1 << 0;
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("two") << 2 << 2;
    QTest::newRow("four") << 4 << 4;
    QTest::newRow("above") << 7 << 4;
}

void TestKitViews::signalBarsLightTheLevel()
{
    QFETCH(int, level);
    QFETCH(int, lit);
    // This colour ignores the palette, so a lit bar is pure red whatever the accent or scheme.
    const VLLiveColor red = vlLive([](const VLPalette &) { return VLRGB(1, 0, 0); });
    VLSignalBars bars(level, red);
    VLEnvironment::setColorScheme(&bars, Look::ColorScheme::Light);
    QCOMPARE(bars.size(), QSize(22, 14));
    const QImage image = paintAlone(&bars);
    for (int i = 0; i < 4; ++i) {
        // The bars repeat every 6 pixels, so x is 2, 8, 14 and 20. Row 12 crosses even the lowest
        // bar, which is 5 high and fills rows 9 to 13 of 14. That is also why row 8 must be empty
        // above bar 0 further down.
        const QColor c = image.pixelColor(6 * i + 2, 12);
        // A lit bar is opaque red. An unlit one is black at 0.22, an alpha of about 56 of 255.
        if (i < lit)
            QVERIFY2(near(c, QColor(255, 0, 0)), qPrintable(QString::number(i)));
        else
            QVERIFY2(qAbs(c.alphaF() - 0.22) < 0.01 && c.red() == 0, qPrintable(QString::number(i)));
    }
    // The bars rise: bar 0 is 5 high, bar 3 reaches the top.
    QCOMPARE(image.pixelColor(2, 8).alpha(), 0);
    QVERIFY(image.pixelColor(20, 1).alpha() > 0);
}

void TestKitViews::statusDotFillAndRim()
{
    QWidget host;
    VLEnvironment::setColorScheme(&host, Look::ColorScheme::Light);
    auto *dot = new VLStatusDot(QColor(0, 200, 0), 10, &host);
    QCOMPARE(dot->size(), QSize(10, 10));
    QCOMPARE(dot->color(), QColor(0, 200, 0));
    // A drop shadow with no offset spreads evenly to all sides, which makes it a glow. Setting the
    // effect to null below deletes the object, so this pointer must not be used after that.
    auto *glow = qobject_cast<QGraphicsDropShadowEffect *>(dot->graphicsEffect());
    QVERIFY(glow);
    QCOMPARE(glow->offset(), QPointF(0, 0));
    QVERIFY(qAbs(glow->color().alphaF() - 0.6) < 0.001);
    dot->setGraphicsEffect(nullptr); // the dot alone, without its glow
    const QImage image = paintAlone(dot);
    QVERIFY(near(image.pixelColor(5, 5), QColor(0, 200, 0)));
    // The rim: white at 0.6 over the fill.
    const QColor rim = image.pixelColor(5, 0);
    // The fill has no red at all, so red here can only come from the rim: white at 0.6 gives about
    // 153. The limit of 100 leaves room for blending at the curved edge.
    QVERIFY(rim.red() > 100);

    dot->setColor(VLTokens::status().bad);
    // The dot also accepts a colour that depends on the scheme and resolves it with the light
    // scheme inherited from the host.
    QCOMPARE(dot->color(), VLTokens::status().bad.resolve(false));
}

void TestKitViews::toggleRowOneLineWithoutSubtitle()
{
    VLToggleRow one(QStringLiteral("Bluetooth"), std::nullopt, false);
    VLToggleRow two(QStringLiteral("Bluetooth"), QStringLiteral("Needed for AirDrop"), true);
    // isVisible() is false for every child of a window that is not shown, so both rows are shown
    // before their subtitles are compared.
    one.show();
    two.show();
    QVERIFY(QTest::qWaitForWindowExposed(&two));
    QVERIFY(!one.subtitleLabel()->isVisible());
    QVERIFY(two.subtitleLabel()->isVisible());
    // The hidden subtitle must not leave a gap: the row is exactly as high as its title.
    QCOMPARE(one.sizeHint().height(), one.titleLabel()->sizeHint().height());
    QVERIFY(two.sizeHint().height() > one.sizeHint().height() + 8);
    QCOMPARE(two.subtitleLabel()->font().pixelSize(), 11);
    QVERIFY(!one.isOn());
    QVERIFY(two.isOn());
}

void TestKitViews::toggleRowReportsUserFlips()
{
    VLToggleRow row(QStringLiteral("Open at login"), std::nullopt, false);
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    QSignalSpy clicked(&row, &QAbstractButton::clicked);
    // Setting the state from code changes the toggle silently. Only a user's click may emit
    // clicked, so a handler can change the row without calling itself.
    row.setOn(true);
    QCOMPARE(clicked.count(), 0);
    // A click on the title flips the toggle like a click on its box.
    QTest::mouseClick(row.titleLabel(), Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    // The signal carries the new state. setOn() had switched the row on, so the click reports
    // false.
    QCOMPARE(clicked.at(0).at(0).toBool(), false);
    QVERIFY(!row.isOn());
}

void TestKitViews::neutralChip()
{
    VLChip chip(QStringLiteral("beta"));
    VLEnvironment::setColorScheme(&chip, Look::ColorScheme::Dark);
    QCOMPARE(chip.background(), VLSystemColor::primary(true, 0.12));
    QCOMPARE(chip.foreground(), Look::textColor().resolve(true));
    QCOMPARE(chip.font().pixelSize(), 11);
    Look::shared().setContrast(1);
    // The background's alpha rises from the 0.12 checked above to 0.2 at full contrast.
    QVERIFY(qAbs(chip.background().alphaF() - 0.2) < 0.001);
    const QSize hint = chip.sizeHint();
    // The chip adds 6 to the height and 14 to the width of its text, measured in its own font.
    QCOMPARE(hint.height(), chip.fontMetrics().height() + 6);
    QCOMPARE(hint.width(), chip.fontMetrics().horizontalAdvance(QStringLiteral("beta")) + 14);
}

void TestKitViews::colouredChipWritesReadably()
{
    const QColor green(52, 199, 89);
    VLChip chip(QStringLiteral("ok"), green);
    for (bool dark : { false, true }) {
        VLEnvironment::setColorScheme(&chip, dark ? Look::ColorScheme::Dark : Look::ColorScheme::Light);
        // rgb() leaves alpha out, so the tint's hue is compared here and its strength on the next
        // line.
        QCOMPARE(chip.background().rgb(), green.rgb());
        QVERIFY(qAbs(chip.background().alphaF() - 0.12) < 0.001);
        // The text colour need not be the green itself. It is measured against what the eye sees:
        // the green at 0.12 mixed over each sample background, with a contrast of at least 4.5 in
        // both schemes.
        const VLRGB ink = VLRGB::fromColor(chip.foreground());
        const VLPalette palette = VLPaletteBox::shared().palette(dark);
        // Readable on the chip over every background the palette measures against.
        for (const VLRGB &bg : palette.samples)
            QVERIFY(ink.contrast(VLRGB::fromColor(green).over(bg, 0.12)) >= 4.5);
    }
}

void TestKitViews::primaryButtonPressed()
{
    QWidget host;
    VLEnvironment::setColorScheme(&host, Look::ColorScheme::Light);
    auto *button = new QPushButton(QStringLiteral("Send"), &host);
    VLPrimaryButtonStyle::apply(button);
    // Polishing applies the style's font now, so the metrics used for the expected size match the
    // button's.
    button->ensurePolished();
    QCOMPARE(button->font().pixelSize(), 13);
    QCOMPARE(button->font().weight(), QFont::DemiBold);
    const QSize up = button->sizeHint();
    QCOMPARE(up.width(), button->fontMetrics().horizontalAdvance(QStringLiteral("Send")) + 32);
    QCOMPARE(up.height(), button->fontMetrics().height() + 18);
    button->resize(up);

    auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(button->graphicsEffect());
    QVERIFY(shadow);
    QCOMPARE(shadow->blurRadius(), 16.0);
    QCOMPARE(shadow->offset(), QPointF(0, 3));
    QVERIFY(qAbs(shadow->color().alphaF() - 0.35) < 0.001);
    // Removing the effect deletes it and leaves only the button's face to paint. The sample at x =
    // 4 and half height stays clear of both the centred text and the corners.
    button->setGraphicsEffect(nullptr);
    const QColor normal = paintAlone(button).pixelColor(4, up.height() / 2);
    QCOMPARE(normal.alpha(), 255);

    VLPrimaryButtonStyle::apply(button); // polished again: the shadow is back
    shadow = qobject_cast<QGraphicsDropShadowEffect *>(button->graphicsEffect());
    QVERIFY(shadow);
    // setDown() does not emit pressed, so the signal is sent by hand to complete the simulated
    // press before the shadow is checked.
    button->setDown(true);
    emit button->pressed();
    QCOMPARE(shadow->blurRadius(), 4.0);
    // Pressing must not change the size hint, or the layout around the button would jump.
    QCOMPARE(button->sizeHint(), up);
    button->setGraphicsEffect(nullptr);
    const QColor pressed = paintAlone(button).pixelColor(4, up.height() / 2);
    QVERIFY(qAbs(pressed.alphaF() - 0.75) < 0.01);
}

void TestKitViews::buttonsFollowDensity()
{
    QPushButton button(QStringLiteral("Settings"));
    VLSecondaryButtonStyle::apply(&button);
    button.ensurePolished();
    QCOMPARE(button.font().weight(), QFont::Medium);
    const int text = button.fontMetrics().horizontalAdvance(QStringLiteral("Settings"));
    QCOMPARE(button.sizeHint().width(), text + 24);
    Look::shared().setDensity(1.25);
    // The width padding grows from 24 to 24 × 1.25 = 30, while the text width stays the same
    // because density does not touch the font.
    QCOMPARE(button.sizeHint().width(), text + 30);
    QCOMPARE(button.sizeHint().height(), button.fontMetrics().height() + 20);
}

void TestKitViews::secondaryLabelTakesTheInheritedColour()
{
    QWidget host;
    auto *button = new QPushButton(QStringLiteral("██████"), &host);
    VLSecondaryButtonStyle::apply(button);
    VLEnvironment::setColorScheme(&host, Look::ColorScheme::Light);
    button->resize(button->sizeHint());
    // Renders afresh on each call, so a palette change between two calls shows up. The centre
    // pixel has to fall on the label's ink for the checks below to mean anything.
    const auto inkOf = [button] {
        const QImage image = paintAlone(button);
        return image.pixelColor(image.width() / 2, image.height() / 2);
    };
    // Nothing set around it: the scheme's label colour, near black in light.
    QVERIFY(inkOf().lightness() < 80);
    // A colour set by the surroundings reaches the label.
    QPalette red = host.palette();
    red.setColor(QPalette::WindowText, QColor(220, 0, 0));
    // Qt passes the host's palette down to its children, so the button gets the red without being
    // touched itself.
    host.setPalette(red);
    const QColor ink = inkOf();
    QVERIFY2(ink.red() > 150 && ink.green() < 80, qPrintable(ink.name()));
}

void TestKitViews::labelLineLimitEndsWithEllipsis()
{
    VLLabel label(QStringLiteral("Wi-Fi is on, Bluetooth is on, the firewall lets AirDrop through and "
                                 "the Mac can be seen by everyone nearby"));
    label.setWordWrap(true);
    const qreal line = QFontMetricsF(label.font()).lineSpacing();
    const int unlimited = label.heightForWidth(120);
    // The text must need more than three lines at this width, otherwise the limit of two would cut
    // nothing and the test would prove little.
    QVERIFY(unlimited > 3 * line);

    label.setMaxLines(2);
    const QStringList lines = label.shownLines(120);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.last().endsWith(QChar(0x2026)), qPrintable(lines.last()));
    // The height is rounded up after the lines are added, so a fractional line spacing never clips
    // the last line: two lines of 15.3 make 30.6 and take 31.
    QCOMPARE(label.heightForWidth(120), int(std::ceil(2 * line)));
    // A text that fits keeps its lines whole and its height.
    QCOMPARE(label.shownLines(4000).size(), 1);
    QVERIFY(!label.shownLines(4000).first().endsWith(QChar(0x2026)));
    QCOMPARE(label.heightForWidth(4000), int(std::ceil(line)));
}

void TestKitViews::backgroundLayers()
{
    VLBackground background;
    background.resize(120, 80);
    VLEnvironment::setColorScheme(&background, Look::ColorScheme::Light);
    // The image is thrown away; painting is what updates lastLayers().
    paintAlone(&background);
    // Opaque palette: no material, no snapshot, no picture, no tint.
    QVERIFY(VLPaletteBox::shared().palette(false).scrim >= 0.999);
    QCOMPARE(background.lastLayers(), QStringList { "colour" });
    VLEnvironment::setSnapshot(&background, true);
    // An opaque colour would hide anything below it, so asking for a snapshot adds no layer yet.
    paintAlone(&background);
    QCOMPARE(background.lastLayers(), QStringList { "colour" });

    Look::shared().setGlass(0.6);
    QVERIFY(VLPaletteBox::shared().palette(false).scrim < 0.999);
    paintAlone(&background);
    // Once the colour lets something through, a layer goes in ahead of it: the snapshot when one
    // is asked for, otherwise the material. The list comparison checks the order too.
    QCOMPARE(background.lastLayers(), (QStringList { "snapshot", "colour" }));
    VLEnvironment::setSnapshot(&background, false);
    paintAlone(&background);
    QCOMPARE(background.lastLayers(), (QStringList { "material", "colour" }));

    Look::shared().setTint(0.3);
    QVERIFY(VLPaletteBox::shared().palette(false).tintOn > 0);
    paintAlone(&background);
    QCOMPARE(background.lastLayers(), (QStringList { "material", "colour", "tint" }));
}

void TestKitViews::aboutWithoutNotes()
{
    VLAboutView about(
        QStringLiteral("Tossline"), QStringLiteral("1.0"), std::nullopt, QStringLiteral("Sends files."), {});
    about.resize(540, 500);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    // The notes panel exists even without notes and is only hidden, and it must not add a gap of
    // its own. QRect::bottom() is top + height - 1, hence the extra 1 below: a text at 100 with
    // height 40 ends at 139, and the footer starts at 152.
    QVERIFY(!about.notes()->isVisible());
    // The footer follows the description directly, 12 apart.
    QCOMPARE(about.footerLabel()->geometry().top(), about.textLabel()->geometry().bottom() + 1 + 12);
    // The tile keeps its place and size even though no picture was given.
    QVERIFY(about.tile()->isVisible());
    QCOMPARE(about.tile()->size(), QSize(84, 84));
    QCOMPARE(about.nameLabel()->font().pixelSize(), 20);
    QCOMPARE(about.nameLabel()->font().weight(), QFont::Bold);
}

void TestKitViews::aboutWithNotesShowsThemAsGiven()
{
    // The second line brings its own bullet, so a view that added or stripped bullets would fail
    // the comparison.
    const QStringList lines { QStringLiteral("Drop files on the icon"), QStringLiteral("• already has a bullet") };
    VLAboutView about(
        QStringLiteral("Tossline"), QStringLiteral("1.0"), QImage(), QStringLiteral("Sends files."), lines);
    about.resize(540, 600);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QVERIFY(about.notes()->isVisible());
    QCOMPARE(about.notes()->radius(), 14.0);
    QStringList shown;
    // The object name picks out the note labels from any other label in the panel. They are
    // collected in child order, so the order of the notes is checked as well.
    for (const QLabel *label : about.notes()->findChildren<QLabel *>(QStringLiteral("vlAboutNote")))
        shown << label->text();
    QCOMPARE(shown, lines);
    QCOMPARE(about.notes()->layout()->contentsMargins(), QMargins(12, 12, 12, 12));
    // A long description stays within 420 and centred in the wider window.
    VLAboutView wide(QStringLiteral("Tossline"), QStringLiteral("1.0"), std::nullopt,
        QStringLiteral("A long description ").repeated(20), {});
    wide.resize(900, 700);
    wide.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wide));
    const QRect text = wide.textLabel()->geometry();
    QCOMPARE(text.width(), 420);
    // One pixel is allowed for rounding: a text from 240 to 659 has its integer centre at 449,
    // while half of 900 is 450.
    QVERIFY(qAbs(text.center().x() - wide.width() / 2) <= 1);
}

void TestKitViews::aboutVersionWord_data()
{
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("footer");
    QTest::newRow("no preference: Russian") << QStringList {} << QString() << QStringLiteral("Версия 2.1 (7)")
                                            << QStringLiteral("Сделано на основе «Вельмора»");
    QTest::newRow("set to English") << QStringList {} << QStringLiteral("en") << QStringLiteral("Version 2.1 (7)")
                                    << QStringLiteral("Built on «Velmora»");
    // A regional tag such as en-GB is enough to select the English strings.
    QTest::newRow("preferred English") << QStringList { QStringLiteral("en-GB") } << QString()
                                       << QStringLiteral("Version 2.1 (7)") << QStringLiteral("Built on «Velmora»");
}

void TestKitViews::aboutVersionWord()
{
    QFETCH(QStringList, preferred);
    QFETCH(QString, language);
    QFETCH(QString, version);
    QFETCH(QString, footer);
    // The row's list stands in for the system's languages, even when it is empty, so the result
    // does not depend on the machine. The reset comes before setLanguage(), because it clears a
    // language chosen earlier.
    PreferredLanguages::setForTesting(preferred);
    VL::resetForTesting();
    if (!language.isEmpty())
        VL::setLanguage(language);
    VLAboutView about(QStringLiteral("Tossline"), QStringLiteral("2.1 (7)"), std::nullopt, QString(), {});
    QCOMPARE(about.versionLabel()->text(), version);
    QCOMPARE(about.footerLabel()->text(), footer);
    for (bool dark : { false, true }) {
        // The same view is switched between schemes, so its label colours must be resolved again
        // and not kept from construction.
        VLEnvironment::setColorScheme(&about, dark ? Look::ColorScheme::Dark : Look::ColorScheme::Light);
        QCOMPARE(about.versionLabel()->inkColor(), Look::dimColor().resolve(dark));
        QCOMPARE(about.footerLabel()->inkColor(), *VLInk(VLInkLevel::tertiary).resolve(dark));
    }
}

void TestKitViews::repaintsWhenTheAccentChanges()
{
    QWidget host;
    VLEnvironment::setColorScheme(&host, Look::ColorScheme::Light);
    auto *layout = new QVBoxLayout(&host);
    // No colour is passed, so the bars use the accent. Level 4 lights the last bar too, which is
    // where the pixel at x = 20 is taken.
    auto *bars = new VLSignalBars(4);
    layout->addWidget(bars);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCoreApplication::processEvents();
    const QColor before = bars->grab().toImage().pixelColor(20, 12);
    QVERIFY(near(before, Look::accentColor().resolve(false)));

    // Installed after the first paints have been handled, so only repaints from here on are
    // counted.
    PaintCounter paints(bars);
    QSignalSpy changed(&Look::shared(), &Look::changed);
    Look::shared().setOwnAccent(QStringLiteral("#E0301E"));
    QVERIFY(changed.count() >= 1);
    // The repaint is scheduled and not immediate, so the check keeps the event loop running until
    // it arrives. It must come before the next grab(), which paints the widget itself and would
    // raise the count.
    QTRY_VERIFY(paints.count > 0);
    const QColor after = bars->grab().toImage().pixelColor(20, 12);
    QVERIFY(near(after, Look::accentColor().resolve(false)));
    // The wide tolerance of 20 demands a clearly different colour, not a rounding difference.
    QVERIFY(!near(after, before, 20));
}

void TestKitViews::followsTheHostsScheme()
{
    // One value drives both the palette and the glow: setting the host's scheme restyles the tree.
    QWidget host;
    auto *dot = new VLStatusDot(VLTokens::status().good, 8, &host);
    auto *glow = qobject_cast<QGraphicsDropShadowEffect *>(dot->graphicsEffect());
    QVERIFY(glow);
    // Dark comes up twice, so the way back from light is tested as well. Nothing is set on the dot
    // itself inside the loop.
    for (bool dark : { true, false, true }) {
        VLEnvironment::setColorScheme(&host, dark ? Look::ColorScheme::Dark : Look::ColorScheme::Light);
        QColor expected = VLTokens::status().good.resolve(dark);
        QCOMPARE(dot->color(), expected);
        // Only the colour is compared, since the glow has an alpha of its own.
        QCOMPARE(glow->color().rgb(), expected.rgb());
    }
}

void TestKitViews::iconsTakeTheAccent()
{
    // Keeps the desktop's icon theme out of the result, so the test does not depend on which icons
    // are installed.
    VLSymbolIcons::setThemeIconsEnabled(false);
    for (bool dark : { false, true }) {
        const QColor accent = Look::accentColor().resolve(dark);
        const QImage icon = vlIcon(QStringLiteral("checkmark"), 16, dark, 1).convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!icon.isNull());
        int solid = 0;
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width(); ++x) {
                const QColor c = icon.pixelColor(x, y);
                // Only fully opaque pixels are compared, because rounding at low alpha can shift
                // the colour of the soft edges.
                if (c.alpha() == 255) {
                    ++solid;
                    QVERIFY(near(c, accent));
                }
            }
        }
        // Without this, an icon with no opaque pixel would pass the loop above unchecked.
        QVERIFY(solid > 0);

        QImage white(4, 4, QImage::Format_ARGB32);
        white.fill(Qt::white);
        // One clear pixel in a white image shows that toning replaces the colour but keeps the
        // transparency.
        white.setPixelColor(0, 0, Qt::transparent);
        const QImage toned = vlToned(white, dark);
        QVERIFY(near(toned.pixelColor(2, 2), accent, 1));
        QCOMPARE(toned.pixelColor(0, 0).alpha(), 0);
    }
}

// Provides main() with the application object that widgets need, then runs the class. The moc file
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestKitViews)
#include "tst_kitviews.moc"
