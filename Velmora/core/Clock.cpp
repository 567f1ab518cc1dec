#include "Velmora/core/Clock.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace {

std::atomic<const VLClockSource *> &testSource()
{
    static std::atomic<const VLClockSource *> source { nullptr };
    return source;
}

} // namespace

void VLDelayedCall::cancel()
{
    if (m_state)
        m_state->cancelled = true;
}

bool VLDelayedCall::pending() const
{
    return m_state && !m_state->cancelled && !m_state->ran;
}

namespace VLClock {

double nowMs()
{
    if (const VLClockSource *source = testSource().load())
        return source->wallMs();
    // The system clock in microseconds, so the fraction of a millisecond survives.
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return double(std::chrono::duration_cast<std::chrono::microseconds>(since).count()) / 1000.0;
}

std::chrono::steady_clock::time_point steady()
{
    if (const VLClockSource *source = testSource().load())
        return source->steady();
    return std::chrono::steady_clock::now();
}

VLDelayedCall after(std::chrono::milliseconds delay, QObject *context, std::function<void()> call)
{
    VLDelayedCall handle;
    handle.m_state = std::make_shared<VLDelayedCall::State>();
    // The handle withdraws the call through the state they share; the call runs at most once.
    std::function<void()> run = [state = handle.m_state, call = std::move(call)] {
        if (state->cancelled || state->ran.exchange(true))
            return;
        call();
    };
    const VLClockSource *source = testSource().load();
    if (source
        && source->schedule(source->steady() + std::max(delay, std::chrono::milliseconds(0)), context, run, handle))
        return handle;
    QTimer::singleShot(std::max(delay, std::chrono::milliseconds(0)), context, std::move(run));
    return handle;
}

void setForTesting(const VLClockSource *source)
{
    testSource().store(source);
}

} // namespace VLClock

bool VLFixedClock::schedule(std::chrono::steady_clock::time_point due, QObject *context, std::function<void()> call,
    const VLDelayedCall &handle) const
{
    m_calls.emplace(due, Call { QPointer<QObject>(context), std::move(call), handle });
    return true;
}

int VLFixedClock::waiting() const
{
    return int(std::count_if(m_calls.cbegin(), m_calls.cend(),
        [](const auto &entry) { return entry.second.context && entry.second.handle.pending(); }));
}

void VLFixedClock::advance(std::chrono::milliseconds by)
{
    const auto target = m_steady + by;
    while (!m_calls.empty() && m_calls.begin()->first <= target) {
        const auto next = m_calls.begin();
        const auto step = next->first - m_steady;
        if (step.count() > 0) {
            m_wall += double(std::chrono::duration_cast<std::chrono::microseconds>(step).count()) / 1000.0;
            m_steady = next->first;
        }
        const Call call = next->second;
        m_calls.erase(next);
        if (call.context)
            call.run();
    }
    m_wall += double(std::chrono::duration_cast<std::chrono::microseconds>(target - m_steady).count()) / 1000.0;
    m_steady = target;
}
