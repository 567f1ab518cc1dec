#include "Velmora/core/ReferenceDate.h"

#include <cmath>

namespace VLReferenceDate {

double seconds(const QDateTime &moment)
{
    return double(moment.toMSecsSinceEpoch() - offsetSeconds * 1000) / 1000.0;
}

std::optional<QDateTime> moment(double seconds)
{
    // Beyond this the milliseconds would not fit an integer.
    if (!(std::fabs(seconds) < 1e14))
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(offsetSeconds * 1000 + qRound64(seconds * 1000.0), Qt::UTC);
}

} // namespace VLReferenceDate
