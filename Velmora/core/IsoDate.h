#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Strict readers of the ISO 8601 internet date-time, the form the suite's files and event streams
// write: "2024-03-05T09:07:00Z", and with a fraction of a second "2024-03-05T09:07:00.250Z".
// Missing parts, blanks, a trailing line break and impossible days are refused.
namespace VLIsoDate {

// The suite's own files are written in UTC ("Z"); other programs' event streams may carry an
// offset such as "+03:00", which the instant then takes into account.
enum class Zone { utcOnly, anyOffset };

// Only the whole-second form.
std::optional<QDateTime> parse(const QString &text, Zone zone = Zone::utcOnly);
// Only the form with a fraction of one to nine digits; the instant keeps whole milliseconds
// (further digits are dropped).
std::optional<QDateTime> parseFractional(const QString &text, Zone zone = Zone::utcOnly);

} // namespace VLIsoDate
