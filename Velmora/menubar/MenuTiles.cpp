/*
 * Builds and paints the menu panel's tiles, charts, look button and divider. A tile group turns
 * each row into a button, and a click travels from the button's signal through a stored closure to
 * the callback the group was given. Fonts and paddings come from the shared look, so margins and
 * size hints derived from them are renewed in callbacks handed to vlFollowLook. The buttons paint
 * themselves: their size hints add up the same gaps and line heights that paintEvent steps
 * through, so the two must change together.
 */
#include "Velmora/menubar/MenuTiles.h"

#include "Velmora/core/Strings.h"
#include "Velmora/look/Look.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/KitGeometry.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/Sparkline.h"
#include "Velmora/ui/SymbolIcons.h"
#include "Velmora/ui/SystemColors.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}

// Centres the symbol on the middle of the box at its natural size. The box neither scales nor
// clips, so a larger image hangs over its edges; a null image draws nothing.
void drawGlyph(QPainter &p, const QString &symbol, qreal points, const QColor &color, const QRectF &box, qreal dpr)
{
    // Asking for a ratio of at least 2 means the image is scaled down on a 1x screen, where the
    // smooth transform hint set by the callers matters.
    const QImage image = VLSymbolIcons::image(symbol, points, color, std::nullopt, std::max<qreal>(2, dpr));
    if (image.isNull())
        return;
    // Pixels divided by the image's ratio: 40 pixels at ratio 2 cover 20 units.
    const QSizeF size = image.deviceIndependentSize();
    p.drawImage(QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size), image);
}

// The tile title's font: 11 medium, shrunk down to 0.8 of that before the text is cut.
QFont tileTitleFont(const QString &title, qreal room)
{
    const Look &look = Look::shared();
    QFont font = look.font(11, QFont::Medium);
    // The sizes tried are 11, 10.5, 10, 9.5 and 9; the next, 8.5, lies below the limit of 8.8. If
    // none fits, the font stays at 9 and the caller elides the text.
    for (double size = 11; size >= 11 * 0.8 - 1e-9; size -= 0.5) {
        font = look.font(size, QFont::Medium);
        if (QFontMetricsF(font).horizontalAdvance(title) <= room)
            break;
    }
    return font;
}

// Shared by sizeHint and paintEvent of the tile, which have to agree on the height.
constexpr qreal tileIconBox = 24;
constexpr qreal tileSpacing = 5;

} // namespace

// ---- tiles

int VLMenuTiles::columns(int rows)
{
    // The lower bound gives one column even for no rows, so the constructor never has zero as its
    // divisor.
    return std::clamp(rows, 1, 3);
}

VLMenuTiles::VLMenuTiles(const QList<VLMenuRow> &rows, std::function<void(const VLMenuRow &)> act, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("vl-menu-tiles"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *grid = new QGridLayout(this);
    grid->setSpacing(6);
    const int n = columns(int(rows.size()));
    // Equal stretch, with the tiles' ignored width hints, shares the width evenly whatever the
    // titles' lengths.
    for (int c = 0; c < n; ++c)
        grid->setColumnStretch(c, 1);
    for (int i = 0; i < rows.size(); ++i) {
        // A copy, since the closure below outlives this loop and must not refer to the caller's
        // list.
        const VLMenuRow row = rows[i];
        auto *tile = new VLMenuTile(row, [act, row] {
            if (act)
                act(row);
        });
        // Fills line by line: of five rows in three columns, index 4 lands on the second line,
        // second column. Adding the tile to the grid also makes this widget its parent.
        grid->addWidget(tile, i / n, i % n);
    }
    vlFollowLook(this, [grid] {
        const int padY = int(std::lround(Look::shared().space(4)));
        grid->setContentsMargins(8, padY, 8, padY);
    });
}

// ---- tile

VLMenuTile::VLMenuTile(const VLMenuRow &row, std::function<void()> run, QWidget *parent)
    : VLMenuHoverButton(parent)
    , m_row(row)
    , m_run(std::move(run))
{
    setObjectName(QStringLiteral("vl-menu-tile"));
    setText(row.title);
    setEnabled(row.enabled);
    setToolTip(row.helpText());
    // The width is left to the grid, while the height is exactly the hint's, which paintEvent
    // counts on.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The row's own flag is tested besides the widget's state, and an empty function is skipped
    // because calling one throws.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_row.enabled && m_run)
            m_run();
    });
    // Layouts keep a size hint until told otherwise, and this one depends on the look's fonts and
    // spacing.
    vlFollowLook(this, [this] { updateGeometry(); });
}

