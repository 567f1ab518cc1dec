#pragma once

#include <QColor>

#include <optional>

// The status colours of the Mac-health views, made once on first use. They are the plain status
// colours of the design tokens, not the live look's toned ones: the health readings need no look.
namespace VLStatColor {

const QColor &good(); // #34C759
const QColor &warn(); // #FFCC00
const QColor &bad(); // #FF3B30
const QColor &idle(); // #8E8E93, no data

} // namespace VLStatColor

// The three-step rating of one health figure; the raw values order the steps (good < warn < bad).
enum class VLStatLevel { good = 0, warn = 1, bad = 2 };

namespace VLStatLevels {

int rawValue(VLStatLevel level);
std::optional<VLStatLevel> fromRaw(qint64 raw); // 0, 1 and 2 only
const QColor &color(VLStatLevel level);

} // namespace VLStatLevels

// The limits of the health figures and the rule that rates each. An absent figure rates good.
namespace VLStatThresholds {

inline constexpr double cpuWarn = 80.0; // percent of processor load, also of the graphics load
inline constexpr double cpuBad = 95.0;
inline constexpr double tempWarn = 70.0; // °C
inline constexpr double tempBad = 90.0;
inline constexpr double swapWarnGB = 4.0; // units of 2^30 bytes
inline constexpr double swapBadGB = 16.0;
inline constexpr int batteryLow = 20; // percent of charge
inline constexpr double fanWarn = 60.0; // percent of the fan's highest speed
inline constexpr double fanBad = 90.0;

VLStatLevel cpu(std::optional<double> load);
VLStatLevel temp(std::optional<double> celsius);
VLStatLevel swap(std::optional<double> gb);
VLStatLevel pressure(std::optional<qint64> code); // 2 warn, 4 bad, any other code good
VLStatLevel fan(std::optional<double> percent);
// Only a Mac known to run on its battery is rated: 10 % or less bad, up to 20 % warn.
VLStatLevel battery(std::optional<qint64> percent, std::optional<bool> onAC);
VLStatLevel thermal(qint64 step); // 1 warn, 2 and above bad

} // namespace VLStatThresholds
