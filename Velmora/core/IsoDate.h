#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Strict readers of the ISO 8601 internet date-time in UTC, the form the suite's files and event
// streams write: "2024-03-05T09:07:00Z", and with a fraction of a second
// "2024-03-05T09:07:00.250Z". Offsets, missing parts, blanks and impossible days are refused.
namespace VLIsoDate {

// Only the whole-second form.
std::optional<QDateTime> parse(const QString &text);
// Only the form with a fraction of one to nine digits; the instant keeps whole milliseconds
// (further digits are dropped).
std::optional<QDateTime> parseFractional(const QString &text);

} // namespace VLIsoDate