QString VLMenuTile::shownSymbol() const
{
    return vlMenuSymbol(m_row.symbol, VLAppSymbols::bundle(m_row.id));
}

QSize VLMenuTile::sizeHint() const
{
    const Look &look = Look::shared();
    // Padding, icon, gap and title line. With a padding of 9 and a line height of 14 that is 18 +
    // 24 + 5 + 14 = 61; a value line of 12 adds 17 more. The title always counts at its full size
    // of 11, so a shrunk title does not make its tile shorter.
    qreal h = 2 * look.space(9) + tileIconBox + tileSpacing + QFontMetricsF(look.font(11, QFont::Medium)).height();
    if (m_row.value)
        h += tileSpacing + QFontMetricsF(look.font(10)).height();
    return { 60, int(std::ceil(h)) };
}

// Lets the grid squeeze a tile far below the hinted 60, as title and value are elided, but never
// below its full height.
QSize VLMenuTile::minimumSizeHint() const
{
    return { 10, sizeHint().height() };
}

void VLMenuTile::paintEvent(QPaintEvent *)
{
    const bool dark = VLEnvironment::isDark(this);
    const Look &look = Look::shared();
    // A disabled tile does not light up under the pointer.
    const bool lit = m_hover && m_row.enabled;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor fill
        = lit ? withAlpha(look.accentColor().resolve(dark), 0.2) : withAlpha(look.raisedColor().resolve(dark), 0.55);
    p.fillPath(VLKit::continuousRect(QRectF(rect()), look.corner(10)), fill);
    // Set after the background is filled, so a disabled tile keeps its full background and only
    // the icon, pill and texts fade.
    p.setOpacity(m_row.enabled ? 1 : 0.45);

    const qreal padX = 4;
    const qreal room = width() - 2 * padX;
    qreal y = look.space(9);
    const QString symbol = shownSymbol();
    const QColor ink = lit ? look.accentColor().resolve(dark) : look.textColor().resolve(dark);
    const QSizeF glyph = VLSymbolIcons::size(symbol, 20);
    // As wide as the glyph itself, not 24, because the pill is placed from this box's right edge.
    const QRectF iconBox(width() / 2.0 - glyph.width() / 2, y, glyph.width(), tileIconBox);
    drawGlyph(p, symbol, 20, ink, iconBox, devicePixelRatioF());
    if (m_row.pill) {
        // Over the icon's top-right corner, partly outside its frame.
        const QSizeF pill = VLMenuPill::measure(*m_row.pill);
        // The pill ends 14 past the glyph and starts 8 above it. In a tile 100 wide a 20-wide
        // glyph spans 40 to 60, so a 30-wide pill spans 44 to 74.
        const QRectF at(iconBox.right() + 14 - pill.width(), iconBox.top() - 8, pill.width(), pill.height());
        VLMenuPill::paint(p, at, *m_row.pill, m_row.tone, dark);
    }
    y += tileIconBox + tileSpacing;

    const QFont titleFont = tileTitleFont(m_row.title, room);
    const QFontMetricsF titleMetrics(titleFont);
    p.setFont(titleFont);
    p.setPen(look.textColor().resolve(dark));
    p.drawText(QRectF(padX, y, room, titleMetrics.height()), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
        titleMetrics.elidedText(m_row.title, Qt::ElideRight, room));
    // Advances by the unshrunk line height, as sizeHint does, so the values of neighbouring tiles
    // stay level when one title is shrunk.
    y += QFontMetricsF(look.font(11, QFont::Medium)).height();
    if (m_row.value) {
        y += tileSpacing;
        const QFont valueFont = look.font(10);
        const QFontMetricsF valueMetrics(valueFont);
        p.setFont(valueFont);
        p.setPen(look.dimColor().resolve(dark));
        p.drawText(QRectF(padX, y, room, valueMetrics.height()),
            Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
            valueMetrics.elidedText(*m_row.value, Qt::ElideRight, room));
    }
}

