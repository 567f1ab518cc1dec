#include "Velmora/ui/KitGeometry.h"

#include "Velmora/look/VLRGB.h"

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

qreal corner(qreal base, double radiusScale)
{
    return base * std::max(0.0, radiusScale);
}

qreal space(qreal base, double density)
{
    return base * std::max(0.0, density);
}

PanelFillStyle panelFill(double contrast, bool dark)
{
    PanelFillStyle s;
    s.borderOpacity = contrast * 0.3 + (dark ? 0.12 : 0.10);
    s.borderWidth = contrast + 1;
    s.highlightInset = contrast + 0.5;
    s.highlightWidth = 1;
    s.highlightTop = dark ? 0.22 : 0.9;
    s.highlightBottom = dark ? 0.04 : 0.25;
    return s;
}

InsetShape inset(const QRectF &rect, qreal radius, qreal by)
{
    return { rect.adjusted(by, by, -by, -by), std::max<qreal>(0, radius - by) };
}

InsetShape strokeInside(const QRectF &rect, qreal radius, qreal lineWidth)
{
    return inset(rect, radius, lineWidth / 2);
}

ButtonMetrics primaryButton(double density, double radiusScale, bool pressed)
{
    ButtonMetrics s;
    s.padX = space(16, density);
    s.padY = space(9, density);
    s.radius = corner(10, radiusScale);
    s.opacity = pressed ? 0.75 : 1;
    s.shadowRadius = pressed ? 2 : 8;
    s.shadowOpacity = 0.35;
    s.shadowOffsetY = 3;
    return s;
}

ButtonMetrics secondaryButton(double density, double radiusScale, double contrast, bool pressed)
{
    ButtonMetrics s;
    s.padX = space(12, density);
    s.padY = space(8, density);
    s.radius = corner(10, radiusScale);
    s.backgroundOpacity = pressed ? 1 : 0.62;
    s.borderOpacity = contrast * 0.3 + 0.1;
    return s;
}

qreal chipOpacity(double contrast)
{
    return contrast * 0.08 + 0.12;
}

int litBars(int level)
{
    return std::clamp(level, 0, signalBarCount);
}

bool barLit(int index, int level)
{
    return index >= 0 && index < litBars(level);
}

QSizeF barSize(int index)
{
    return { 4, 5 + 3.0 * index };
}

QSizeF signalBarsSize()
{
    return { signalBarCount * barSize(0).width() + (signalBarCount - 1) * barSpacing,
        barSize(signalBarCount - 1).height() };
}

Wall wall(const QString &word)
{
    if (word == u"white")
        return Wall::White;
    if (word == u"black")
        return Wall::Black;
    return Wall::Gradient;
}

Veil snapshotVeil(bool dark)
{
    const VLRGB A = VLRGB::fromHex(dark ? u"#221E1C" : u"#898786");
    const VLRGB B = VLRGB::fromHex(dark ? u"#B5B4B2" : u"#F3F0EF");
    const std::array<double, 3> ca { A.r, A.g, A.b };
    const std::array<double, 3> cb { B.r, B.g, B.b };
    std::array<double, 3> a {};
    std::array<double, 3> c {};
    for (int k = 0; k < 3; ++k) {
        a[k] = ca[k] - cb[k] + 1;
        c[k] = a[k] > 0 ? ca[k] / a[k] : 0;
    }
    return { c[0], c[1], c[2], a[0] };
}

QColor Veil::color() const
{
    return QColor::fromRgbF(float(std::clamp(r, 0.0, 1.0)), float(std::clamp(g, 0.0, 1.0)),
        float(std::clamp(b, 0.0, 1.0)), float(std::clamp(a, 0.0, 1.0)));
}

QRectF aspectFillSource(const QSizeF &image, const QSizeF &area)
{
    if (image.isEmpty() || area.isEmpty())
        return {};
    const qreal scale = std::max(area.width() / image.width(), area.height() / image.height());
    const QSizeF shown(area.width() / scale, area.height() / scale);
    return { (image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2, shown.width(),
        shown.height() };
}

QRectF aspectFit(const QSizeF &image, const QRectF &box)
{
    if (image.isEmpty() || box.isEmpty())
        return {};
    const qreal scale = std::min(box.width() / image.width(), box.height() / image.height());
    const QSizeF size = image * scale;
    return { box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(), size.height() };
}

} // namespace VLKit
