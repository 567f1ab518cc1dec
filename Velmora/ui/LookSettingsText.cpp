/*
 * Builds the text and shape pages of the look settings, whose controls are a view of the shared
 * Look. A moved slider, picked segment or clicked tile hands a setter to the screen's byUser, and
 * refresh, connected to Look::changed, writes the labels, sliders and segments anew from the Look.
 * The density segments and the density slider edit one number, tied together by densityTag and
 * densityOf. The indicator tiles sit in a grid that lays itself out by width, and each tile asks
 * the Look whether it is the chosen one.
 */
#include "Velmora/ui/LookSettingsText.h"

#include "Velmora/core/Strings.h"
#include "Velmora/draw/Shapes.h"
#include "Velmora/look/Look.h"
#include "Velmora/look/Tokens.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/KitFonts.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/LookGear.h"
#include "Velmora/ui/LookSettings.h"
#include "Velmora/ui/LookSettingsColour.h"
#include "Velmora/ui/Segmented.h"
#include "Velmora/ui/SymbolIcons.h"
#include "Velmora/ui/SystemColors.h"

#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace VLLookText {

QString roundedLabel(const QString &label, double value, double factor)
{
    // The factor turns a stored scale into the printed unit: a text scale of 1.25 with factor 100
    // prints as 125 %.
    const double x = value * factor;
    // Stored looks are outside input: only finite numbers within reach of an int are printed.
    const long long whole = std::isfinite(x) ? (long long)std::round(std::clamp(x, -1e12, 1e12)) : 0;
    return label + u' ' + QString::number(whole) + QStringLiteral(" %");
}

// Both limits belong to "normal": exactly 0.9 and exactly 1.12 select the middle segment. Slider
// values between the three steps therefore still light a segment, for example 1.1 shows as
// "normal".
QString densityTag(double density)
{
    if (density < 0.9)
        return QStringLiteral("compact");
    if (density > 1.12)
        return QStringLiteral("roomy");
    return QStringLiteral("normal");
}

// Each value returned here falls back into its own segment in densityTag (0.8, 1.0, 1.25), so a
// picked segment stays picked after refresh. Keep that when changing either function. An unknown
// tag counts as "normal".
double densityOf(const QString &tag)
{
    if (tag == QLatin1String("compact"))
        return 0.8;
    if (tag == QLatin1String("roomy"))
        return 1.25;
    return 1.0;
}

} // namespace VLLookText

namespace {

constexpr int tileMin = 58;
constexpr int tileGap = 8;
constexpr qreal indicatorSide = 22;
constexpr int tilePadding = 6;
constexpr int tileSpacing = 4;

VLLabel *rowLabel()
{
    auto *label = new VLLabel;
    label->setWordWrap(true);
    return label;
}

// The label has no parent yet; the column it is added to gives it one.
VLLabel *caption(const QString &text, QFont::Weight weight)
{
    auto *label = new VLLabel(text);
    label->setFont(VLKitFonts::system(VLKitFonts::pixels(VLKitFonts::TextStyle::Caption), weight));
    label->setInk(VLInk(VLInkLevel::secondary));
    label->setWordWrap(true);
    return label;
}

QVBoxLayout *tabColumn(QWidget *tab)
{
    auto *column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    return column;
}

} // namespace