// ---- chart

namespace {

// The chart's plot: a rounded box in the raised colour holding the sparkline or a caption.
class ChartPlot final : public QWidget
{
public:
    explicit ChartPlot(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setFixedHeight(44);
        vlFollowLook(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = VLEnvironment::isDark(this);
        p.fillPath(VLKit::continuousRect(QRectF(rect()), Look::shared().corner(8)),
            withAlpha(Look::raisedColor().resolve(dark), 0.35));
    }
};

// The sparkline takes its colour from the scheme it is drawn in.
class ChartLine final : public VLSparkline
{
public:
    // The series is reduced before it reaches the sparkline, and the invalid colour passed here is
    // a placeholder for the one the callback below sets.
    ChartLine(const VLMenuChart &chart, QWidget *parent)
        : VLSparkline(VLMenuChart::downsample(chart.values, VLMenuChartView::maxPoints), chart.top, QColor(), parent)
        , m_tone(chart.tone)
    {
        vlFollowLook(this, [this] { setColor(vlMenuToneColor(m_tone, VLEnvironment::isDark(this))); });
    }

private:
    std::optional<VLMenuTone> m_tone;
};

// The label has no parent yet; the caller must put it in a layout, which gives it one.
VLLabel *smallLabel(const QString &text, double size, const VLLiveColor &ink)
{
    auto *label = new VLLabel(text);
    label->setLookFont(size);
    label->setInk(ink);
    return label;
}

} // namespace

VLMenuChartView::VLMenuChartView(const VLMenuChart &chart, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("vl-menu-chart"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(3);

    auto *plot = new ChartPlot;
    auto *inside = new QVBoxLayout(plot);
    inside->setContentsMargins(0, 0, 0, 0);
    // A line needs two points. With fewer, m_sparkline stays null, so callers of sparkline() must
    // expect that.
    const bool drawn = chart.values.size() >= 2;
    if (drawn) {
        m_sparkline = new ChartLine(chart, plot);
        inside->addWidget(m_sparkline);
    } else {
        // Here the caption takes the line's place inside the box, with an ellipsis if there is
        // none; the block further down then leaves it out.
        auto *caption = smallLabel(chart.caption.value_or(QStringLiteral("…")), 11, Look::dimColor());
        caption->setObjectName(QStringLiteral("vl-menu-chart-empty"));
        caption->setAlignment(Qt::AlignCenter);
        inside->addWidget(caption);
    }
    column->addWidget(plot);

    // One label is enough to make the line. The absent one becomes an empty label, and the stretch
    // keeps the right one at the right edge.
    if (chart.left || chart.right) {
        auto *labels = new QHBoxLayout;
        auto *left = smallLabel(chart.left.value_or(QString()), 10, Look::faintColor());
        left->setObjectName(QStringLiteral("vl-menu-chart-left"));
        auto *right = smallLabel(chart.right.value_or(QString()), 10, Look::faintColor());
        right->setObjectName(QStringLiteral("vl-menu-chart-right"));
        labels->addWidget(left);
        labels->addStretch(1);
        labels->addWidget(right);
        column->addLayout(labels);
    }
    if (chart.caption && drawn) {
        auto *caption = smallLabel(*chart.caption, 11, Look::dimColor());
        caption->setObjectName(QStringLiteral("vl-menu-chart-caption"));
        caption->setWordWrap(true);
        column->addWidget(caption);
        // Holds the wrapped caption between one and two lines: a spacing of 13.5 gives 14 to 27.
        // The minimum width of 1 keeps long text from widening the panel. Both heights depend on
        // the font, so they follow the look.
        vlFollowLook(caption, [caption] {
            const qreal line = QFontMetricsF(caption->font()).lineSpacing();
            caption->setMaximumHeight(int(std::ceil(2 * line)));
            caption->setMinimumSize(1, int(std::ceil(line)));
        });
    }
    vlFollowLook(this, [column] {
        const int padY = int(std::lround(Look::shared().space(4)));
        column->setContentsMargins(10, padY, 10, padY);
    });
}

// ---- look button

namespace {

// Measurements shared by the look button's sizeHint and paintEvent; the height already includes
// the padding above and below.
struct LookParts {
    QFont title;
    QFont hint;
    qreal height;
    qreal padY;
};

LookParts lookParts()
{
    const Look &look = Look::shared();
    LookParts out { look.font(11, QFont::Medium), look.font(10), 0, look.space(4) };
    // The tallest of title, hint and the 11-point icon sets the height: lines of 14 and 12 with a
    // padding of 4 give 14 + 8 = 22.
    const qreal content = std::max({ QFontMetricsF(out.title).height(), QFontMetricsF(out.hint).height(), 11.0 });
    out.height = std::ceil(content + 2 * out.padY);
    return out;
}

} // namespace

VLMenuLookButton::VLMenuLookButton(std::function<void()> run, QWidget *parent)
    : VLMenuHoverButton(parent)
    , m_run(std::move(run))
{
    setObjectName(QStringLiteral("vl-menu-look"));
    setText(VL::t(QStringLiteral("menu.look")));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_run)
            m_run();
    });
    vlFollowLook(this, [this] { updateGeometry(); });
}

