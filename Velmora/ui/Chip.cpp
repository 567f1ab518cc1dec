/*
 * Draws a short text on a rounded, translucent patch. The look decides font, corner and opacity:
 * restyle stores only the font, as it affects the size, while colours and corner are worked out
 * afresh at each paint. The setters therefore just store their value and request what it affects.
 */
#include "Velmora/ui/Chip.h"

#include "Velmora/look/Look.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/KitGeometry.h"
#include "Velmora/ui/SystemColors.h"

#include <QPainter>

#include <cmath>

namespace {
constexpr int padX = 7;
constexpr int padY = 3;
} // namespace

VLChip::VLChip(const QString &text, const std::optional<QColor> &color, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(color)
{
    setObjectName(QStringLiteral("vlChip"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    vlFollowLook(this, [this] { restyle(); });
}

void VLChip::setText(const QString &text)
{
    m_text = text;
    // The width follows the text and the size policy is fixed, so the layout has to ask for
    // sizeHint again; a new colour needs only a repaint.
    updateGeometry();
    update();
}

void VLChip::setColor(const std::optional<QColor> &color)
{
    m_color = color;
    update();
}

void VLChip::restyle()
{
    setFont(Look::shared().font(11, QFont::Medium));
}

QColor VLChip::background() const
{
    const bool dark = VLEnvironment::isDark(this);
    QColor c = m_color ? *m_color : VLSystemColor::primary(dark);
    // Replaces the colour's own alpha instead of multiplying it, so foreground can judge
    // readability at the same opacity.
    c.setAlphaF(float(VLKit::chipOpacity(Look::shared().contrast())));
    return c;
}

QColor VLChip::foreground() const
{
    const bool dark = VLEnvironment::isDark(this);
    if (!m_color)
        return Look::textColor().resolve(dark);
    return vlReadable(VLRGB::fromColor(*m_color), VLKit::chipOpacity(Look::shared().contrast())).resolve(dark);
}

QSize VLChip::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    // A text 30 wide in a font 14 high gives 44 by 20.
    return { fm.horizontalAdvance(m_text) + 2 * padX, fm.height() + 2 * padY };
}

void VLChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    painter.fillPath(VLKit::continuousRect(area, VLKit::corner(8, Look::shared().radiusScale())), background());
    painter.setPen(foreground());
    painter.drawText(rect().adjusted(padX, padY, -padX, -padY), Qt::AlignCenter | Qt::TextSingleLine, m_text);
}
