#pragma once

#include <QtGlobal>

#include <limits>

// Counts from the server may be as large as a number can be: their sums stop at the ends of the
// range instead of wrapping round.
inline qint64 vlSaturatingSum(qint64 a, qint64 b)
{
    qint64 out = 0;
    if (__builtin_add_overflow(a, b, &out))
        return a > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return out;
}
