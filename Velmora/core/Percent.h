#pragma once

#include <QtGlobal>

#include <optional>

// Percentages with two decimals, always cut down and never rounded up, so that a task is never
// shown further along than it is.
namespace VLPercent {

// `done` of `total` as a percentage cut to hundredths, computed in whole numbers: 57 of 100
// gives exactly 57, 2 of 3 gives 66.66. Nothing when `total` is not positive; `done` is taken
// between 0 and `total`.
std::optional<double> ofCounts(qint64 done, qint64 total);

// A percentage cut to hundredths and capped at 100; a negative value or one that is not a
// number gives 0. The cut allows for the binary fraction below a decimal one: 78.57 stays 78.57
// although 78.57 × 100 is a hair under 7857, while 33.339 still gives 33.33.
double floorHundredths(double percent);

} // namespace VLPercent
