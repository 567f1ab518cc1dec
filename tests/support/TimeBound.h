#pragma once

// Time bounds for tests that check work stays linear on long inputs. A bound is written for the
// plain build; the sanitizer build (VL_SANITIZE=1 in the environment) runs several times slower,
// so it gets a generous multiple.
#include <QtGlobal>

#include <ctime>

namespace TimeBound {

inline bool sanitized()
{
    return !qEnvironmentVariableIsEmpty("VL_SANITIZE");
}

inline double ms(double plain)
{
    return sanitized() ? plain * 10 : plain;
}

// Milliseconds of this thread's processor time that `work` took, its time in the kernel (page
// faults of a large copy) included: the time the work takes, without what other processes on a
// busy machine, other tests among them, take from it.
template<typename Work> double elapsed(Work &&work)
{
    timespec before {};
    timespec after {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
    work();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
    return double(after.tv_sec - before.tv_sec) * 1e3 + double(after.tv_nsec - before.tv_nsec) / 1e6;
}

} // namespace TimeBound
