#include "Velmora/core/HiddenGate.h"

#include <cmath>
#include <limits>

VLHiddenGate::VLHiddenGate(double every, QObject *parent)
    : QObject(parent)
    , m_every(every)
{ }

VLHiddenGate::~VLHiddenGate() = default;

void VLHiddenGate::pass(std::function<void()> action)
{
    if (isParked())
        return;

    const Clock::time_point now = VLClock::steady();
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

    // The call's context has no parent: it outlives the gate, and the gate is only told through a
    // guarded pointer, so a call parked by a gate that has gone still runs without touching it.
    auto *holder = new QObject;
    const QPointer<VLHiddenGate> gate(this);
    const double ms = std::ceil(left * 1000.0);
    const auto delay = std::chrono::milliseconds(
        ms > double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : qint64(ms));
    m_parked = holder;
    m_call = VLClock::after(delay, holder, [holder, gate, action = std::move(action)]() {
        holder->deleteLater();
        if (gate) {
            gate->m_parked = nullptr;
            gate->m_call = {};
            gate->m_last = VLClock::steady();
        }
        if (action)
            action();
    });
}

bool VLHiddenGate::reset()
{
    if (!isParked())
        return false;
    m_call.cancel();
    m_call = {};
    QObject *holder = m_parked;
    m_parked = nullptr;
    holder->deleteLater();
    return true;
}