QSize VLMenuLookButton::sizeHint() const
{
    const LookParts parts = lookParts();
    // The 20 is the margin of 10 on both sides, and each 6 is a gap that paintEvent repeats. An
    // icon of 12, a title of 60 and a hint of 40 need 144.
    const qreal w = 20 + VLSymbolIcons::size(QStringLiteral("paintpalette"), 11).width() + 6
        + QFontMetricsF(parts.title).horizontalAdvance(VL::t(QStringLiteral("menu.look"))) + 6
        + QFontMetricsF(parts.hint).horizontalAdvance(VL::t(QStringLiteral("menu.look.hint")));
    return { int(std::ceil(w)), int(parts.height) };
}

// When narrower than the hint, only the hint text gives way; the title is drawn unshortened.
QSize VLMenuLookButton::minimumSizeHint() const
{
    return { 100, sizeHint().height() };
}

void VLMenuLookButton::paintEvent(QPaintEvent *)
{
    const bool dark = VLEnvironment::isDark(this);
    const LookParts parts = lookParts();
    const QColor ink = (m_hover ? Look::accentColor() : Look::dimColor()).resolve(dark);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal midY = height() / 2.0;
    qreal x = 10;
    const QString palette = QStringLiteral("paintpalette");
    const qreal icon = VLSymbolIcons::size(palette, 11).width();
    drawGlyph(p, palette, 11, ink, QRectF(x, midY - 7, icon, 14), devicePixelRatioF());
    x += icon + 6;

    const QString title = VL::t(QStringLiteral("menu.look"));
    const QString hint = VL::t(QStringLiteral("menu.look.hint"));
    const qreal titleWidth = QFontMetricsF(parts.title).horizontalAdvance(title);
    p.setFont(parts.title);
    p.setPen(ink);
    // The extra unit keeps rounding from clipping the last letter; it is not carried into the next
    // position.
    p.drawText(QRectF(x, 0, titleWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    x += titleWidth + 6;

    // Goes to zero instead of negative when the title already reaches the right margin.
    const qreal room = std::max<qreal>(0, width() - 10 - x);
    p.setFont(parts.hint);
    p.setPen(Look::faintColor().resolve(dark));
    p.drawText(QRectF(x, 0, room, height()), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetricsF(parts.hint).elidedText(hint, Qt::ElideRight, room));
}

// ---- divider

VLMenuDivider::VLMenuDivider(QWidget *parent)
    // The separator colour (the primary colour at 0.2), at half opacity.
    : VLDivider(0.2 * 0.5, parent)
{
    setObjectName(QStringLiteral("vl-menu-divider"));
}
