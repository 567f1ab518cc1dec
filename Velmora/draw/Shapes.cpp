#include "Velmora/draw/Shapes.h"

#include <QPainter>
#include <QPen>
#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>

namespace VLKit {

namespace {

struct Corner {
    QPointF at; // the rectangle's corner
    QPointF back; // unit vector from the corner back along the edge the path arrives on
    QPointF ahead; // unit vector from the corner along the edge the path leaves on
};

QPointF local(const Corner &c, qreal u, qreal v)
{
    return c.at + u * c.back + v * c.ahead;
}

QPointF unit(QPointF v)
{
    const qreal n = std::hypot(v.x(), v.y());
    return n > 0 ? v / n : QPointF();
}

} // namespace

QPainterPath continuousRect(const QRectF &rectIn, qreal radius, qreal smoothing)
{
    const QRectF rect = rectIn.normalized();
    QPainterPath path;
    const qreal budget = std::min(rect.width(), rect.height()) / 2;
    qreal r = std::min(radius, budget);
    if (!(r > 0)) {
        path.addRect(rect);
        return path;
    }
    qreal xi = std::clamp(smoothing, 0.0, 1.0);
    // Ease-in length along each edge; when it does not fit, smooth less rather than shrink the arc.
    if ((1 + xi) * r > budget)
        xi = std::max(0.0, budget / r - 1);
    const qreal p = (1 + xi) * r;

    const qreal arc = qDegreesToRadians(90 * (1 - xi)); // the circular part in the middle
    const qreal chord = std::sin(arc / 2) * r * std::sqrt(2.0);
    const qreal alpha = qDegreesToRadians(45 * xi);
    const qreal toArc = r * std::tan(alpha / 2);
    const qreal c = toArc * std::cos(alpha);
    const qreal d = c * std::tan(alpha);
    const qreal b = (p - chord - c - d) / 3;
    const qreal a = 2 * b;

    // One corner in its own frame: u runs back along the arriving edge, v along the leaving edge;
    // the arc's centre is (r, r).
    const QPointF c1(p - a - b - c, d);
    const QPointF c2(d, p - a - b - c);
    const QPointF centre(r, r);
    const qreal k = 4.0 / 3.0 * std::tan(arc / 4) * r;
    auto tangent = [&](QPointF at) {
        const QPointF radial = at - centre;
        QPointF t(-radial.y(), radial.x());
        if (QPointF::dotProduct(t, c2 - c1) < 0)
            t = -t;
        return unit(t);
    };
    const QPointF arcCtl1 = c1 + k * tangent(c1);
    const QPointF arcCtl2 = c2 - k * tangent(c2);

    const qreal l = rect.left(), t = rect.top(), rt = rect.right(), bt = rect.bottom();
    const std::array<Corner, 4> corners { {
        { { rt, t }, { -1, 0 }, { 0, 1 } },
        { { rt, bt }, { 0, -1 }, { -1, 0 } },
        { { l, bt }, { 1, 0 }, { 0, -1 } },
        { { l, t }, { 0, 1 }, { 1, 0 } },
    } };

    path.moveTo(local(corners[3], 0, p));
    for (const Corner &corner : corners) {
        path.lineTo(local(corner, p, 0));
        path.cubicTo(local(corner, p - a, 0), local(corner, p - a - b, 0), local(corner, c1.x(), c1.y()));
        path.cubicTo(local(corner, arcCtl1.x(), arcCtl1.y()), local(corner, arcCtl2.x(), arcCtl2.y()),
            local(corner, c2.x(), c2.y()));
        path.cubicTo(local(corner, 0, p - a - b), local(corner, 0, p - a), local(corner, 0, p));
    }
    path.closeSubpath();
    return path;
}

InsetShape inset(const QRectF &rect, qreal radius, qreal by)
{
    return { rect.adjusted(by, by, -by, -by), std::max<qreal>(0, radius - by) };
}

InsetShape strokeInside(const QRectF &rect, qreal radius, qreal lineWidth)
{
    return inset(rect, radius, lineWidth / 2);
}

void paintTintedCapsule(QPainter &p, const QRectF &box, const QColor &tint, qreal fill, qreal outline)
{
    const QPainterPath capsule = continuousRect(box, box.height() / 2);
    const qreal base = tint.alphaF();
    QColor color = tint;
    color.setAlphaF(float(base * fill));
    p.fillPath(capsule, color);
    color.setAlphaF(float(base * outline));
    p.setPen(QPen(color, 1));
    p.drawPath(capsule);
}

} // namespace VLKit
