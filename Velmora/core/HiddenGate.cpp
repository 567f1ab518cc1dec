#include "Velmora/core/HiddenGate.h"

#include <QTimer>

#include <cmath>
#include <limits>

VLHiddenGate::VLHiddenGate(double every, QObject *parent)
    : QObject(parent)
    , m_every(every)
{ }

VLHiddenGate::~VLHiddenGate() = default;

void VLHiddenGate::pass(std::function<void()> action)
{
    if (m_parked)
        return;

    const Clock::time_point now = Clock::now();
    double left = m_every;
    if (m_last)
        left -= std::chrono::duration<double>(now - *m_last).count();
    else
        left = 0; // the first pass on a new gate runs at once
    if (!(left > 0)) {
        m_last = now;
        if (action)
            action();
        return;
    }

    // The timer has no parent: it outlives the gate, and the gate is only told through a guarded
    // pointer, so a call parked by a gate that has gone still runs without touching it.
    auto *timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    const QPointer<VLHiddenGate> gate(this);
    connect(timer, &QTimer::timeout, timer, [timer, gate, action = std::move(action)]() {
        timer->deleteLater();
        if (gate) {
            gate->m_parked = nullptr;
            gate->m_last = Clock::now();
        }
        if (action)
            action();
    });
    m_parked = timer;
    const double ms = std::ceil(left * 1000.0);
    timer->start(ms > double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(ms));
}

bool VLHiddenGate::reset()
{
    if (!m_parked)
        return false;
    QTimer *timer = m_parked;
    m_parked = nullptr;
    timer->stop();
    timer->deleteLater();
    return true;
}
