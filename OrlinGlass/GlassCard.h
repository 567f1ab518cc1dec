#pragma once

#include "OrlinGlass/GlassBackground.h"

#include <optional>

// A view set on a glass background of a zone inside a rounded rectangle. Without a radius of its
// own the corners follow the card design: 16 under design 2, 14 otherwise.
class GlassCard : public GlassBackground
{
    Q_OBJECT
public:
    explicit GlassCard(QWidget *content, std::optional<qreal> radius = std::nullopt, GlassZone zone = GlassZone::cards,
        bool shadow = true, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    std::optional<qreal> givenRadius() const { return m_radius; }
    qreal radius() const; // the radius in force

protected:
    GlassShape currentShape() const override;

private:
    QWidget *m_content;
    std::optional<qreal> m_radius;
};

// Puts the glass background behind a view: the returned card holds the view and takes its place
// in a layout.
GlassCard *glassCard(QWidget *content, std::optional<qreal> radius = std::nullopt, GlassZone zone = GlassZone::cards,
    bool shadow = true);
