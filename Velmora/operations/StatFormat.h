#pragma once

#include "Velmora/operations/StatItem.h"
#include "Velmora/operations/StatLevel.h"
#include "Velmora/operations/SystemStats.h"

#include <QString>

#include <optional>

// What the health views show of one figure of a snapshot: a short value, its rating and a
// plain-language explanation, all in the health texts' language. Whole numbers are written as
// plain digits; "rounded" takes halves away from zero, "cut" drops the fraction.
namespace VLStatFormat {

// The short value, or nothing when the snapshot lacks the figure.
std::optional<QString> value(VLStatItem item, const VLSystemStats &stats);
VLStatLevel level(VLStatItem item, const VLSystemStats &stats);
// One or two sentences; "no data" when the figure is missing.
QString explain(VLStatItem item, const VLSystemStats &stats);

// A byte count in steps of 1024 up to "ТБ", with one fraction digit below 10 GB or TB.
QString gb(quint64 bytes);
// Bytes per second in steps of 1000 up to "ГБ/с", with one fraction digit below 10 of a larger
// unit; a negative rate is 0, one past 2^63 is shown as 2^63.
QString rate(double bytesPerSecond);

} // namespace VLStatFormat
