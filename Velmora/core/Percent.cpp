#include "Velmora/core/Percent.h"

#include <algorithm>
#include <cmath>

namespace VLPercent {

std::optional<double> ofCounts(qint64 done, qint64 total)
{
    if (total <= 0)
        return std::nullopt;
    done = std::clamp<qint64>(done, 0, total);
    // In 128 bits done × 10000 always fits, so even counts near the 64-bit limit are cut exactly.
    const __int128 hundredths = __int128(done) * 10000 / total;
    return double(qint64(hundredths)) / 100.0;
}

double floorHundredths(double percent)
{
    if (!(percent >= 0))
        return 0;
    return std::floor(std::min(percent, 100.0) * 100.0 + 1e-6) / 100.0;
}

} // namespace VLPercent
