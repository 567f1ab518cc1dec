/*
 * Paints a tinted capsule button whose size follows its title and whose colour is asked for anew
 * at each paint, so one tint function serves both light and dark looks.
 */
#include "Velmora/lab/views/PillButton.h"

#include "Velmora/draw/Shapes.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Focus.h"
#include "Velmora/ui/KitFonts.h"
#include "Velmora/ui/SystemColors.h"

#include <QPainter>

namespace {
constexpr int padX = 8;
constexpr int padY = 3;
} // namespace

VLPillButton::VLPillButton(const QString &title, Tint tint, qreal fill, qreal stroke, QWidget *parent)
    : QAbstractButton(parent)
    , m_tint(std::move(tint))
    , m_fill(fill)
    , m_stroke(stroke)
{
    setText(title);
    QFont font = VLKitFonts::system(VLKitFonts::TextStyle::Caption);
    font.setWeight(QFont::DemiBold);
    setFont(font);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    vlPressOnReturn(this);
    vlFollowLook(this);
}

QSize VLPillButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The last 2 is the 1-point margin paintEvent() leaves around the capsule. A title 60 by 14
    // gives 60 + 16 + 2 = 78 by 14 + 6 + 2 = 22.
    return { metrics.horizontalAdvance(text()) + 2 * padX + 2, metrics.height() + 2 * padY + 2 };
}

void VLPillButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = VLEnvironment::isDark(this);
    if (!isEnabled())
        p.setOpacity(0.5);
    else if (isDown())
        p.setOpacity(0.7);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    VLKit::paintTintedCapsule(p, box, m_tint(dark), m_fill, m_stroke);
    p.setPen(VLSystemColor::label(dark));
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text());
    // The focus mark is drawn at full strength whatever the state. Half the height as its radius
    // matches the round ends: 10 for a box 20 high.
    p.setOpacity(1);
    vlPaintFocus(p, this, box, box.height() / 2);
}