VLTileGrid::VLTileGrid(int minWidth, int columns, int gap, QWidget *parent)
    : QWidget(parent)
    , m_minWidth(minWidth)
    , m_columns(columns)
    , m_gap(gap)
{
    // The grid's height depends on its width, and a layout asks heightForWidth only when the size
    // policy says so.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The grid becomes the tile's parent and so its owner. Calling resizeEvent directly places the
// tile even if the grid's own size does not change; the null event is fine because the handler
// never reads it.
void VLTileGrid::add(QWidget *tile)
{
    tile->setParent(this);
    m_tiles << tile;
    updateGeometry();
    resizeEvent(nullptr);
}

// The tiles are deleted at once, so pointers taken earlier from tiles() must not be used
// afterwards, and a tile must not call this from its own click.
void VLTileGrid::clear()
{
    qDeleteAll(m_tiles);
    m_tiles.clear();
    updateGeometry();
}

int VLTileGrid::columns(int width) const
{
    if (m_columns > 0)
        return m_columns;
    // n tiles need n * minWidth + (n - 1) * gap, so adding one gap to the width makes each column
    // cost the same. With 58 and 8, a width of 322 gives 330 / 66 = 5 columns, and 321 gives 4. At
    // least one column is kept, since the callers divide by the result.
    return std::max(1, (width + m_gap) / (m_minWidth + m_gap));
}

int VLTileGrid::rowHeight() const
{
    int height = 0;
    for (const QWidget *tile : m_tiles)
        height = std::max(height, tile->sizeHint().height());
    return height;
}

int VLTileGrid::heightForWidth(int width) const
{
    const int cols = columns(width);
    // Division rounded up: 7 tiles in 5 columns give (7 + 4) / 5 = 2 rows. An empty grid is 0 high
    // rather than minus one gap.
    const int rows = (int(m_tiles.size()) + cols - 1) / cols;
    return rows == 0 ? 0 : rows * rowHeight() + (rows - 1) * m_gap;
}

QSize VLTileGrid::sizeHint() const
{
    // When the column count is free, five columns are the preferred width: 5 * 58 + 4 * 8 = 322
    // for the indicator tiles. The real count still comes from the width the layout grants.
    const int cols = m_columns > 0 ? m_columns : 5;
    const int width = cols * m_minWidth + (cols - 1) * m_gap;
    return { width, heightForWidth(width) };
}

QSize VLTileGrid::minimumSizeHint() const
{
    // A free grid may shrink to one column. The height is that of a single row; the rest is asked
    // for through heightForWidth.
    const int cols = m_columns > 0 ? m_columns : 1;
    return { cols * m_minWidth + (cols - 1) * m_gap, rowHeight() };
}

void VLTileGrid::resizeEvent(QResizeEvent *)
{
    const int cols = columns(width());
    // Cells share the width left after the gaps and are kept fractional, so rounding errors do not
    // add up along a row.
    const double cell = (width() - (cols - 1) * m_gap) / double(cols);
    const int height = rowHeight();
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int c = i % cols;
        const int r = i / cols;
        // Both edges are rounded, not the width, so the last tile ends exactly at the grid's edge.
        // At width 200 with three columns a cell is 61.33: the tiles run 0 to 61, 69 to 131 and
        // 139 to 200, being 61, 62 and 61 wide.
        const int x = int(std::lround(c * (cell + m_gap)));
        const int right = int(std::lround(c * (cell + m_gap) + cell));
        m_tiles.at(i)->setGeometry(x, r * (height + m_gap), right - x, height);
    }
}

VLWorkingTile::VLWorkingTile(const QString &id, const QString &name, QWidget *parent)
    : QAbstractButton(parent)
    , m_id(id)
    , m_indicator(new VLWorking(id, indicatorSide, this))
{
    setObjectName(QStringLiteral("lookWorking.") + id);
    setText(name);
    setAccessibleName(name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // The indicator draws, the tile takes the clicks.
    m_indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The callback goes through place because that both sets the indicator and asks for a repaint.
    vlFollowLook(this, [this] { place(); });
}

bool VLWorkingTile::isSelected() const
{
    return Look::shared().working() == m_id;
}

bool VLWorkingTile::showsIndicator() const
{
    // isHidden reports only whether the indicator itself was hidden, as place does for a snapshot.
    // isVisible would also be false while the tab or window is not shown.
    return !m_indicator->isHidden();
}

qreal VLWorkingTile::cornerRadius() const
{
    return 8 * Look::shared().radiusScale();
}

QColor VLWorkingTile::borderColor() const
{
    const bool dark = VLEnvironment::isDark(this);
    return isSelected() ? Look::accentColor().resolve(dark) : VLSystemColor::primary(dark, 0.12);
}

QFont VLWorkingTile::nameFont() const
{
    // The weight depends on the selection, and sizeHint measures this font, so a change of choice
    // can change the tile's height.
    return VLKitFonts::system(
        VLKitFonts::pixels(VLKitFonts::TextStyle::Caption2), isSelected() ? QFont::Bold : QFont::Normal);
}

QSize VLWorkingTile::sizeHint() const
{
    // The stack from top to bottom is 6 + 22 + 4, then the name's line, then 6. paintEvent uses
    // the same constants, so change the two together.
    const int height = tilePadding + int(indicatorSide) + tileSpacing + QFontMetrics(nameFont()).height() + tilePadding;
    return { tileMin, height };
}

QSize VLWorkingTile::minimumSizeHint() const
{
    return sizeHint();
}

bool VLWorkingTile::event(QEvent *event)
{
    // Both events can change the answer to the snapshot question. The second one matters because
    // tiles are created without a parent and adopted by the grid later.
    if (event->type() == VLEnvironment::changeEvent() || event->type() == QEvent::ParentChange)
        place();
    return QAbstractButton::event(event);
}

void VLWorkingTile::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    place();
}

