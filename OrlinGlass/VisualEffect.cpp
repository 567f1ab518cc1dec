/*
 * Paints a widget or a given path with one of two materials in the current scheme, and provides
 * the scheme lookup and redraw wiring that other glass views use. The static paint() holds the
 * drawing, so a view can use the material without owning a VisualEffect.
 */
#include "OrlinGlass/VisualEffect.h"

#include "OrlinGlass/GlassLook.h"
#include "OrlinGlass/SystemLook.h"
#include "Velmora/draw/Material.h"
#include "platform/Appearance.h"

#include <QPainter>
#include <QPainterPath>

VisualEffect::VisualEffect(Material material, Blending blending, QWidget *parent)
    : QWidget(parent)
    , m_material(material)
    , m_blending(blending)
{
    // The view is only a backdrop, so mouse events pass through to what lies beneath it.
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

void VisualEffect::paint(QPainter &painter, const QPainterPath &path, Material material, GlassScheme scheme)
{
    const auto kind
        = material == Material::ultraThin ? VLMaterial::Kind::thin : VLMaterial::Kind::behindWindow;
    VLMaterial::paint(painter, path, kind, scheme == GlassScheme::dark);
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
    // The view is the connection's context object, so Qt drops the connection when the view is
    // destroyed and the lambda never runs on a dead pointer.
    QObject::connect(&GlassLook::shared(), &GlassLook::changed, view, redraw);
    QObject::connect(&SystemLook::shared(), &SystemLook::changed, view, redraw);
    QObject::connect(&Appearance::shared(), &Appearance::changed, view, redraw);
}
