/*
 * Paints the building blocks of the pairing panel: the QR card, a surface filled by its caller, a
 * status dot and a button with a symbol and a title. Scheme-dependent colours are looked up at
 * paint time, so a change of scheme needs a repaint and no stored colours. The QR card also keeps
 * a cache: setCode() drops the blurred picture when the image changes, and the next paint in the
 * closed state makes it again through card().
 */
#include "Velmora/devices/views/PairPieces.h"

#include "Velmora/draw/Shapes.h"
#include "Velmora/look/Look.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Focus.h"
#include "Velmora/ui/KitImage.h"
#include "Velmora/ui/LookGear.h"
#include "Velmora/ui/SymbolIcons.h"
#include "Velmora/ui/SystemColors.h"

#include <QEvent>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Twice this padding plus the code's 244 points makes the card's 268, so the three numbers have to
// change together.
constexpr int cardPadding = 12;
constexpr qreal cardRadius = 18;
constexpr qreal spinnerSide = 32;
constexpr int allowPadX = 20;
constexpr int allowPadY = 10;
constexpr int glyphGap = 6;

// How far the closed card's blur reaches past its edge: three standard deviations.
int blurReach(qreal scale)
{
    // The result is in device pixels, rounded up so the margin is not cut short: 33 at scale 1,
    // and 49.5 becomes 50 at scale 1.5.
    return int(std::ceil(3 * VLPairQr::closedBlur * scale));
}

} // namespace

// --- VLPairQr

VLPairQr::VLPairQr(QWidget *parent)
    : QWidget(parent)
    , m_spinner(new VLWorking(std::nullopt, spinnerSide, this))
{
    setObjectName(QStringLiteral("pair-qr"));
    setFixedSize(side, side);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(m_spinner, 0, 0, Qt::AlignCenter);
}

// Images are compared by cache key, not by pixels: copies of one QImage share a key, so passing
// the same image again costs no repaint, while an equal image built anew counts as a change. Null
// images all have the key 0. Opening or closing entry repaints but keeps the blurred card, which
// depends on the image and not on that state.
void VLPairQr::setCode(const std::optional<QImage> &image, bool open)
{
    const QImage next = image.value_or(QImage());
    if (next.cacheKey() != m_image.cacheKey() || open != m_open) {
        if (next.cacheKey() != m_image.cacheKey())
            m_blurred = QImage();
        m_image = next;
        m_open = open;
        update();
    }
    // This must follow the assignment above, since showsCode() reads m_image.
    m_spinner->setVisible(!showsCode());
}

// The white card with the code on it, `scale` device pixels a point. The modules keep their hard
// edges: the image is scaled by the nearest pixel.
QImage VLPairQr::card(qreal scale) const
{
    // At scale 2 the card takes 536 pixels and the reach 66 on each side, so the picture is 668
    // pixels square.
    const int reach = blurReach(scale);
    const int pixels = int(std::ceil(side * scale));
    QImage out(pixels + 2 * reach, pixels + 2 * reach, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    // The reach is already in device pixels, so the shift comes before the scaling; after both,
    // the drawing below is in points from the card's corner.
    p.translate(reach, reach);
    p.scale(scale, scale);
    p.fillPath(VLKit::continuousRect(QRectF(0, 0, side, side), cardRadius), Qt::white);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRectF(cardPadding, cardPadding, codeSide, codeSide), m_image);
    return out;
}

void VLPairQr::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, side, side);
    if (!showsCode()) {
        p.fillPath(VLKit::continuousRect(box, cardRadius), VLSystemColor::primary(VLEnvironment::isDark(this), 0.06));
        return;
    }
    const qreal scale = devicePixelRatioF();
    if (m_open) {
        p.fillPath(VLKit::continuousRect(box, cardRadius), Qt::white);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(QRectF(cardPadding, cardPadding, codeSide, codeSide), m_image);
        return;
    }
    // The blur fades the card's edges out rather than keeping them opaque: it runs over a
    // transparent margin around the card.
    if (m_blurred.isNull() || m_blurredScale != scale) {
        // The radius is scaled too, because the blur works on device pixels. The pixel ratio set
        // next makes the picture draw at its size in points.
        m_blurred = VLKitImage::blurred(card(scale), closedBlur * scale);
        m_blurred.setDevicePixelRatio(scale);
        m_blurredScale = scale;
    }
    // Back to points from the rounded pixel reach, so the card's corner lands on the widget's
    // origin: at scale 1.5 that is 50 / 1.5, about 33.3, not 33.
    const qreal reach = blurReach(scale) / scale;
    p.setOpacity(closedOpacity);
    p.drawImage(QPointF(-reach, -reach), m_blurred);
}

