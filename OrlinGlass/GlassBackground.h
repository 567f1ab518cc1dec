#pragma once

#include "OrlinGlass/GlassLook.h"

#include <QPainterPath>
#include <QWidget>

#include <functional>

class QGraphicsDropShadowEffect;

// The outline of a glass background, drawn into a rectangle and inset by some points (the inner
// border is the shape inset by half its width).
using GlassShape = std::function<QPainterPath(const QRectF &rect, qreal inset)>;
GlassShape roundedRectShape(qreal radius);

// The glass background of a card or panel: the zone's fill at the zone's glass level over the
// material, the design's highlight, a hairline border and the design's drop shadow. It follows the
// glass look, the system look and the appearance.
class GlassBackground : public QWidget
{
    Q_OBJECT
public:
    GlassBackground(GlassZone zone, GlassShape shape, bool shadow = true, QWidget *parent = nullptr);

    GlassZone zone() const { return m_zone; }
    bool shadow() const { return m_shadow; }
    void setZone(GlassZone zone);
    void setShadow(bool on);

    // The drop shadow of a design: colour (clear without a shadow), blur radius and y offset.
    struct Shadow {
        QColor color;
        qreal radius;
        qreal offsetY;
    };
    static Shadow shadowFor(int design, bool shadow, GlassScheme scheme);

    // Draws every layer but the shadow.
    static void paint(
        QPainter &painter, const QRectF &rect, GlassZone zone, const GlassShape &shape, GlassScheme scheme);

protected:
    virtual GlassShape currentShape() const { return m_shape; }
    void paintEvent(QPaintEvent *event) override;

private:
    void updateShadow();

    GlassZone m_zone;
    GlassShape m_shape;
    bool m_shadow;
    QGraphicsDropShadowEffect *m_effect;
};
