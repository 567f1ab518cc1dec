#include "Velmora/core/Clock.h"

#include <atomic>

namespace {

std::atomic<const VLClockSource *> &testSource()
{
    static std::atomic<const VLClockSource *> source { nullptr };
    return source;
}

} // namespace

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

void setForTesting(const VLClockSource *source)
{
    testSource().store(source);
}

} // namespace VLClock
