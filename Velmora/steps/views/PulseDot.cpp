/*
 * Paints a dot and, while live, a ring whose size and opacity follow the loop's value. Each step
 * of the loop goes to the spill's update(), which asks for both the box and the host's layer to be
 * drawn again. Both then call the same draw(), so the ring's inner and outer parts match.
 */
#include "Velmora/steps/views/PulseDot.h"

#include "Velmora/steps/views/ActiveLoop.h"
#include "Velmora/steps/views/Spill.h"

#include <QPainter>

VLPulseDot::VLPulseDot(const QColor &color, bool live, bool slow, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
    , m_live(live)
    , m_loop(new VLActiveLoop(this, slow ? 3200 : 1600, QEasingCurve::OutCubic))
    // The ring grows to 19 points across with its 2-point pen: 5.5 beyond the dot's box.
    , m_spill(new VLSpill(this, 6, [this](QPainter &p) { draw(p); }))
{
    setFixedSize(sizeHint());
    connect(m_loop, &VLActiveLoop::stepped, m_spill, &VLSpill::update);
    m_loop->setWanted(live);
}

void VLPulseDot::set(const QColor &color, bool live, bool slow)
{
    m_color = color;
    m_live = live;
    m_loop->setPeriod(slow ? 3200 : 1600);
    m_loop->setWanted(live);
    m_spill->update();
}

int VLPulseDot::period() const
{
    return m_loop->period();
}

bool VLPulseDot::rippling() const
{
    return m_loop->running();
}

void VLPulseDot::setSpillHost(QWidget *host)
{
    m_spill->setHost(host);
}

void VLPulseDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    draw(p);
}

void VLPulseDot::draw(QPainter &p) const
{
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    if (m_live) {
        // At rest the ring lies small and opaque under the dot.
        const qreal t = m_loop->value();
        // From t 0 to 1 the ring's radius grows from 3 to 9.5 points while its opacity falls from
        // 0.9 to 0. At t 0 its outer edge is at 4, inside the dot of radius 5 that is drawn over
        // it.
        const qreal scale = 0.6 + (1.9 - 0.6) * t;
        QColor ring = m_color;
        ring.setAlphaF(float(0.9 * (1 - t)));
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, 5 * scale, 5 * scale);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawEllipse(centre, 5, 5);
}
