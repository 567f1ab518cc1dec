/*
 * Makes the colour tab of the look settings: style swatches, hue, own colours, glass, tint and
 * theme, with a line that tells the contrast reached. The controls hold no choice of their own.
 * What the person does leaves a control as a signal, runs through the screen's byUser into the
 * shared Look, and comes back through refresh, which sets each control from the look. Sliders and
 * wells can be set from code without reporting a change, so this circle ends there. The helpers at
 * the top compute ids, texts and colours apart from the widgets.
 */
#include "Velmora/ui/LookSettingsColour.h"

#include "Velmora/core/Strings.h"
#include "Velmora/look/Look.h"
#include "Velmora/look/PaletteBox.h"
#include "Velmora/look/Tokens.h"
#include "Velmora/ui/Buttons.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Focus.h"
#include "Velmora/ui/KitFonts.h"
#include "Velmora/ui/KitGeometry.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/LookSettings.h"
#include "Velmora/ui/Segmented.h"
#include "Velmora/ui/SystemColors.h"

#include <QColorDialog>
#include <QConicalGradient>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace VLLookColour {

// The order here is the order of the swatches in the grid; "custom" is in neither token list and
// goes last.
QStringList styleIds()
{
    QStringList ids;
    for (const VLStyle &style : VLTokens::styles())
        ids << style.id;
    for (const VLStyle &style : VLTokens::extra())
        ids << style.id;
    ids << QStringLiteral("custom");
    return ids;
}

QString styleName(const QString &id)
{
    if (id == QLatin1String("custom"))
        return VL::t(QStringLiteral("look.own"));
    for (const QList<VLStyle> *list : { &VLTokens::styles(), &VLTokens::extra() }) {
        for (const VLStyle &style : *list) {
            if (style.id == id)
                return style.name;
        }
    }
    // An id found in no list is shown as it stands, so a swatch is not left without a name.
    return id;
}

QString percentLabel(const QString &label, double value, double factor)
{
    // The factor turns the stored value into a percentage: 0.25 gives 25 with factor 100 and 50
    // with factor 200. The fraction is cut off, not rounded, so 37.6 prints as 37. NaN and
    // infinity print as 0.
    const double x = value * factor;
    // Stored looks are outside input: only finite numbers within reach of an int are printed.
    const long long whole = std::isfinite(x) ? (long long)std::trunc(std::clamp(x, -1e12, 1e12)) : 0;
    return label + u' ' + QString::number(whole) + QStringLiteral(" %");
}

Contrast contrast(const Look &look, bool schemeDark)
{
    const QString shown = look.shownTheme();
    // "system" follows the scheme handed in; a shown theme other than "dark" and "system" counts
    // as light.
    const bool dark = shown == QLatin1String("dark") || (shown == QLatin1String("system") && schemeDark);
    const VLPalette palette = VLPaletteBox::shared().palette(dark);
    Contrast c;
    c.ratio = palette.worst(palette.text);
    // The person's colour passes through VLRGB first, so both sides are compared in the form that
    // hex() writes.
    const auto differs = [](const QString &own, const VLRGB &used) { return VLRGB::fromHex(own).hex() != used.hex(); };
    // An own ink that the palette did not take over unchanged settles the answer; the own
    // background is looked at only when the ink gave no difference.
    if (look.ownInk() && differs(*look.ownInk(), palette.text))
        c.shifted = true;
    else if (look.ownBg())
        c.shifted = differs(*look.ownBg(), palette.bg);
    return c;
}

// A ratio of 4.56 that was shifted reads "4.6:1" after the caption, then a dot and the note that
// the colour was adapted.
QString contrastText(double ratio, bool shifted)
{
    // The C format: one decimal with a point, whatever the language.
    QString text = VL::t(QStringLiteral("look.own.ratio")) + QString::asprintf(" %.1f:1", ratio);
    if (shifted)
        text += QStringLiteral(" · ") + VL::t(QStringLiteral("look.own.fixed"));
    return text;
}

