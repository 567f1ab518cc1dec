/*
 * Paints a rounded surface styled by the shared look and builds panels on it. VLPanelFill only
 * paints; VLPanel inherits that painting and adds a layout whose margins restyle() recomputes from
 * the look's density. Corner scale, contrast and scheme are read at each paint, so a repaint is
 * enough to show a change in them.
 */
#include "Velmora/ui/Panel.h"

#include "Velmora/look/Look.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/KitGeometry.h"
#include "Velmora/ui/SystemColors.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

void vlPaintPanelFill(QPainter &painter, const QRectF &rect, qreal radius, bool dark)
{
    const Look &look = Look::shared();
    const qreal r = VLKit::corner(radius, look.radiusScale());
    const VLKit::PanelFillStyle metrics = VLKit::panelFill(look.contrast(), dark);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    QColor surface = Look::surfaceColor().resolve(dark);
    // Replaces whatever alpha the look's surface colour carried.
    surface.setAlphaF(float(metrics.fillOpacity));
    painter.fillPath(VLKit::continuousRect(rect, r), surface);

    QPen border(VLSystemColor::primary(dark, metrics.borderOpacity), metrics.borderWidth);
    border.setMiterLimit(10);
    const auto edge = VLKit::strokeInside(rect, r, metrics.borderWidth);
    painter.strokePath(VLKit::continuousRect(edge.rect, edge.radius), border);

    // The highlight layer is the same shape padded inwards, then stroked inside its own edge.
    const QRectF padded = rect.adjusted(
        metrics.highlightInset, metrics.highlightInset, -metrics.highlightInset, -metrics.highlightInset);
    // A rect no larger than twice the inset in either direction has no room for the highlight:
    // with an inset of 1, a width of 2 leaves 0.
    if (padded.width() > 0 && padded.height() > 0) {
        QLinearGradient sheen(padded.topLeft(), padded.bottomLeft());
        sheen.setColorAt(0, VLSystemColor::white(metrics.highlightTop));
        sheen.setColorAt(1, VLSystemColor::white(metrics.highlightBottom));
        const auto inner = VLKit::strokeInside(padded, r, metrics.highlightWidth);
        painter.strokePath(
            VLKit::continuousRect(inner.rect, inner.radius), QPen(QBrush(sheen), metrics.highlightWidth));
    }
    painter.restore();
}

VLPanelFill::VLPanelFill(qreal radius, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
{
    setObjectName(QStringLiteral("vlPanelFill"));
    vlFollowLook(this);
}

void VLPanelFill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    vlPaintPanelFill(painter, QRectF(rect()), m_radius, VLEnvironment::isDark(this));
}

VLPanel::VLPanel(qreal padding, QWidget *content, QWidget *parent)
    : VLPanel(18, padding, content, parent)
{
    // Runs after the base constructors, so it replaces the name "vlPanelFill" set there.
    setObjectName(QStringLiteral("vlPanel"));
}

VLPanel::VLPanel(qreal radius, qreal padding, QWidget *content, QWidget *parent)
    : VLPanelFill(radius, parent)
    , m_padding(padding)
    , m_content(content)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setSpacing(0);
    // Without content the panel stays an empty padded surface; otherwise the layout makes the
    // panel the content's parent.
    if (m_content)
        m_layout->addWidget(m_content);
    vlFollowLook(this, [this] { restyle(); });
}

void VLPanel::restyle()
{
    // Layout margins are whole pixels, so the scaled padding is rounded: 17.5 becomes 18.
    const int pad = int(std::lround(VLKit::space(m_padding, Look::shared().density())));
    m_layout->setContentsMargins(pad, pad, pad, pad);
}
