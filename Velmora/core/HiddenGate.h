#pragma once

#include "Velmora/core/Clock.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>

// A trailing-edge throttle: an action passed through the gate runs at most once per interval.
// A call that comes too early is parked and runs at the end of the interval; calls that come
// while one is parked are dropped. A main-thread object.
//
// A parked call belongs to a holder of its own, not to the gate: dropping the gate does not cancel
// it, the action still runs at its time (only `reset` cancels). Times come from the core clock.
class VLHiddenGate final : public QObject
{
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock; // read through VLClock::steady

    explicit VLHiddenGate(double every, QObject *parent = nullptr);
    ~VLHiddenGate() override;

    // The interval in seconds; a change applies from the next pass.
    double every() const { return m_every; }
    void setEvery(double seconds) { m_every = seconds; }

    // Runs the action now, parks it until the end of the interval, or drops it.
    void pass(std::function<void()> action);

    // Cancels and forgets a parked call; true when there was one. When the last run was does not
    // change, so a pass right after a reset still waits for the rest of the interval.
    bool reset();

    bool isParked() const { return m_call.pending() && !m_parked.isNull(); }

private:
    double m_every;
    std::optional<Clock::time_point> m_last; // absent: the distant past
    QPointer<QObject> m_parked; // the context of the parked call
    VLDelayedCall m_call;
};
