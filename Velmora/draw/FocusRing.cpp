/*
 * Strokes two nested outlines within a control's edge and then restores the painter's state.
 */
#include "Velmora/draw/FocusRing.h"

#include "Velmora/draw/Shapes.h"

#include <QPainter>
#include <QPen>

namespace VLKit {

void paintFocusRing(QPainter &painter, const QRectF &rect, qreal radius, const QColor &accent)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(1);
    painter.setBrush(Qt::NoBrush);
    const InsetShape band = strokeInside(rect, radius, focusRingWidth);
    painter.setPen(QPen(accent, focusRingWidth));
    painter.drawPath(continuousRect(band.rect, band.radius));
    // The line begins where the band ends: at radius 10 the band covers 0 to 2 from the edge, the
    // line, inset by 2.5 with radius 7.5, 2 to 3.
    const InsetShape inside = inset(rect, radius, focusRingWidth);
    const InsetShape line = strokeInside(inside.rect, inside.radius, 1);
    painter.setPen(QPen(QColor(255, 255, 255, 200), 1));
    painter.drawPath(continuousRect(line.rect, line.radius));
    painter.restore();
}

} // namespace VLKit
