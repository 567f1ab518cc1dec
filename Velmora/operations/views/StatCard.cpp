/*
 * Frames one content widget with an equal margin on all four sides and paints a rounded material
 * and a faint outline behind it. The layout makes the content a child of the card, so it is
 * destroyed with it. Dark or light is asked at each paint, not stored.
 */
#include "Velmora/operations/views/StatCard.h"

#include "Velmora/draw/Material.h"
#include "Velmora/draw/Shapes.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/SystemColors.h"

#include <QPainter>
#include <QVBoxLayout>

VLStatCard::VLStatCard(QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
{
    setObjectName(QStringLiteral("vlStatCard"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(0);
    layout->addWidget(content);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    vlFollowLook(this);
}

void VLStatCard::paintEvent(QPaintEvent *)
{
    const bool dark = VLEnvironment::isDark(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    VLMaterial::paint(painter, VLKit::continuousRect(frame, radius), VLMaterial::Kind::thin, dark);
    // A pen straddles its path, so a 1-wide line along the frame itself would lose its outer half
    // at the widget's edge.
    const VLKit::InsetShape edge = VLKit::strokeInside(frame, radius, 1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(VLSystemColor::primary(dark, 0.08), 1));
    painter.drawPath(VLKit::continuousRect(edge.rect, edge.radius));
}
