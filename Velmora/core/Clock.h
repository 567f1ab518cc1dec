#pragma once

#include <QPointer>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

class QObject;
class VLDelayedCall;

namespace VLClock {
VLDelayedCall after(std::chrono::milliseconds delay, QObject *context, std::function<void()> call);
} // namespace VLClock

// A delayed call that may still be withdrawn; an empty handle stands for none.
class VLDelayedCall
{
public:
    VLDelayedCall() = default;
    // The call will not run (when it has not run yet).
    void cancel();
    // Set and neither run nor withdrawn.
    bool pending() const;

private:
    friend VLDelayedCall VLClock::after(std::chrono::milliseconds, QObject *, std::function<void()>);
    struct State {
        std::atomic<bool> cancelled { false };
        std::atomic<bool> ran { false };
    };
    std::shared_ptr<State> m_state;
};

// The process's one reading of the time: the wall clock in milliseconds since 1970-01-01 00:00
// UTC (fractions of a millisecond kept) and a steady clock for intervals that the wall clock's
// jumps must not disturb. Code that needs the time reads it here, and sets its delayed calls
// here, so that a test can set the time and move it on.
class VLClockSource
{
public:
    virtual ~VLClockSource() = default;
    virtual double wallMs() const = 0;
    virtual std::chrono::steady_clock::time_point steady() const = 0;
    // Takes a call to run once the steady reading reaches `due`; false leaves it to the system
    // timers. The call runs on the thread of `context` and not at all once `context` is gone;
    // `handle` tells whether it has been withdrawn.
    virtual bool schedule(std::chrono::steady_clock::time_point due, QObject *context, std::function<void()> call,
        const VLDelayedCall &handle) const
    {
        (void)due;
        (void)context;
        (void)call;
        (void)handle;
        return false;
    }
};

namespace VLClock {

double nowMs();
std::chrono::steady_clock::time_point steady();

// Runs `call` on the thread of `context` once `delay` has passed on this clock, unless `context`
// is gone by then or the handle is cancelled. From the thread of `context`.
VLDelayedCall after(std::chrono::milliseconds delay, QObject *context, std::function<void()> call);

// Every later reading and delayed call comes from the source until it is set back to nullptr
// (the system clocks). The source must outlive its use; setting it is safe from any thread.
void setForTesting(const VLClockSource *source);

} // namespace VLClock

// A clock that stands still until moved: the test double of the seam above. Delayed calls set
// while it is in use wait until advance() moves past their time, and then run in time order,
// each with the clock standing at its own moment.
class VLFixedClock final : public VLClockSource
{
public:
    explicit VLFixedClock(double wallMs = 0)
        : m_wall(wallMs)
    { }

    double wallMs() const override { return m_wall; }
    std::chrono::steady_clock::time_point steady() const override { return m_steady; }
    bool schedule(std::chrono::steady_clock::time_point due, QObject *context, std::function<void()> call,
        const VLDelayedCall &handle) const override;

    void setWallMs(double ms) { m_wall = ms; }
    // Moves both readings forward, running the calls that come due on the way (also those that
    // they set themselves) on the calling thread.
    void advance(std::chrono::milliseconds by);
    // The delayed calls that wait: neither run nor withdrawn, their context still there.
    int waiting() const;

private:
    struct Call {
        QPointer<QObject> context;
        std::function<void()> run;
        VLDelayedCall handle;
    };
    double m_wall;
    std::chrono::steady_clock::time_point m_steady {};
    mutable std::multimap<std::chrono::steady_clock::time_point, Call> m_calls;
};
