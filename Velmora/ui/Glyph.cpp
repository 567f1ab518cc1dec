/*
 * Paints one symbol in a single colour, at the symbol's natural size rounded up to whole pixels
 * (12.3 wide asks for 13). The ink is settled at each paint, because the scheme depends on where
 * the widget sits; without an ink function the system's label colour serves.
 */
#include "Velmora/ui/Glyph.h"

#include "Velmora/ui/Environment.h"
#include "Velmora/ui/KitGeometry.h"
#include "Velmora/ui/SymbolIcons.h"
#include "Velmora/ui/SystemColors.h"

#include <QPainter>

#include <cmath>

VLGlyph::VLGlyph(const QString &symbol, qreal pointSize, Ink ink, QWidget *parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_pointSize(pointSize)
    , m_ink(std::move(ink))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    vlFollowLook(this);
}

QColor VLGlyph::inkColor() const
{
    const bool dark = VLEnvironment::isDark(this);
    return m_ink ? m_ink(dark) : VLSystemColor::label(dark);
}

QSize VLGlyph::sizeHint() const
{
    const QSizeF size = VLSymbolIcons::size(m_symbol, m_pointSize);
    return { int(std::ceil(size.width())), int(std::ceil(size.height())) };
}

void VLGlyph::paintEvent(QPaintEvent *)
{
    const QImage image = VLSymbolIcons::image(m_symbol, m_pointSize, inkColor(), std::nullopt, devicePixelRatioF());
    if (image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Fitted, not stretched: a rectangle of another shape keeps the symbol's proportions.
    painter.drawImage(VLKit::aspectFit(image.deviceIndependentSize(), QRectF(rect())), image);
}