QList<QColor> hueWheel()
{
    QList<QColor> colors;
    // Seven colours, 60 degrees of hue apart. The last has index 6 % 6 = 0 and repeats the first,
    // so a gradient with stops at i / 6 closes without a seam.
    for (int i = 0; i <= 6; ++i)
        colors << QColor::fromHsvF(float(i % 6) / 6.0f, 0.6f, 0.95f);
    return colors;
}

} // namespace VLLookColour

namespace {

// The swatch and the grid share these measures: swatchMin is both the width a swatch asks for and
// the least column width the grid counts with.
constexpr int swatchHeight = 26;
constexpr int swatchMin = 58;
constexpr int gridGap = 8;

// The swatches in as many columns of at least 58 points as fit, 8 apart.
class SwatchGrid final : public QWidget
{
public:
    explicit SwatchGrid(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("lookSwatchGrid"));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Lets the layout ask heightForWidth, so a narrower tab gets more rows instead of cut-off
        // swatches.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void add(VLSwatch *swatch) { m_items << swatch; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const int cols = columns(width);
        // Rounds up, so a last row that is only partly filled counts: 12 swatches in 5 columns
        // give (12 + 4) / 5 = 3 rows.
        const int rows = (int(m_items.size()) + cols - 1) / cols;
        // Without the test an empty grid would report one negative gap, -8.
        return rows == 0 ? 0 : rows * rowHeight() + (rows - 1) * gridGap;
    }
    QSize sizeHint() const override
    {
        // Five columns at their least width: 5 * 58 + 4 * 8 = 322, which columns() turns back into
        // exactly 5.
        const int width = 5 * swatchMin + 4 * gridGap;
        return { width, heightForWidth(width) };
    }
    // The height follows the width given (height for width); the least is one row.
    QSize minimumSizeHint() const override { return { swatchMin, rowHeight() }; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const int cols = columns(width());
        // The width left after the gaps is shared evenly and may be a fraction: 330 wide gives 5
        // columns of (330 - 32) / 5 = 59.6.
        const double cell = (width() - (cols - 1) * gridGap) / double(cols);
        for (int i = 0; i < m_items.size(); ++i) {
            const int c = i % cols;
            const int r = i / cols;
            const int x = int(std::lround(c * (cell + gridGap)));
            // Both edges are rounded from the exact position, and the width is their difference,
            // so rounding errors do not add up along a row. At 330 wide the first swatch spans 0
            // to 60, the second 68 to 127, and the fifth ends at 330.
            const int right = int(std::lround(c * (cell + gridGap) + cell));
            m_items.at(i)->setGeometry(x, r * (rowHeight() + gridGap), right - x, rowHeight());
        }
    }

private:
    // n columns need n * 58 + (n - 1) * 8, hence the extra gap on both sides of the division. The
    // least of 1 keeps a width below 58 from giving 0, by which heightForWidth and resizeEvent
    // would divide.
    static int columns(int width) { return std::max(1, (width + gridGap) / (swatchMin + gridGap)); }
    // The first swatch's hint stands for the height of every row.
    int rowHeight() const { return m_items.isEmpty() ? 0 : m_items.first()->sizeHint().height(); }

    QList<VLSwatch *> m_items;
};

VLLabel *rowLabel(const QString &text)
{
    // Made without a parent; the row it is put into takes it over.
    auto *label = new VLLabel(text);
    label->setWordWrap(true);
    return label;
}

} // namespace

VLSwatch::VLSwatch(const QString &id, QWidget *parent)
    : QAbstractButton(parent)
    , m_id(id)
{
    setObjectName(QStringLiteral("lookSwatch.") + id);
    setText(VLLookColour::styleName(id));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    vlPressOnReturn(this);
    vlFollowLook(this);
}

bool VLSwatch::isSelected() const
{
    // Asked of the look each time and not stored, so a repaint is enough to move the selection
    // from one swatch to another.
    return Look::shared().style() == m_id;
}