void VLWorkingTile::place()
{
    // A snapshot is one still picture: the dotted circle stands in for the moving indicator.
    m_indicator->setVisible(!VLEnvironment::snapshot(this));
    // Centred across the tile, and raised by the indicator's headroom above the padding line.
    m_indicator->move((width() - m_indicator->width()) / 2, tilePadding - m_indicator->headroom());
    update();
}

void VLWorkingTile::paintEvent(QPaintEvent *)
{
    const bool dark = VLEnvironment::isDark(this);
    const bool selected = isSelected();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    if (!showsIndicator()) {
        const QImage still = VLSymbolIcons::image(QStringLiteral("circle.dotted"), indicatorSide,
            VLSystemColor::label(dark), std::nullopt, devicePixelRatioF());
        // The image's size in logical pixels is used, since its pixel count grows with the device
        // pixel ratio. It is centred in the 22 pixel square kept for the indicator.
        const QSizeF size = still.deviceIndependentSize();
        painter.drawImage(
            QPointF((width() - size.width()) / 2, tilePadding + (indicatorSide - size.height()) / 2), still);
    }

    const QFont font = nameFont();
    painter.setFont(font);
    painter.setPen(VLSystemColor::label(dark));
    const int top = tilePadding + int(indicatorSide) + tileSpacing;
    // Two pixels stay free on either side, enough for the thicker frame of a chosen tile; a longer
    // name ends in an ellipsis.
    const QRect name(2, top, width() - 4, QFontMetrics(font).height());
    painter.drawText(name, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
        QFontMetrics(font).elidedText(text(), Qt::ElideRight, name.width()));

    const qreal line = selected ? 2 : 1;
    // The stroke is moved inside the tile, as half of a line drawn on the very edge would be cut
    // off by the widget's bounds.
    const auto edge = VLKit::strokeInside(QRectF(rect()), cornerRadius(), line);
    painter.strokePath(VLKit::continuousRect(edge.rect, edge.radius), QPen(borderColor(), line));
}

VLLookTextTab::VLLookTextTab(VLLookSettings &screen)
    : QWidget(&screen)
    , m_screen(screen)
{
    setObjectName(QStringLiteral("lookTextTab"));
    const bool compact = screen.isCompact();
    auto *column = tabColumn(this);

    // Font names stay Russian in every language: they are the tokens' own names.
    m_font = new VLSegmented;
    m_font->setObjectName(QStringLiteral("lookFont"));
    // The font's id travels as the segment's tag, comes back in picked, and is what refresh
    // selects by.
    for (const VLTokens::FontChoice &font : VLTokens::fonts())
        m_font->addSegment(font.name, font.id, QStringLiteral("lookFont.") + font.id);
    connect(m_font, &VLSegmented::picked, this, [this](const QVariant &tag) {
        const QString id = tag.toString();
        m_screen.byUser([id] { Look::shared().setFontID(id); });
    });
    auto *fontLabel = rowLabel();
    fontLabel->setText(VL::t(QStringLiteral("look.font")));
    column->addWidget(VLLookSettings::row(fontLabel, m_font, compact));

    m_textLabel = rowLabel();
    m_textLabel->setObjectName(QStringLiteral("lookTextLabel"));
    m_text = new VLLookSlider(VLTokens::tune::textMin, VLTokens::tune::textMax, false);
    m_text->setObjectName(QStringLiteral("lookText"));
    connect(m_text, &VLLookSlider::moved, this,
        [this](double v) { m_screen.byUser([v] { Look::shared().setTextScale(v); }); });
    column->addWidget(VLLookSettings::row(m_textLabel, m_text, compact));

    m_contrastLabel = rowLabel();
    m_contrastLabel->setObjectName(QStringLiteral("lookContrastLabel"));
    // Contrast runs from 0 to 1, which refresh prints as 0 to 100 %.
    m_contrast = new VLLookSlider(0, 1, false);
    m_contrast->setObjectName(QStringLiteral("lookContrast"));
    connect(m_contrast, &VLLookSlider::moved, this,
        [this](double v) { m_screen.byUser([v] { Look::shared().setContrast(v); }); });
    column->addWidget(VLLookSettings::row(m_contrastLabel, m_contrast, compact));

    auto *note = caption(
        VL::t(QStringLiteral("look.text.note")) + u' ' + VL::t(QStringLiteral("look.contrast.note")), QFont::Normal);
    note->setObjectName(QStringLiteral("lookTextNote"));
    column->addWidget(note);

    connect(&Look::shared(), &Look::changed, this, &VLLookTextTab::refresh);
    // Must come last: refresh writes to every control created above.
    refresh();
}

