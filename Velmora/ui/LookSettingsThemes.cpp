/*
 * Shows the preset sets as a row of chips and the presets of one set as a grid of tiles, three to
 * a row. Clicking a chip only changes which set is on view, while clicking a tile applies its
 * preset to the shared Look and then publishes it. Look::changed leads to refresh, which rebuilds
 * chips or tiles only when the sets or the shown set differ, and otherwise just moves the chip
 * selection. A tile works out its colours from its preset and the current Look at each paint; its
 * picture is decoded on another thread and painted in once ready.
 */
#include "Velmora/ui/LookSettingsThemes.h"

#include "Velmora/look/Look.h"
#include "Velmora/look/LookImages.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/KitFonts.h"
#include "Velmora/ui/KitGeometry.h"
#include "Velmora/ui/LookSettings.h"
#include "Velmora/ui/SymbolIcons.h"
#include "Velmora/ui/SystemColors.h"

#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

QColor withAlpha(QColor c, double alpha)
{
    // Clamped because callers compute the alpha: a scrim above 1.1 would push the background layer
    // in the tile's paintEvent past 1.
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

QLinearGradient diagonal(const QRectF &r, const QColor &from, const QColor &to)
{
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    return g;
}

// The picture scaled down to at most 240 pixels on its longer side, orientation applied; a null
// image when it cannot be read.
QImage thumbnail(const QString &file)
{
    // Runs on a worker thread, so it must stay free of widgets and shared state.
    QImageReader reader(file);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Asking for the small size before reading lets the decoder do less work. A picture of 4000 by
    // 3000 is read as 240 by 180; smaller ones are not enlarged.
    if (size.isValid() && std::max(size.width(), size.height()) > 240)
        reader.setScaledSize(size.scaled(240, 240, Qt::KeepAspectRatio));
    QImage image = reader.read();
    // Catches pictures whose size the reader could not tell in advance and which were therefore
    // read in full.
    if (!image.isNull() && std::max(image.width(), image.height()) > 240)
        image = image.scaled(240, 240, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

// Hints at the preset's density through the tile's height: none gives 40, 0.8 gives 34, 1.0 gives
// 40, and 1.25 is capped at 1.2 and gives 48. Only the preset counts, so the height stays put when
// the look changes.
qreal VLPresetTileLook::heightOf(const VLPreset &p)
{
    if (!p.density)
        return 40;
    if (*p.density <= 0.85)
        return 34;
    return std::min(*p.density, 1.2) * 40;
}

VLPresetTileLook VLPresetTileLook::of(const VLPreset &p, const Look &look, bool schemeDark)
{
    VLPresetTileLook t;
    // The accent counts only together with a style. With both, the second colour is the accent's
    // partner; with a style alone, the pair comes from style and hue; without a style, the tile
    // shows the current look's pair.
    const bool ownStyle = !p.style.isEmpty();
    if (p.accent && ownStyle) {
        const VLRGB a = VLRGB::fromHex(*p.accent);
        t.c1 = a.color();
        t.c2 = Look::partner(a).color();
    } else if (!p.accent && ownStyle) {
        std::tie(t.c1, t.c2) = Look::pair(p.style, p.hue);
    } else {
        std::tie(t.c1, t.c2) = look.pair();
    }
    t.selected = look.isOn(p);
    // A preset without a theme keeps the current one. "system" and "auto" follow the scheme the
    // tile is drawn in, and any other value except "dark" is light.
    const QString theme = p.theme.isEmpty() ? look.theme() : p.theme;
    t.dark = theme == QLatin1String("dark")
        || ((theme == QLatin1String("system") || theme == QLatin1String("auto")) && schemeDark);
    // The look's own values are handed over next to the preset, so the tile previews the preset as
    // applied to the current look.
    t.palette = Look::palette(p, t.dark, look.style(), look.hue(), look.glass(), look.tint(), look.contrast());
    t.text = t.palette.text.color();
    t.radius = p.radius.value_or(look.radiusScale()) * VLTokens::radius::tile;
    t.height = heightOf(p);
    return t;
}

VLPresetTile::VLPresetTile(const VLPreset &preset, QWidget *parent)
    : QAbstractButton(parent)
    , m_preset(preset)
{
    setObjectName(QStringLiteral("lookPresetTile"));
    setText(preset.name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(std::lround(VLPresetTileLook::heightOf(preset))));
    vlFollowLook(this);
    loadThumbnail();
}

void VLPresetTile::loadThumbnail()
{
    const std::optional<QString> name = m_preset.image;
    // Without a picture nothing is loaded, and thumbnailSettled is not emitted.
    if (!name || name->isEmpty())
        return;
    const std::optional<QString> file = VLLookImages::url(*name);
    if (!file) {
        // Queued because this runs inside the constructor, before anyone can have connected to the
        // signal.
        QMetaObject::invokeMethod(this, &VLPresetTile::thumbnailSettled, Qt::QueuedConnection);
        return;
    }
    // Decoding a picture is slow work: it runs aside and the tile repaints when it is ready.
    auto *watcher = new QFutureWatcher<QImage>(this);
    // Connected before setFuture, so that even a job that ends at once is noticed. The watcher is
    // a child of the tile: if the tile goes first, the handler goes with it and the result is
    // dropped.
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher] {
        m_thumbnail = watcher->result();
        // Deleted later, since this code runs inside the watcher's own signal. The settled signal
        // follows even when the image came out null.
        watcher->deleteLater();
        update();
        emit thumbnailSettled();
    });
    watcher->setFuture(QtConcurrent::run(thumbnail, *file));
}

VLPresetTileLook VLPresetTile::tileLook() const
{
    // Worked out anew for each call, so no copy can go stale when the look or the scheme changes.
    return VLPresetTileLook::of(m_preset, Look::shared(), VLEnvironment::isDark(this));
}

QSize VLPresetTile::sizeHint() const
{
    return { 100, int(std::lround(VLPresetTileLook::heightOf(m_preset))) };
}

QSize VLPresetTile::minimumSizeHint() const
{
    // The small minimum width lets the three columns become narrower than the preferred 100.
    return { 10, int(std::lround(VLPresetTileLook::heightOf(m_preset))) };
}

void VLPresetTile::paintEvent(QPaintEvent *)
{
    const VLPresetTileLook t = tileLook();
    const bool screenDark = VLEnvironment::isDark(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area(rect());
    const QPainterPath shape = VLKit::continuousRect(area, t.radius);
    // The clip rounds the corners of all the fills. It is undone before the name and frame are
    // drawn.
    painter.save();
    painter.setClipPath(shape);
    if (!m_thumbnail.isNull()) {
        // Only the part of the picture with the tile's proportions is drawn, so it fills the tile
        // without being stretched.
        const QRectF source = VLKit::aspectFillSource(QSizeF(m_thumbnail.size()), area.size());
        painter.drawImage(area, m_thumbnail, source);
    }
    // Layers from the bottom up: the preset's two colours over the picture, then its background,
    // then its tint. Their order matters, because each one partly covers those before it.
    painter.fillRect(area, diagonal(area, withAlpha(t.c1, 0.55), withAlpha(t.c2, 0.35)));
    painter.fillRect(area, withAlpha(t.palette.bg.color(), t.palette.scrim * 0.5 + 0.45));
    const double tint = t.palette.tintOn * 0.8;
    painter.fillRect(area, diagonal(area, withAlpha(t.c1, tint), withAlpha(t.c2, tint)));
    painter.restore();

    // The name, shrinking to 0.6 of its size before it is cut short, and the check mark.
    const bool bold = t.selected || (m_preset.contrast && *m_preset.contrast > 0.5);
    const double size = 12 * m_preset.text.value_or(1);
    QFont font = VLKitFonts::system(std::max(1, int(std::lround(size))), bold ? QFont::Bold : QFont::DemiBold);
    // The check mark takes 9 pixels plus a gap of 4, and 8 more stay free at the sides: a chosen
    // tile 100 wide leaves 79 for the name.
    const int mark = t.selected ? 9 + 4 : 0;
    const int room = std::max(0, width() - 8 - mark);
    const int full = QFontMetrics(font).horizontalAdvance(text());
    // Rounded down so that the name really fits. At size 12 with room for 79, a name 100 wide gets
    // 9.48 and so 9 pixels; one 200 wide would need 4.74, is held at 7.2 and so 7, and is then cut
    // with an ellipsis. The size is kept at 1 or more, as a font needs a positive pixel size.
    if (full > room && full > 0)
        font.setPixelSize(std::max(1, int(std::floor(std::max(size * 0.6, size * room / full)))));
    const QFontMetrics metrics(font);
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, room);
    const int textWidth = metrics.horizontalAdvance(shown);
    const int total = textWidth + mark;
    // Name and check mark are centred as one group.
    int x = (width() - total) / 2;
    painter.setFont(font);
    painter.setPen(t.text);
    painter.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    if (t.selected) {
        const QImage check = VLSymbolIcons::image(QStringLiteral("checkmark"), 9, t.text, {}, devicePixelRatioF());
        const QSizeF checkSize = VLSymbolIcons::size(QStringLiteral("checkmark"), 9);
        painter.drawImage(QRectF(QPointF(x + textWidth + 4, (height() - checkSize.height()) / 2), checkSize), check);
    }

    if (t.selected) {
        const auto edge = VLKit::strokeInside(area, t.radius, 2);
        QLinearGradient across(area.topLeft(), area.topRight());
        across.setColorAt(0, t.c1);
        across.setColorAt(1, t.c2);
        painter.strokePath(VLKit::continuousRect(edge.rect, edge.radius), QPen(QBrush(across), 2));
    } else {
        // A preset with more contrast gets a stronger frame: from 0.1 at contrast 0 to 0.5 at
        // contrast 1. The line's colour follows the screen's scheme, not the preset's theme.
        const double opacity = m_preset.contrast ? *m_preset.contrast * 0.4 + 0.1 : 0.1;
        const auto edge = VLKit::strokeInside(area, t.radius, 1);
        painter.strokePath(
            VLKit::continuousRect(edge.rect, edge.radius), QPen(VLSystemColor::primary(screenDark, opacity), 1));
    }
}

VLSetChip::VLSetChip(const QString &id, const QString &name, QWidget *parent)
    : QAbstractButton(parent)
    , m_id(id)
{
    setObjectName(QStringLiteral("lookSetChip"));
    setText(name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    vlFollowLook(this);
}

QFont VLSetChip::chipFont() const
{
    return VLKitFonts::system(12, m_selected ? QFont::DemiBold : QFont::Normal);
}

// The chip does not select itself on a click; the tab's refresh decides. The semi-bold name can be
// wider, so the layout is told as well.
void VLSetChip::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    updateGeometry();
    update();
}

QSize VLSetChip::sizeHint() const
{
    const QFontMetrics metrics(chipFont());
    // Leaves 10 pixels on either side of the name and 5 above and below.
    return { metrics.horizontalAdvance(text()) + 20, metrics.height() + 10 };
}

void VLSetChip::paintEvent(QPaintEvent *)
{
    const bool dark = VLEnvironment::isDark(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    // A radius of half the height makes the ends round.
    const QPainterPath capsule = VLKit::continuousRect(area, area.height() / 2);
    if (m_selected)
        painter.fillPath(capsule, diagonal(area, Look::fillColor().resolve(dark), Look::fill2Color().resolve(dark)));
    else
        painter.fillPath(capsule, VLSystemColor::primary(dark, 0.07));
    painter.setFont(chipFont());
    painter.setPen(m_selected ? VLSystemColor::white() : VLSystemColor::primary(dark));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

VLLookThemesTab::VLLookThemesTab(VLLookSettings &screen)
    : QWidget(&screen)
    , m_screen(screen)
{
    setObjectName(QStringLiteral("lookThemesTab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto *chips = new QWidget;
    m_chipRow = new QHBoxLayout(chips);
    m_chipRow->setContentsMargins(0, 0, 0, 0);
    m_chipRow->setSpacing(6);
    // The stretch stays last and keeps the chips at the left; refresh inserts them in front of it.
    m_chipRow->addStretch(1);
    column->addWidget(vlSideScroll(chips));

    auto *grid = new QWidget;
    grid->setObjectName(QStringLiteral("lookPresetGrid"));
    m_grid = new QGridLayout(grid);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(10);
    m_grid->setVerticalSpacing(10);
    for (int c = 0; c < 3; ++c)
        m_grid->setColumnStretch(c, 1);
    column->addWidget(grid);

    connect(&Look::shared(), &Look::changed, this, &VLLookThemesTab::refresh);
    refresh();
}

// A set picked by chip wins as long as it still exists. Otherwise the first set holding a preset
// that is on is shown, then simply the first set. With no sets at all, value(0) returns a default
// one instead of reading past the end.
VLSkinSet VLLookThemesTab::currentSet() const
{
    const Look &look = Look::shared();
    const QList<VLSkinSet> sets = look.sets();
    if (const std::optional<QString> id = m_screen.setID()) {
        for (const VLSkinSet &set : sets) {
            if (set.id == *id)
                return set;
        }
    }
    for (const VLSkinSet &set : sets) {
        if (std::any_of(set.presets.cbegin(), set.presets.cend(), [&look](const VLPreset &p) { return look.isOn(p); }))
            return set;
    }
    return sets.value(0);
}

void VLLookThemesTab::refresh()
{
    const QList<VLSkinSet> sets = Look::shared().sets();
    if (sets != m_sets) {
        m_sets = sets;
        // A chip or tile may be the one whose click brought us here: it goes once the click is over.
        for (VLSetChip *chip : std::as_const(m_chips)) {
            chip->hide();
            chip->deleteLater();
        }
        m_chips.clear();
        for (int i = 0; i < sets.size(); ++i) {
            auto *chip = new VLSetChip(sets.at(i).id, sets.at(i).name);
            connect(chip, &QAbstractButton::clicked, this, [this, id = sets.at(i).id] {
                // Picking a set shows its presets; the look itself stays.
                m_screen.setSetID(id);
                // Called directly because picking a set changes the screen, not the Look, so the
                // connection to Look::changed would not bring it here.
                refresh();
            });
            m_chipRow->insertWidget(i, chip);
            m_chips << chip;
        }
        // The sets changed: the grid is rebuilt below, whatever set it showed.
        m_shownSet = QStringLiteral("\n");
    }
    const VLSkinSet set = currentSet();
    for (VLSetChip *chip : std::as_const(m_chips))
        chip->setSelected(chip->id() == set.id);
    // While the shown set stays the same the tiles are kept, along with their loaded pictures.
    if (set.id != m_shownSet)
        rebuildTiles(set);
}

void VLLookThemesTab::rebuildTiles(const VLSkinSet &set)
{
    m_shownSet = set.id;
    for (VLPresetTile *tile : std::as_const(m_tiles)) {
        // Taken out of the grid at once, so the new tiles find their cells free although the old
        // ones are deleted only later.
        m_grid->removeWidget(tile);
        tile->hide();
        tile->deleteLater();
    }
    m_tiles.clear();
    for (int i = 0; i < set.presets.size(); ++i) {
        // The click handler keeps its own copy, so it does not depend on the set passed in, which
        // is a local of refresh.
        const VLPreset preset = set.presets.at(i);
        auto *tile = new VLPresetTile(preset);
        connect(tile, &QAbstractButton::clicked, this, [preset] {
            Look &look = Look::shared();
            look.use(preset);
            look.publishEnvironment();
        });
        // Filled row by row: the fifth preset, index 4, lands in row 1, column 1.
        m_grid->addWidget(tile, i / 3, i % 3);
        m_tiles << tile;
    }
}
