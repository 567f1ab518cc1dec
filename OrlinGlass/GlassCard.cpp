/*
 * Lays a content widget edge to edge over a glass background. The base gets an empty shape,
 * because currentShape builds one from the radius at each paint, which is how a design change
 * reaches the corners.
 */
#include "OrlinGlass/GlassCard.h"

#include <QVBoxLayout>

GlassCard::GlassCard(QWidget *content, std::optional<qreal> radius, GlassZone zone, bool shadow, QWidget *parent)
    : GlassBackground(zone, {}, shadow, parent)
    , m_content(content)
    , m_radius(radius)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content)
        layout->addWidget(content);
}

qreal GlassCard::radius() const
{
    if (m_radius)
        return *m_radius;
    return GlassLook::shared().design() == 2 ? 16 : 14;
}

GlassShape GlassCard::currentShape() const
{
    return roundedRectShape(radius());
}

GlassCard *glassCard(QWidget *content, std::optional<qreal> radius, GlassZone zone, bool shadow)
{
    // The parent is read first, because adding the content to the card's layout makes the card its
    // new parent.
    QWidget *parent = content ? content->parentWidget() : nullptr;
    return new GlassCard(content, radius, zone, shadow, parent);
}
