/*
 * Paints the level as a row of bars, taking every measure from VLKit, so the fixed size set at
 * construction and the painting agree. The setters only store and call update(); colours are
 * resolved on each paint for the scheme then in force.
 */
#include "Velmora/ui/SignalBars.h"

#include "Velmora/look/Look.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/KitGeometry.h"
#include "Velmora/ui/SystemColors.h"

#include <QPainter>

#include <cmath>

VLSignalBars::VLSignalBars(int level, const std::optional<VLLiveColor> &color, QWidget *parent)
    : QWidget(parent)
    , m_level(level)
    , m_color(color)
{
    setObjectName(QStringLiteral("vlSignalBars"));
    setFixedSize(sizeHint());
    vlFollowLook(this);
}

void VLSignalBars::setLevel(int level)
{
    m_level = level;
    update();
}

void VLSignalBars::setColor(const std::optional<VLLiveColor> &color)
{
    m_color = color;
    update();
}

QSize VLSignalBars::sizeHint() const
{
    const QSizeF s = VLKit::signalBarsSize();
    // Rounded up so that a fractional size never cuts the last bar.
    return { int(std::ceil(s.width())), int(std::ceil(s.height())) };
}

void VLSignalBars::paintEvent(QPaintEvent *)
{
    const bool dark = VLEnvironment::isDark(this);
    const QColor lit = (m_color ? *m_color : Look::accentColor()).resolve(dark);
    const QColor unlit = VLSystemColor::primary(dark, VLKit::unlitBarOpacity);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal bottom = VLKit::signalBarsSize().height();
    qreal x = 0;
    for (int i = 0; i < VLKit::signalBarCount; ++i) {
        const QSizeF bar = VLKit::barSize(i);
        const QRectF r(x, bottom - bar.height(), bar.width(), bar.height());
        painter.fillPath(VLKit::continuousRect(r, VLKit::barCorner), VLKit::barLit(i, m_level) ? lit : unlit);
        // With bars 4 wide and 2 apart the left edges fall at 0, 6, 12 and 18.
        x += bar.width() + VLKit::barSpacing;
    }
}
