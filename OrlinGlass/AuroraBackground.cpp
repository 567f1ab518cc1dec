/*
 * Paints a window-sized background from back to front: material, base colour, glows, veil. Each
 * paint reads the shared look and the scheme afresh, so the widget stores no colours, and the
 * glows are rebuilt from the current size.
 */
#include "OrlinGlass/AuroraBackground.h"

#include "OrlinGlass/GlassLook.h"
#include "OrlinGlass/VisualEffect.h"

#include <QPainter>
#include <QPainterPath>

AuroraBackground::AuroraBackground(QWidget *parent)
    : QWidget(parent)
{
    redrawOnGlassChanges(this);
}

QRadialGradient AuroraBackground::glow(const QColor &color, qreal x, qreal y, qreal r, qreal a, const QSizeF &size)
{
    // Maps -1 to 1 onto the view. In a view of 1000 by 800, x -0.85 falls at 75 and y 1.25 at 900,
    // below the bottom edge, so only the upper part of that glow shows.
    const QPointF centre(size.width() * (x + 1) / 2, size.height() * (y + 1) / 2);
    QRadialGradient gradient(centre, r * 0.6);
    QColor inner = color;
    inner.setAlphaF(float(a));
    QColor outer = color;
    outer.setAlphaF(0);
    gradient.setColorAt(0, inner);
    gradient.setColorAt(1, outer);
    return gradient;
}

QList<QRadialGradient> AuroraBackground::glows(const QSizeF &size)
{
    return glows(size, glassScheme());
}

QList<QRadialGradient> AuroraBackground::glows(const QSizeF &size, GlassScheme scheme)
{
    const bool dark = scheme == GlassScheme::dark;
    // Radii scale with the shorter side. At 1000 by 800 the first glow gets r = 920, which glow
    // turns into a radius of 552.
    const qreal m = std::min(size.width(), size.height());
    return {
        glow(GlassLook::shared().accent(), -0.85, -1, 1.15 * m, dark ? 0.38 : 0.28, size),
        glow(GlassPalette::accent2(), 1, -0.8, 1.05 * m, dark ? 0.26 : 0.22, size),
        glow(GlassPalette::accent3(), 0.2, 1.25, 1.3 * m, dark ? 0.28 : 0.24, size),
    };
}

void AuroraBackground::paintEvent(QPaintEvent *)
{
    const GlassLook &look = GlassLook::shared();
    const GlassScheme scheme = glassScheme();
    const double g = look.glass(GlassZone::window);
    const QRectF area(rect());

    QPainter painter(this);
    if (g > 0) {
        QPainterPath whole;
        whole.addRect(area);
        VisualEffect::paint(painter, whole, VisualEffect::Material::underWindowBackground, scheme);
    }
    QColor base = GlassPalette::tokens(scheme).auroraBase;
    // The base gives up as much opacity as the glass level: level 0.35 leaves it at 0.65, and
    // level 0 makes it fully opaque.
    base.setAlphaF(float(1 - g));
    painter.fillRect(area, base);
    for (const QRadialGradient &gradient : glows(area.size()))
        painter.fillRect(area, gradient);
    painter.fillRect(area, look.veil());
}
