/*
 * Draws a glass panel inside an arbitrary outline and keeps a drop shadow effect in step with it.
 * The two parts update separately: paintEvent hands the current zone, shape and scheme to the
 * static paint, while updateShadow pushes the values of shadowFor into the effect. Both read the
 * shared look when they run, so the widget stores only its zone, shape and shadow switch.
 */
#include "OrlinGlass/GlassBackground.h"

#include "OrlinGlass/VisualEffect.h"
#include "Velmora/draw/Shapes.h"
#include "platform/Appearance.h"

#include <QGraphicsDropShadowEffect>
#include <QLinearGradient>
#include <QPainter>

GlassShape roundedRectShape(qreal radius)
{
    // The radius shrinks with the inset so that inner and outer corners stay concentric: radius 14
    // at inset 0.5 becomes 13.5. It stops at 0 when the inset exceeds the radius.
    return [radius](const QRectF &rect, qreal inset) {
        const qreal r = std::max<qreal>(0, radius - inset);
        return VLKit::continuousRect(rect.adjusted(inset, inset, -inset, -inset), r);
    };
}

GlassBackground::GlassBackground(GlassZone zone, GlassShape shape, bool shadow, QWidget *parent)
    : QWidget(parent)
    , m_zone(zone)
    , m_shape(std::move(shape))
    , m_shadow(shadow)
    , m_effect(new QGraphicsDropShadowEffect(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setGraphicsEffect(m_effect);
    redrawOnGlassChanges(this);
    // The shadow's values live in the effect and are not read by paintEvent, so a repaint alone
    // would leave them stale after a look or appearance change.
    connect(&GlassLook::shared(), &GlassLook::changed, this, &GlassBackground::updateShadow);
    connect(&Appearance::shared(), &Appearance::changed, this, &GlassBackground::updateShadow);
    updateShadow();
}

void GlassBackground::setZone(GlassZone zone)
{
    m_zone = zone;
    update();
}

void GlassBackground::setShadow(bool on)
{
    m_shadow = on;
    updateShadow();
}

GlassBackground::Shadow GlassBackground::shadowFor(int design, bool shadow, GlassScheme scheme)
{
    // Only design 2 tells the schemes apart, with 0.45 in dark and 0.12 in light. Every other
    // design number gets 0.08 in both, along with the smaller radius and offset.
    const bool deep = design == 2;
    double alpha = 0;
    if (shadow)
        alpha = deep ? (scheme == GlassScheme::dark ? 0.45 : 0.12) : 0.08;
    return { GlassPalette::fromHex(0x0A1432u, alpha), deep ? 16.0 : 10.0, deep ? 8.0 : 6.0 };
}

void GlassBackground::updateShadow()
{
    const Shadow s = shadowFor(GlassLook::shared().design(), m_shadow, glassScheme());
    m_effect->setColor(s.color);
    m_effect->setBlurRadius(VLKit::shadowBlur(s.radius));
    m_effect->setOffset(0, s.offsetY);
    // With the shadow off the colour has alpha 0, and the effect is switched off instead of
    // rendering an invisible shadow.
    m_effect->setEnabled(s.color.alpha() > 0);
}

void GlassBackground::paint(
    QPainter &painter, const QRectF &rect, GlassZone zone, const GlassShape &shape, GlassScheme scheme)
{
    const GlassLook &look = GlassLook::shared();
    const bool dark = scheme == GlassScheme::dark;
    const GlassPalette::Tokens &tokens = GlassPalette::tokens(scheme);
    const double g = look.glass(zone);
    const QPainterPath outline = shape(rect, 0);

    // The caller's painter gets its pen, brush and hints back at the end. The order of the layers
    // matters, since each is drawn over the one before.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (g > 0)
        VisualEffect::paint(painter, outline, VisualEffect::Material::ultraThin, scheme);
    QColor fill = zone == GlassZone::cards ? tokens.card : tokens.panel;
    // The token's own alpha is scaled down by the glass level: alpha 0.8 at level 0.22 becomes
    // 0.624. At level 0 there is no material and the fill keeps its full token alpha.
    fill.setAlphaF(float(fill.alphaF() * (1 - g)));
    painter.fillPath(outline, fill);

    if (look.design() == 2) {
        // The gloss fades out at the vertical centre, so the lower half stays plain.
        QLinearGradient gloss(rect.topLeft(), QPointF(rect.left(), rect.center().y()));
        QColor top = tokens.highlight;
        top.setAlphaF(float(top.alphaF() * (dark ? 0.35 : 0.9)));
        gloss.setColorAt(0, top);
        gloss.setColorAt(1, Qt::transparent);
        painter.fillPath(outline, gloss);
    }

    // An inset of half the pen width keeps the 1 wide line inside the outline.
    const QPainterPath border = shape(rect, 0.5);
    painter.strokePath(border, QPen(GlassLook::stroke(scheme), 1));

    if (look.design() == 1) {
        // The highlight runs down the border over the top 12 percent of the height: on a panel 100
        // high it is gone at 12.
        QLinearGradient hairline(rect.topLeft(), QPointF(rect.left(), rect.top() + rect.height() * 0.12));
        hairline.setColorAt(0, tokens.highlight);
        hairline.setColorAt(1, Qt::transparent);
        painter.strokePath(border, QPen(QBrush(hairline), 1));
    }
    painter.restore();
}

void GlassBackground::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_zone, currentShape(), glassScheme());
}
