/*
 * Drives an endless animation whose running state is decided in follow(). Wishes, show and hide
 * events and activation changes each lead there; setPeriod() merely restarts a loop that was
 * already running. The raw progress goes evenly from 0 to 1, and value() folds it for a reversing
 * loop and then eases it.
 */
#include "Velmora/steps/views/ActiveLoop.h"

#include "Velmora/steps/views/AppActive.h"

#include <QEvent>
#include <QVariantAnimation>
#include <QWidget>

VLActiveLoop::VLActiveLoop(QWidget *view, int ms, QEasingCurve curve, bool reverse)
    : QObject(view)
    , m_view(view)
    , m_anim(new QVariantAnimation(this))
    , m_curve(curve)
    , m_ms(ms)
    , m_reverse(reverse)
{
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(1.0);
    m_anim->setLoopCount(-1);
    m_anim->setDuration(reverse ? 2 * ms : ms);
    connect(m_anim, &QVariantAnimation::valueChanged, this, &VLActiveLoop::stepped);
    connect(this, &VLActiveLoop::stepped, view, [view] { view->update(); });
    connect(&VLAppActive::shared(), &VLAppActive::changed, this, &VLActiveLoop::follow);
    view->installEventFilter(this);
}

void VLActiveLoop::setWanted(bool wanted)
{
    m_wanted = wanted;
    follow();
}

void VLActiveLoop::setPeriod(int ms)
{
    // An unchanged period leaves a moving loop alone; going on would throw it back to its start at
    // each repeated call.
    if (ms == m_ms)
        return;
    m_ms = ms;
    const bool was = running();
    m_anim->stop();
    m_anim->setDuration(m_reverse ? 2 * ms : ms);
    if (was)
        m_anim->start();
}

bool VLActiveLoop::running() const
{
    return m_anim->state() == QAbstractAnimation::Running;
}

qreal VLActiveLoop::value() const
{
    if (!running())
        return 0;
    qreal t = m_anim->currentValue().toReal();
    // Folds the doubled cycle before easing: raw 0.25 gives 0.5, 0.5 gives 1 and 0.75 gives 0.5
    // again.
    if (m_reverse)
        t = t < 0.5 ? 2 * t : 2 - 2 * t;
    return m_curve.valueForProgress(t);
}

bool VLActiveLoop::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        follow();
    return false;
}

void VLActiveLoop::follow()
{
    const bool run = m_wanted && m_view->isVisible() && VLAppActive::shared().active();
    if (run == running())
        return;
    // Stopping jumps back to rest; starting begins a cycle from rest.
    if (run) {
        m_anim->start();
    } else {
        m_anim->stop();
        emit stepped();
    }
}
