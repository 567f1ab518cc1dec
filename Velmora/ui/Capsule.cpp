/*
 * Lays out and paints a small capsule for widgets that others own. A caller puts its parts in the
 * layout from row, then calls paint from its own paint event, before anything that must show on
 * top. Fill and edge both round off at half the height, and both colours pass through withAlpha.
 */
#include "Velmora/ui/Capsule.h"

#include "Velmora/look/PaletteBox.h"
#include "Velmora/ui/KitGeometry.h"
#include "Velmora/ui/SystemColors.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QWidget>

namespace {

constexpr int padX = 8;
constexpr int padY = 3;
constexpr qreal strokeWidth = 0.5;
constexpr qreal strokeAlpha = 0.22;

} // namespace

namespace VLCapsule {

QHBoxLayout *row(QWidget *owner, int spacing)
{
    auto *layout = new QHBoxLayout(owner);
    layout->setContentsMargins(padX, padY, padX, padY);
    layout->setSpacing(spacing);
    return layout;
}

void paint(QWidget *owner, const QColor &ink, qreal fillAlpha)
{
    QPainter painter(owner);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(owner->rect());
    painter.fillPath(VLKit::continuousRect(area, area.height() / 2), withAlpha(ink, fillAlpha));
    const VLKit::InsetShape edge = VLKit::strokeInside(area, area.height() / 2, strokeWidth);
    painter.setPen(QPen(withAlpha(ink, strokeAlpha), strokeWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(VLKit::continuousRect(edge.rect, edge.radius));
}

QColor secondaryInk(bool dark)
{
    return VLInk(VLInkLevel::secondary).resolve(dark).value_or(VLSystemColor::primary(dark, 0.5));
}

QColor withAlpha(QColor color, qreal alpha)
{
    // Ink that is already translucent stays in proportion: alpha 0.5 at the edge's 0.22 gives
    // 0.11.
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

} // namespace VLCapsule
