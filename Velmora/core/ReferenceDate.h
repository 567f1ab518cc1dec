#pragma once

#include <QDateTime>

#include <optional>

// The suite stores moments as seconds since 1 January 2001, 00:00:00 UTC (a fraction counts), as
// its platform's date type does; these are the two ways between such a number and a moment.
namespace VLReferenceDate {

// Seconds from 1970-01-01T00:00:00Z to 2001-01-01T00:00:00Z.
inline constexpr qint64 offsetSeconds = 978307200;

// The moment as seconds since 2001, to the millisecond.
double seconds(const QDateTime &moment);

// The moment `seconds` after 2001, in UTC, rounded to the millisecond; nothing when the number is
// not finite or lies so far out (a million centuries and more) that no date holds it.
std::optional<QDateTime> moment(double seconds);

} // namespace VLReferenceDate