void VLLookTextTab::refresh()
{
    // Reads everything from the Look, so changes made elsewhere, such as using a preset, show up
    // here as well.
    const Look &look = Look::shared();
    m_font->select(look.fontID());
    m_textLabel->setText(VLLookText::roundedLabel(VL::t(QStringLiteral("look.text")), look.textScale(), 100));
    m_text->showValue(look.textScale());
    m_contrastLabel->setText(VLLookText::roundedLabel(VL::t(QStringLiteral("look.contrast")), look.contrast(), 100));
    m_contrast->showValue(look.contrast());
}

VLLookShapeTab::VLLookShapeTab(VLLookSettings &screen)
    : QWidget(&screen)
    , m_screen(screen)
{
    setObjectName(QStringLiteral("lookShapeTab"));
    const bool compact = screen.isCompact();
    auto *column = tabColumn(this);

    m_radiusLabel = rowLabel();
    m_radiusLabel->setObjectName(QStringLiteral("lookRadiusLabel"));
    m_radius = new VLLookSlider(0, VLTokens::tune::radiusMax, false);
    m_radius->setObjectName(QStringLiteral("lookRadius"));
    connect(m_radius, &VLLookSlider::moved, this,
        [this](double v) { m_screen.byUser([v] { Look::shared().setRadiusScale(v); }); });
    column->addWidget(VLLookSettings::row(m_radiusLabel, m_radius, compact));

    // Three steps of the one density value; the slider below sets it finely.
    m_density = new VLSegmented;
    m_density->setObjectName(QStringLiteral("lookDensity"));
    // One key serves three purposes: the end of the text's name, the segment's tag for densityOf,
    // and the end of the object name.
    for (const char *tag : { "compact", "normal", "roomy" }) {
        const QString key = QString::fromLatin1(tag);
        m_density->addSegment(VL::t(QStringLiteral("look.") + key), key, QStringLiteral("lookDensity.") + key);
    }
    connect(m_density, &VLSegmented::picked, this, [this](const QVariant &tag) {
        // Picking a segment replaces a finely set density: with the slider at 1.1, picking
        // "normal" sets 1.0.
        const double value = VLLookText::densityOf(tag.toString());
        m_screen.byUser([value] { Look::shared().setDensity(value); });
    });
    auto *densityName = rowLabel();
    densityName->setText(VL::t(QStringLiteral("look.density")));
    column->addWidget(VLLookSettings::row(densityName, m_density, compact));

    m_densityLabel = rowLabel();
    m_densityLabel->setObjectName(QStringLiteral("lookDensityLabel"));
    m_densitySlider = new VLLookSlider(VLTokens::tune::densityMin, VLTokens::tune::densityMax, false);
    m_densitySlider->setObjectName(QStringLiteral("lookDensitySlider"));
    connect(m_densitySlider, &VLLookSlider::moved, this,
        [this](double v) { m_screen.byUser([v] { Look::shared().setDensity(v); }); });
    column->addWidget(VLLookSettings::row(m_densityLabel, m_densitySlider, compact));

    auto *working = caption(VL::t(QStringLiteral("look.working")), QFont::DemiBold);
    working->setObjectName(QStringLiteral("lookWorkingCaption"));
    column->addWidget(working);

    // Zero columns means as many as fit, each at least 58 wide.
    auto *grid = new VLTileGrid(tileMin, 0, tileGap, this);
    grid->setObjectName(QStringLiteral("lookWorkingGrid"));
    for (const VLTokens::Named &style : VLTokens::working()) {
        auto *tile = new VLWorkingTile(style.id, style.name);
        // The click handler outlives this loop, so it holds its own copy of the id.
        const QString id = style.id;
        connect(tile, &QAbstractButton::clicked, this,
            [this, id] { m_screen.byUser([id] { Look::shared().setWorking(id); }); });
        grid->add(tile);
        // The grid owns the tiles; this list holds the same pointers with their own type, for
        // refresh and tiles().
        m_tiles << tile;
    }
    column->addWidget(grid);

    connect(&Look::shared(), &Look::changed, this, &VLLookShapeTab::refresh);
    refresh();
}

void VLLookShapeTab::refresh()
{
    const Look &look = Look::shared();
    m_radiusLabel->setText(VLLookText::roundedLabel(VL::t(QStringLiteral("look.radius")), look.radiusScale(), 100));
    m_radius->showValue(look.radiusScale());
    m_density->select(VLLookText::densityTag(look.density()));
    m_densityLabel->setText(VLLookText::roundedLabel(VL::t(QStringLiteral("look.density")), look.density(), 100));
    m_densitySlider->showValue(look.density());
    // The chosen name is bold, so a new choice may alter the size hints that the grid's row height
    // is taken from.
    for (VLWorkingTile *tile : std::as_const(m_tiles))
        tile->updateGeometry();
}
