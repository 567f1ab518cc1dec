#pragma once

#include <chrono>

// The process's one reading of the time: the wall clock in milliseconds since 1970-01-01 00:00
// UTC (fractions of a millisecond kept) and a steady clock for intervals that the wall clock's
// jumps must not disturb. Code that needs the time reads it here, so that a test can set it.
class VLClockSource
{
public:
    virtual ~VLClockSource() = default;
    virtual double wallMs() const = 0;
    virtual std::chrono::steady_clock::time_point steady() const = 0;
};

namespace VLClock {

double nowMs();
std::chrono::steady_clock::time_point steady();

// Every later reading comes from the source until it is set back to nullptr (the system clocks).
// The source must outlive its use; setting it is safe from any thread.
void setForTesting(const VLClockSource *source);

} // namespace VLClock

// A clock that stands still until moved: the test double of the seam above.
class VLFixedClock final : public VLClockSource
{
public:
    explicit VLFixedClock(double wallMs = 0)
        : m_wall(wallMs)
    { }

    double wallMs() const override { return m_wall; }
    std::chrono::steady_clock::time_point steady() const override { return m_steady; }

    void setWallMs(double ms) { m_wall = ms; }
    // Moves both readings forward.
    void advance(std::chrono::milliseconds by)
    {
        m_wall += double(by.count());
        m_steady += by;
    }

private:
    double m_wall;
    std::chrono::steady_clock::time_point m_steady {};
};
