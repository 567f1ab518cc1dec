#include "Velmora/ui/Sparkline.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

VLSparkline::VLSparkline(const QList<double> &values, std::optional<double> top, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_values(values)
    , m_top(top)
    , m_color(color)
{
    setObjectName(QStringLiteral("vlSparkline"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void VLSparkline::setValues(const QList<double> &values, std::optional<double> top)
{
    m_values = values;
    m_top = top;
    update();
}

void VLSparkline::setColor(const QColor &color)
{
    m_color = color;
    update();
}

double VLSparkline::scale(const QList<double> &values, std::optional<double> top)
{
    double s = 1.15;
    if (top) {
        s = *top;
    } else {
        // Over the finite values only: a gap that is not a number or an infinity would make the
        // scale not a number or infinite and flatten the line against one edge.
        std::optional<double> largest;
        for (double v : values) {
            if (std::isfinite(v) && (!largest || v > *largest))
                largest = v;
        }
        if (largest)
            s = std::min(1.15 * *largest, std::numeric_limits<double>::max());
    }
    // Written so that a top that is not a number falls to the floor too.
    return s > 0.001 ? s : 0.001;
}

QList<QPointF> VLSparkline::points(const QList<double> &values, std::optional<double> top, const QSizeF &size)
{
    const double s = scale(values, top);
    const qsizetype n = values.size();
    const double divisor = n > 1 ? double(n - 1) : 1.0;
    QList<QPointF> out;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        // A share that is negative or not a number lies on the bottom edge.
        const double share = values[i] / s;
        const double v = share >= 0 ? std::min(share, 1.0) : 0.0;
        out << QPointF(size.width() * double(i) / divisor, size.height() - size.height() * v);
    }
    return out;
}

QPainterPath VLSparkline::line(const QList<QPointF> &points)
{
    QPainterPath path;
    for (qsizetype i = 0; i < points.size(); ++i)
        i == 0 ? path.moveTo(points[i]) : path.lineTo(points[i]);
    return path;
}

QPainterPath VLSparkline::area(const QList<QPointF> &points, const QSizeF &size)
{
    QPainterPath path = line(points);
    if (points.isEmpty())
        return path;
    path.lineTo(size.width(), size.height());
    path.lineTo(0, size.height());
    path.closeSubpath();
    return path;
}

void VLSparkline::paintEvent(QPaintEvent *)
{
    const QSizeF size = this->size();
    const QList<QPointF> pts = points(m_values, m_top, size);
    if (pts.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient wash(0, 0, 0, size.height());
    QColor top = m_color;
    top.setAlphaF(0.3f);
    QColor bottom = m_color;
    bottom.setAlphaF(0.02f);
    wash.setColorAt(0, top);
    wash.setColorAt(1, bottom);
    p.fillPath(area(pts, size), wash);
    QPen pen(m_color, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    p.strokePath(line(pts), pen);
}
