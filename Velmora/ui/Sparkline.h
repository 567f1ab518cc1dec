#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QSizeF>
#include <QWidget>

#include <optional>

// A filled line chart of a series that fills the whole frame it is given: the area under the line
// washed in the colour (0.3 opacity at the top fading to 0.02 at the bottom), the line over it.
class VLSparkline : public QWidget
{
    Q_OBJECT
public:
    VLSparkline(const QList<double> &values, std::optional<double> top, const QColor &color, QWidget *parent = nullptr);

    const QList<double> &values() const { return m_values; }
    std::optional<double> top() const { return m_top; }
    void setValues(const QList<double> &values, std::optional<double> top);
    void setColor(const QColor &color);

    // The value at the top edge: `top`, else 1.15 × the largest finite value (1.15 with none),
    // held to the largest double; 0.001 when that is not above 0.001 or not a number.
    static double scale(const QList<double> &values, std::optional<double> top);
    // Point i of n at x = width × i / (n − 1) and y = height × (1 − value / scale), the share
    // capped at 1; a negative share or one that is not a number is 0.
    static QList<QPointF> points(const QList<double> &values, std::optional<double> top, const QSizeF &size);
    // The line, and the area under it closed along the bottom edge.
    static QPainterPath line(const QList<QPointF> &points);
    static QPainterPath area(const QList<QPointF> &points, const QSizeF &size);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<double> m_values;
    std::optional<double> m_top;
    QColor m_color;
};