QFont VLSwatch::nameFont() const
{
    // sizeHint and paintEvent both use this font, so the room measured for the name matches the
    // weight it is drawn in.
    return VLKitFonts::system(
        VLKitFonts::pixels(VLKitFonts::TextStyle::Caption2), isSelected() ? QFont::Bold : QFont::Normal);
}

QSize VLSwatch::sizeHint() const
{
    // Tile, a gap of 4 and one line of text; paintEvent places the name by the same sum, so the
    // two must change together.
    return { swatchMin, swatchHeight + 4 + QFontMetrics(nameFont()).height() };
}

QSize VLSwatch::minimumSizeHint() const
{
    return sizeHint();
}

void VLSwatch::paintEvent(QPaintEvent *)
{
    const bool dark = VLEnvironment::isDark(this);
    const bool selected = isSelected();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(0, 0, width(), swatchHeight);
    const QPainterPath shape = VLKit::continuousRect(tile, 8);
    if (m_id == QLatin1String("custom")) {
        QConicalGradient wheel(tile.center(), 0);
        const QList<QColor> colors = VLLookColour::hueWheel();
        for (int i = 0; i < colors.size(); ++i)
            wheel.setColorAt(i / 6.0, colors.at(i));
        painter.fillPath(shape, wheel);
    } else {
        // The hue is passed along for each style; the two colours become the ends of a diagonal
        // gradient.
        const auto [a, b] = Look::pair(m_id, Look::shared().hue());
        QLinearGradient g(tile.topLeft(), tile.bottomRight());
        g.setColorAt(0, a);
        g.setColorAt(1, b);
        painter.fillPath(shape, g);
    }
    const qreal line = selected ? 2 : 1;
    // The outline is moved inward for its own width, so the thicker one of a selected swatch is
    // not cut off at the widget's edge.
    const auto edge = VLKit::strokeInside(tile, 8, line);
    painter.strokePath(
        VLKit::continuousRect(edge.rect, edge.radius), QPen(VLSystemColor::primary(dark, selected ? 1 : 0.1), line));
    vlPaintFocus(painter, this, tile, 8);

    const QFont font = nameFont();
    painter.setFont(font);
    painter.setPen(VLSystemColor::label(dark));
    // The name gets what is left below the tile and the gap; a name wider than the swatch ends in
    // an ellipsis.
    const QRect name(0, swatchHeight + 4, width(), height() - swatchHeight - 4);
    painter.drawText(name, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
        QFontMetrics(font).elidedText(text(), Qt::ElideRight, width()));
}

VLLookSlider::VLLookSlider(double from, double to, bool hueWheel, QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
    , m_from(from)
    , m_to(to)
    , m_hueWheel(hueWheel)
{
    // QSlider counts in whole numbers, so the range is cut into 1000 steps and mapped to m_from
    // and m_to in value() and showValue(). A single step is 1 percent of the range, a page step
    // 10.
    setRange(0, 1000);
    setSingleStep(10);
    setPageStep(100);
    // Every change the person makes moves the look at once, also in the middle of a drag.
    connect(this, &QSlider::valueChanged, this, [this] { emit moved(value()); });
}

void VLLookSlider::showValue(double value)
{
    // An empty range or a value that is not finite puts the knob at the start, and avoids a
    // division by zero and the rounding of a NaN.
    const double share = m_to > m_from && std::isfinite(value) ? (value - m_from) / (m_to - m_from) : 0;
    // Without the blocker, setting the knob from the look would emit moved, and the tab would take
    // it for a change by the person. The slider still repaints, since that does not hang on the
    // signal.
    const QSignalBlocker quiet(this);
    // Values outside the range stop at its ends. In a slider from 0 to 1, 0.25 becomes position
    // 250, and 1.7 becomes 1000.
    setValue(int(std::lround(std::clamp(share, 0.0, 1.0) * 1000)));
}

double VLLookSlider::value() const
{
    // This method hides the whole-number one of QSlider, so the base must be named here, or the
    // call would run into itself. Position 250 in a range from 0 to 1 gives 0.25.
    return m_from + (m_to - m_from) * QSlider::value() / 1000.0;
}

void VLLookSlider::wheelEvent(QWheelEvent *event)
{
    // The wheel scrolls the screen; a slider changes only under the mouse button or the keys.
    event->ignore();
}

void VLLookSlider::paintEvent(QPaintEvent *event)
{
    if (m_hueWheel) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A band 4 high, centred on the slider's height and as wide as the whole widget.
        const QRectF band(0, height() / 2.0 - 2, width(), 4);
        QLinearGradient g(band.topLeft(), band.topRight());
        const QList<QColor> colors = VLLookColour::hueWheel();
        for (int i = 0; i < colors.size(); ++i)
            g.setColorAt(i / 6.0, colors.at(i));
        painter.fillPath(VLKit::continuousRect(band, 2), g);
        // The wheel stands in for the groove: only the knob is drawn over it.
        QStyleOptionSlider option;
        initStyleOption(&option);
        // Must come after initStyleOption, which fills in the sub-controls itself and would bring
        // the groove back.
        option.subControls = QStyle::SC_SliderHandle;
        style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
        return;
    }
    QSlider::paintEvent(event);
}