void VLPairQr::changeEvent(QEvent *event)
{
    if (event->type() == VLEnvironment::changeEvent())
        update();
    QWidget::changeEvent(event);
}

// --- VLPairSurface

VLPairSurface::VLPairSurface(Paint paint, QWidget *parent)
    : QWidget(parent)
    , m_paint(std::move(paint))
{ }

// The painter is handed over with antialiasing on, and the function is called without a check, so
// it must not be empty.
void VLPairSurface::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    m_paint(p, QRectF(rect()), VLEnvironment::isDark(this));
}

// --- VLPairDot

VLPairDot::VLPairDot(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(8, 8);
    vlFollowLook(this);
}

void VLPairDot::setGood(bool good)
{
    if (m_good == good)
        return;
    m_good = good;
    update();
}

QColor VLPairDot::color() const
{
    const bool dark = VLEnvironment::isDark(this);
    return m_good ? VLSystemColor::green(dark) : VLSystemColor::orange(dark);
}

void VLPairDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color());
    p.drawEllipse(QRectF(rect()));
}

// --- VLPairButton

VLPairButton::VLPairButton(
    Kind kind, const QString &symbol, const QColor &accent, double pointSize, QFont::Weight weight, QWidget *parent)
    : QAbstractButton(parent)
    , m_kind(kind)
    , m_symbol(symbol)
    , m_accent(accent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    vlPressOnReturn(this);
    // Size and weight are captured by value because the callback can run after the constructor has
    // returned. A new font changes the size hint, so the layout has to be told.
    vlFollowLook(this, [this, pointSize, weight] {
        setFont(Look::shared().font(pointSize, weight, Look::FontDesign::Rounded));
        updateGeometry();
    });
}

QSizeF VLPairButton::glyphSize() const
{
    // The symbol follows the font through the height of its capitals: a cap height of 10 asks for
    // a symbol height of 13.5.
    return VLSymbolIcons::size(m_symbol, QFontMetricsF(font()).capHeight() * 1.35);
}

// The label's width is the symbol, the gap and the title. With a symbol 14 wide and a title of 50,
// that is 70, and a filled button becomes 110 wide. paintEvent() measures the label in the same
// way, so the two must stay in step.
QSize VLPairButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const QSizeF glyph = glyphSize();
    const qreal width = glyph.width() + glyphGap + metrics.horizontalAdvance(text());
    const qreal height = std::max(glyph.height(), metrics.height());
    // A plain button keeps a little room for the focus ring around its label.
    const int padX = m_kind == Kind::filled ? allowPadX : 4;
    const int padY = m_kind == Kind::filled ? allowPadY : 2;
    return { int(std::ceil(width)) + 2 * padX, int(std::ceil(height)) + 2 * padY };
}

QColor VLPairButton::ink() const
{
    return m_kind == Kind::filled ? QColor(Qt::white) : m_accent;
}

void VLPairButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    // Half the height turns the filled box into a capsule; the plain kind uses its radius for the
    // focus ring alone.
    const qreal radius = m_kind == Kind::filled ? box.height() / 2 : 6;
    if (!isEnabled())
        p.setOpacity(0.6);
    else if (isDown())
        p.setOpacity(0.75);
    if (m_kind == Kind::filled)
        p.fillPath(VLKit::continuousRect(box, radius), m_accent);

    const QFontMetricsF metrics(font());
    const QSizeF glyph = glyphSize();
    const qreal width = glyph.width() + glyphGap + metrics.horizontalAdvance(text());
    // The label is centred as one unit, so any width beyond the size hint is shared between both
    // sides.
    qreal x = box.center().x() - width / 2;
    const QImage picture
        = VLSymbolIcons::image(m_symbol, glyph.height(), ink(), std::nullopt, std::max<qreal>(1, devicePixelRatioF()));
    p.drawImage(QPointF(x, box.center().y() - glyph.height() / 2), picture);
    x += glyph.width() + glyphGap;
    p.setFont(font());
    p.setPen(ink());
    p.drawText(QRectF(x, box.top(), box.right() - x, box.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    // The dimming of a disabled or pressed button must not reach the focus ring.
    p.setOpacity(1);
    vlPaintFocus(p, this, box, radius);
}
