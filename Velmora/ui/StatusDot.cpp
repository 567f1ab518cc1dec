/*
 * Paints a round dot with a glow from a drop shadow effect. The dot resolves its live colour on
 * each paint, but the effect stores a plain colour, so restyle() must refresh it whenever the look
 * or the dot's colour changes.
 */
#include "Velmora/ui/StatusDot.h"

#include "Velmora/draw/Shapes.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/SystemColors.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>

#include <cmath>

namespace {

// Wraps a plain colour as a live one that ignores the palette, so both kinds share one path.
VLLiveColor fixed(const QColor &color)
{
    const VLRGB rgb = VLRGB::fromColor(color);
    return vlLive([rgb](const VLPalette &) { return rgb; });
}

} // namespace

VLStatusDot::VLStatusDot(const QColor &color, qreal size, QWidget *parent)
    : VLStatusDot(fixed(color), size, parent)
{ }

VLStatusDot::VLStatusDot(const VLLiveColor &color, qreal size, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
    , m_size(size)
{
    setObjectName(QStringLiteral("vlStatusDot"));
    // A fractional size gets a whole frame: 7.5 gives a side of 8, while the circle stays 7.5
    // across.
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    // The glow spreads beyond the dot's frame without taking room in the layout.
    auto *glow = new QGraphicsDropShadowEffect;
    glow->setOffset(0, 0);
    glow->setBlurRadius(VLKit::shadowBlur(3));
    setGraphicsEffect(glow);
    vlFollowLook(this, [this] { restyle(); });
}

void VLStatusDot::setColor(const VLLiveColor &color)
{
    m_color = color;
    restyle();
    update();
}

void VLStatusDot::setColor(const QColor &color)
{
    setColor(fixed(color));
}

QColor VLStatusDot::color() const
{
    return m_color.resolve(VLEnvironment::isDark(this));
}

QSize VLStatusDot::sizeHint() const
{
    return size();
}

void VLStatusDot::restyle()
{
    auto *glow = qobject_cast<QGraphicsDropShadowEffect *>(graphicsEffect());
    // The widget owns its effect and another may have replaced the glow; then there is nothing to
    // tint.
    if (!glow)
        return;
    QColor c = color();
    c.setAlphaF(0.6f);
    glow->setColor(c);
}

void VLStatusDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 0, m_size, m_size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color());
    painter.drawEllipse(circle);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(VLSystemColor::white(0.6), 1));
    // Half the pen's width inwards, so the ring's outer edge meets the dot's edge and is not
    // clipped by the frame.
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
}