VLColorWell::VLColorWell(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Keeps the well at its hint of 44 by 22, whatever room the row has.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    vlPressOnReturn(this);
    connect(this, &QAbstractButton::clicked, this, &VLColorWell::choose);
    vlFollowLook(this);
}

// Only shows a colour and emits nothing, so refresh can call it without starting another change.
void VLColorWell::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QSize VLColorWell::sizeHint() const
{
    return { 44, 22 };
}

void VLColorWell::choose()
{
    // Opens at the colour now shown. The well is the parent, so an open chooser goes with it;
    // otherwise it deletes itself on closing, and no pointer to it is kept.
    auto *dialog = new QColorDialog(m_color, this);
    dialog->setObjectName(QStringLiteral("lookColorDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    // Each colour the person chooses in the chooser is taken at once, as they go.
    connect(dialog, &QColorDialog::currentColorChanged, this, &VLColorWell::picked);
    // May repeat a colour already reported as the current one; byUser publishes nothing when the
    // choice stays the same. m_color is not set here: the new colour comes back from the look
    // through setColor.
    connect(dialog, &QColorDialog::colorSelected, this, &VLColorWell::picked);
    dialog->show();
}

void VLColorWell::paintEvent(QPaintEvent *)
{
    const bool dark = VLEnvironment::isDark(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inward on each side, so that the outline, 1 wide, lies wholly within the
    // widget.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath outer = VLKit::continuousRect(area, 5);
    painter.fillPath(outer, VLSystemColor::primary(dark, isDown() ? 0.16 : 0.08));
    painter.strokePath(outer, QPen(VLSystemColor::primary(dark, 0.2), 1));
    painter.fillPath(VLKit::continuousRect(area.adjusted(3, 3, -3, -3), 3), m_color);
    vlPaintFocus(painter, this, QRectF(rect()), 5);
}

VLLookColorTab::VLLookColorTab(VLLookSettings &screen)
    : QWidget(&screen)
    , m_screen(screen)
{
    setObjectName(QStringLiteral("lookColorTab"));
    const bool compact = screen.isCompact();
    Look &look = Look::shared();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto *caption = new VLLabel(VL::t(QStringLiteral("look.accent")));
    caption->setObjectName(QStringLiteral("lookAccentCaption"));
    caption->setFont(VLKitFonts::system(VLKitFonts::pixels(VLKitFonts::TextStyle::Caption), QFont::DemiBold));
    caption->setInk(VLInk(VLInkLevel::secondary));
    column->addWidget(caption);

    auto *grid = new SwatchGrid(this);
    for (const QString &id : VLLookColour::styleIds()) {
        auto *swatch = new VLSwatch(id, grid);
        // The id is captured by value, since the loop variable is gone by the time of a click.
        connect(swatch, &QAbstractButton::clicked, this,
            [this, id] { m_screen.byUser([id] { Look::shared().setStyle(id); }); });
        grid->add(swatch);
        m_swatches << swatch;
    }
    column->addWidget(grid);

    // Covers the whole hue circle, 0 to 1; both ends are the same hue.
    m_hue = new VLLookSlider(0, 1, true);
    m_hue->setObjectName(QStringLiteral("lookHue"));
    connect(
        m_hue, &VLLookSlider::moved, this, [this](double v) { m_screen.byUser([v] { Look::shared().setHue(v); }); });
    m_hueRow = VLLookSettings::row(rowLabel(VL::t(QStringLiteral("look.hue"))), m_hue, compact);
    m_hueRow->setObjectName(QStringLiteral("lookHueRow"));
    column->addWidget(m_hueRow);

    // Takes a pointer to a palette member and returns a function that reads the palette anew on
    // each call, so a well without an own colour follows the palette as it changes.
    const auto fallback = [](VLRGB VLPalette::*role) {
        return [role](bool dark) { return (VLPaletteBox::shared().palette(dark).*role).hex(); };
    };
    // The two null pointers are the well and the remove button, which ownRow makes; the functions
    // read, write and replace the one colour this row stands for.
    OwnRow accent { nullptr, nullptr, [] { return Look::shared().ownAccent(); },
        [](const std::optional<QString> &v) { Look::shared().setOwnAccent(v); }, fallback(&VLPalette::accent) };
    OwnRow bg { nullptr, nullptr, [] { return Look::shared().ownBg(); },
        [](const std::optional<QString> &v) { Look::shared().setOwnBg(v); }, fallback(&VLPalette::bg) };
    OwnRow ink { nullptr, nullptr, [] { return Look::shared().ownInk(); },
        [](const std::optional<QString> &v) { Look::shared().setOwnInk(v); }, fallback(&VLPalette::text) };
    column->addWidget(ownRow(QStringLiteral("accent"), accent));
    column->addWidget(ownRow(QStringLiteral("bg"), bg));
    column->addWidget(ownRow(QStringLiteral("ink"), ink));

    m_contrast = new VLLabel;
    m_contrast->setObjectName(QStringLiteral("lookContrastLine"));
    m_contrast->setFont(VLKitFonts::system(VLKitFonts::TextStyle::Caption));
    m_contrast->setInk(Look::dimColor());
    m_contrast->setWordWrap(true);
    column->addWidget(m_contrast);

    m_glassLabel = rowLabel({});
    m_glassLabel->setObjectName(QStringLiteral("lookGlassLabel"));
    m_glass = new VLLookSlider(0, VLTokens::glass::max, false);
    m_glass->setObjectName(QStringLiteral("lookGlass"));
    // Fires at each step of a drag, so the look, its label and the contrast line can follow while
    // the mouse button is still down.
    connect(m_glass, &VLLookSlider::moved, this,
        [this](double v) { m_screen.byUser([v] { Look::shared().setGlass(v); }); });
    column->addWidget(VLLookSettings::row(m_glassLabel, m_glass, compact));

    m_tintLabel = rowLabel({});
    m_tintLabel->setObjectName(QStringLiteral("lookTintLabel"));
    m_tint = new VLLookSlider(0, VLTokens::glass::tintMax, false);
    m_tint->setObjectName(QStringLiteral("lookTint"));
    connect(
        m_tint, &VLLookSlider::moved, this, [this](double v) { m_screen.byUser([v] { Look::shared().setTint(v); }); });
    column->addWidget(VLLookSettings::row(m_tintLabel, m_tint, compact));

    m_theme = new VLSegmented;
    m_theme->setObjectName(QStringLiteral("lookTheme"));
    // Each word serves three times: as the tag handed to setTheme and matched by select in
    // refresh, as the end of the text key, and in the segment's name.
    for (const char *key : { "system", "light", "dark", "auto" }) {
        const QString tag = QString::fromLatin1(key);
        m_theme->addSegment(VL::t(QStringLiteral("look.") + tag), tag, QStringLiteral("lookTheme.") + tag);
    }
    connect(m_theme, &VLSegmented::picked, this, [this](const QVariant &tag) {
        const QString theme = tag.toString();
        m_screen.byUser([theme] { Look::shared().setTheme(theme); });
    });
    column->addWidget(VLLookSettings::row(rowLabel(VL::t(QStringLiteral("look.theme"))), m_theme, compact));

    connect(&look, &Look::changed, this, &VLLookColorTab::refresh);
    vlFollowLook(this, [this] { refresh(); });
}

QWidget *VLLookColorTab::ownRow(const QString &key, OwnRow row)
{
    auto *control = new QWidget;
    auto *line = new QHBoxLayout(control);
    line->setContentsMargins(0, 0, 0, 0);
    row.well = new VLColorWell(control);
    row.well->setObjectName(QStringLiteral("lookOwn.") + key);
    row.remove = new QPushButton(VL::t(QStringLiteral("look.own.off")), control);
    row.remove->setObjectName(QStringLiteral("lookOwnOff.") + key);
    VLSecondaryButtonStyle::apply(row.remove);
    line->addWidget(row.well);
    line->addWidget(row.remove);
    line->addStretch(1);
    // A copy for the two handlers below: they outlive this call, while row is a parameter that
    // ends with it.
    const auto set = row.set;
    connect(row.well, &VLColorWell::picked, this, [this, set](const QColor &color) {
        const QString hex = VLRGB::fromColor(color).hex();
        m_screen.byUser([set, hex] { set(hex); });
    });
    // Setting no value drops the own colour; refresh then shows the fallback in the well and hides
    // this button.
    connect(row.remove, &QPushButton::clicked, this, [this, set] { m_screen.byUser([set] { set(std::nullopt); }); });
    // Stored only now, because m_own keeps a copy: added earlier, it would hold null pointers that
    // refresh would follow.
    m_own << row;
    return VLLookSettings::row(rowLabel(VL::t(QStringLiteral("look.own.") + key)), control, m_screen.isCompact());
}

bool VLLookColorTab::event(QEvent *event)
{
    // The fallback colours and the contrast line depend on the scheme the tab is shown in, which
    // is known only once it sits in its window.
    if (event->type() == QEvent::Show || event->type() == VLEnvironment::changeEvent())
        refresh();
    return QWidget::event(event);
}

// Sets the controls from the look and writes nothing back. It may run often and in any order with
// the other triggers, as it reads all it needs anew.
void VLLookColorTab::refresh()
{
    const Look &look = Look::shared();
    const bool dark = VLEnvironment::isDark(this);
    // The hue slider belongs to the "custom" style alone; with another style its row is hidden but
    // still kept up to date.
    m_hueRow->setVisible(look.style() == QLatin1String("custom"));
    m_hue->showValue(look.hue());
    for (const OwnRow &row : std::as_const(m_own)) {
        const std::optional<QString> own = row.get();
        // An own colour wins; without one the well shows what the palette uses in the scheme of
        // this tab.
        row.well->setColor(VLRGB::fromHex(own ? *own : row.fallback(dark)).color());
        row.remove->setVisible(own.has_value());
    }
    const VLLookColour::Contrast c = VLLookColour::contrast(look, dark);
    m_contrast->setText(VLLookColour::contrastText(c.ratio, c.shifted));
    m_glassLabel->setText(VLLookColour::percentLabel(VL::t(QStringLiteral("look.glass")), look.glass(), 100));
    m_glass->showValue(look.glass());
    // Tint is shown at twice its stored share, so 0.1 reads as 20 %, while glass above uses the
    // factor 100.
    m_tintLabel->setText(VLLookColour::percentLabel(VL::t(QStringLiteral("look.tint")), look.tint(), 200));
    m_tint->showValue(look.tint());
    m_theme->select(look.theme());
    // Swatches read the selected style and the hue as they paint, so they only need to be told to
    // repaint.
    for (VLSwatch *swatch : std::as_const(m_swatches))
        swatch->update();
}
