#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

// The outlines every rounded surface of the suite is drawn with, and the one conversion of a
// shadow's radius into a blur, shared by the view kit and the glass module.
namespace VLKit {

// How far the continuous corner eases into its straight edges, as a share of the radius. 0 gives
// a circular arc; 0.6 is the smooth corner the suite's surfaces use.
inline constexpr qreal cornerSmoothing = 0.6;

// A rounded rectangle with continuous corners: each corner starts easing in (1 + smoothing) × the
// radius before the corner, runs a circular arc in its middle and joins the straight edges with
// no jump in curvature. The radius is capped at half the shorter side; where the easing would not
// fit, the smoothing shrinks first. A radius of 0 or less gives the plain rectangle.
QPainterPath continuousRect(const QRectF &rect, qreal radius, qreal smoothing = cornerSmoothing);

// A stroke drawn inside a shape's edge: the shape inset by half the line width, the corner radius
// reduced by the same amount (never below 0).
struct InsetShape {
    QRectF rect;
    qreal radius = 0;
};
InsetShape strokeInside(const QRectF &rect, qreal radius, qreal lineWidth);
InsetShape inset(const QRectF &rect, qreal radius, qreal by);

// A tinted capsule filling `box`: the tint at `fill` times its own opacity inside, and a one-point
// outline at `outline` times it. The painter's opacity and render hints are left as they are.
void paintTintedCapsule(QPainter &p, const QRectF &box, const QColor &tint, qreal fill, qreal outline);

// The blur radius of a drop-shadow effect for a shadow of the given radius. A shadow's radius
// is about the spread of its Gaussian on either side, Qt's blur radius the whole fade, so every
// shadow of the suite goes through here and equal radii look alike.
inline qreal shadowBlur(qreal radius)
{
    return radius > 0 ? 2 * radius : 0;
}

} // namespace VLKit
