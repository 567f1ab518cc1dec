/*
 * Builds the window's backdrop from two stacked child widgets, the blur material and a colour
 * layer over it, both kept at the backdrop's full size. Changes of glass, system look, appearance
 * or scheme all end in follow(), which shows or hides the material and asks the colours to
 * repaint. The paint event reads the glass level and the scheme anew, so no colour is stored
 * between paints.
 */
#include "Parcelo/main/AppAurora.h"

#include "OrlinGlass/AuroraBackground.h"

#include "OrlinGlass/GlassLook.h"
#include "OrlinGlass/GlassPalette.h"
#include "OrlinGlass/SystemLook.h"
#include "OrlinGlass/VisualEffect.h"
#include "Velmora/ui/Environment.h"
#include "platform/Appearance.h"

#include <QPainter>

namespace {

// The colours above the material; a widget of its own so that the material, a child view, stays
// beneath them.
class AuroraLayers : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        AppAurora::paintLayers(
            painter, QRectF(rect()), VLEnvironment::isDark(this), GlassLook::shared().glass(GlassZone::window));
    }
};

} // namespace

// The material must be created before the layers: later siblings stack on top, so the other order
// would put the blur over the colours.
AppAurora::AppAurora(QWidget *parent)
    : QWidget(parent)
    , m_blur(
          new VisualEffect(VisualEffect::Material::underWindowBackground, VisualEffect::Blending::behindWindow, this))
    , m_layers(new AuroraLayers(this))
{
    setObjectName(QStringLiteral("aurora"));
    m_blur->setObjectName(QStringLiteral("aurora.blur"));
    m_layers->setObjectName(QStringLiteral("aurora.layers"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&GlassLook::shared(), &GlassLook::changed, this, &AppAurora::follow);
    connect(&SystemLook::shared(), &SystemLook::changed, this, &AppAurora::follow);
    connect(&Appearance::shared(), &Appearance::changed, this, &AppAurora::follow);
    vlFollowLook(this, [this] { follow(); }); // the scheme the window asks for, among others
}

void AppAurora::follow()
{
    // At level 0 the base colour is opaque and would cover the material anyway.
    m_blur->setVisible(GlassLook::shared().glass(GlassZone::window) > 0);
    m_layers->update();
}

void AppAurora::resizeEvent(QResizeEvent *event)
{
    m_blur->setGeometry(rect());
    m_layers->setGeometry(rect());
    QWidget::resizeEvent(event);
}

QColor AppAurora::base(bool dark, double g)
{
    QColor c = dark ? QColor(7, 11, 22) : QColor(238, 240, 246);
    // Glass 0.25 gives opacity 0.75; the clamp keeps a level outside 0 to 1 from producing an
    // invalid alpha.
    c.setAlphaF(float(std::clamp(1 - g, 0.0, 1.0)));
    return c;
}

void AppAurora::paintLayers(QPainter &painter, const QRectF &area, bool dark, double g)
{
    // The base goes first: at glass 0 it is opaque and would wipe out glows painted before it.
    painter.fillRect(area, base(dark, g));
    for (const QRadialGradient &gradient :
        AuroraBackground::glows(area.size(), dark ? GlassScheme::dark : GlassScheme::light))
        painter.fillRect(area, gradient);
    painter.fillRect(area, GlassLook::shared().veil());
}
