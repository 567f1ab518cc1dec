#pragma once

// Time bounds for tests that check work stays linear on long inputs. A bound is written for the
// plain build; the sanitizer build (VL_SANITIZE=1 in the environment) runs several times slower,
// on a machine that may be busy with other tests, so it gets a generous multiple.
#include <QElapsedTimer>
#include <QtGlobal>

namespace TimeBound {

inline bool sanitized()
{
    return !qEnvironmentVariableIsEmpty("VL_SANITIZE");
}

inline qint64 ms(qint64 plain)
{
    return sanitized() ? plain * 10 : plain;
}

// Milliseconds that `work` took.
template<typename Work> qint64 elapsed(Work &&work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.elapsed();
}

} // namespace TimeBound
