#include "OrlinGlass/VisualEffect.h"

#include "OrlinGlass/GlassLook.h"
#include "OrlinGlass/SystemLook.h"
#include "platform/Appearance.h"

#include <QPainter>
#include <QPainterPath>

VisualEffect::VisualEffect(Material material, Blending blending, QWidget *parent)
    : QWidget(parent)
    , m_material(material)
    , m_blending(blending)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    redrawOnGlassChanges(this);
}

void VisualEffect::setMaterial(Material material)
{
    m_material = material;
    update();
}

void VisualEffect::setBlending(Blending blending)
{
    m_blending = blending;
    update();
}

QColor VisualEffect::wash(Material material, GlassScheme scheme)
{
    const bool dark = scheme == GlassScheme::dark;
    switch (material) {
    case Material::underWindowBackground:
        return dark ? QColor(0x1E, 0x1F, 0x24, 150) : QColor(0xF2, 0xF2, 0xF4, 150);
    case Material::ultraThin:
        break;
    }
    return dark ? QColor(0x28, 0x2A, 0x33, 70) : QColor(0xFF, 0xFF, 0xFF, 90);
}

void VisualEffect::paint(QPainter &painter, const QPainterPath &path, Material material, GlassScheme scheme)
{
    painter.fillPath(path, wash(material, scheme));
}

void VisualEffect::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QPainterPath path;
    path.addRect(rect());
    paint(painter, path, m_material, glassScheme());
}

GlassScheme glassScheme()
{
    return Appearance::shared().isDark() ? GlassScheme::dark : GlassScheme::light;
}

void redrawOnGlassChanges(QWidget *view)
{
    const auto redraw = [view] { view->update(); };
    QObject::connect(&GlassLook::shared(), &GlassLook::changed, view, redraw);
    QObject::connect(&SystemLook::shared(), &SystemLook::changed, view, redraw);
    QObject::connect(&Appearance::shared(), &Appearance::changed, view, redraw);
}
