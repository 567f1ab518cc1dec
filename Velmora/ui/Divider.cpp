/*
 * Fills its whole rectangle with one colour, looking the scheme up at each paint, so following the
 * look takes a repaint and no restyle function.
 */
#include "Velmora/ui/Divider.h"

#include "Velmora/ui/Environment.h"
#include "Velmora/ui/SystemColors.h"

#include <QPainter>

VLDivider::VLDivider(qreal opacity, QWidget *parent)
    : QWidget(parent)
    , m_opacity(opacity)
{
    setObjectName(QStringLiteral("divider"));
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    vlFollowLook(this);
}

void VLDivider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), VLSystemColor::primary(VLEnvironment::isDark(this), m_opacity));
}
