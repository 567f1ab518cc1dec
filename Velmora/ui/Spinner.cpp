/*
 * Draws a ring of fading strokes and moves the brightest one on by a step per timer tick. The
 * timer lives from show to hide, so a hidden spinner costs no wake-ups, and m_step is kept, so the
 * ring resumes where it stopped.
 */
#include "Velmora/ui/Spinner.h"

#include "Velmora/ui/Environment.h"
#include "Velmora/ui/SystemColors.h"

#include <QPainter>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace {
constexpr int strokes = 8;
}

VLSpinner::VLSpinner(int side, QWidget *parent)
    : QWidget(parent)
    , m_side(side)
{
    setFixedSize(side, side);
}

QSize VLSpinner::sizeHint() const
{
    return { m_side, m_side };
}

void VLSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = VLEnvironment::isDark(this);
    const QPointF centre = QRectF(rect()).center();
    const qreal outer = m_side / 2.0 - 1;
    for (int i = 0; i < strokes; ++i) {
        // The stroke `m_step` is the brightest; the ones behind it fade.
        const int age = (m_step - i + strokes) % strokes;
        // With m_step at 2, stroke 2 has opacity 0.85, stroke 1 has 0.76 and stroke 3, the oldest
        // at age 7, has 0.22.
        p.setPen(QPen(
            VLSystemColor::primary(dark, 0.85 - age * 0.09), std::max(1.2, m_side / 9.0), Qt::SolidLine, Qt::RoundCap));
        const qreal angle = 2 * M_PI * i / strokes;
        const QPointF dir(std::cos(angle), std::sin(angle));
        p.drawLine(centre + dir * outer * 0.45, centre + dir * outer);
    }
}

void VLSpinner::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer)
        return QWidget::timerEvent(event);
    m_step = (m_step + 1) % strokes;
    update();
}

void VLSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Eight steps of 100 ms make a turn in 0.8 s.
    if (!m_timer)
        m_timer = startTimer(100);
}

void VLSpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_timer)
        killTimer(m_timer);
    // Zero means no timer, which lets the next show start one.
    m_timer = 0;
}
