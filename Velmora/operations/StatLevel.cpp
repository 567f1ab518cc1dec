/*
 * Rates health figures in three steps and gives each step its colour. The threshold functions for
 * load, temperature, swap and fan share one comparison helper, while pressure, battery and thermal
 * state have rules of their own. The resulting level goes to color(), which never returns the idle
 * colour.
 */
#include "Velmora/operations/StatLevel.h"

namespace VLStatColor {

const QColor &good()
{
    static const QColor colour = QColor::fromRgb(0x34, 0xC7, 0x59);
    return colour;
}

const QColor &warn()
{
    static const QColor colour = QColor::fromRgb(0xFF, 0xCC, 0x00);
    return colour;
}

const QColor &bad()
{
    static const QColor colour = QColor::fromRgb(0xFF, 0x3B, 0x30);
    return colour;
}

const QColor &idle()
{
    static const QColor colour = QColor::fromRgb(0x8E, 0x8E, 0x93);
    return colour;
}

} // namespace VLStatColor

namespace VLStatLevels {

int rawValue(VLStatLevel level)
{
    return int(level);
}

std::optional<VLStatLevel> fromRaw(qint64 raw)
{
    // Switching on the full 64-bit value means a large number is refused, not narrowed into a
    // valid step.
    switch (raw) {
    case 0:
        return VLStatLevel::good;
    case 1:
        return VLStatLevel::warn;
    case 2:
        return VLStatLevel::bad;
    }
    return std::nullopt;
}

const QColor &color(VLStatLevel level)
{
    switch (level) {
    case VLStatLevel::good:
        break;
    case VLStatLevel::warn:
        return VLStatColor::warn();
    case VLStatLevel::bad:
        return VLStatColor::bad();
    }
    return VLStatColor::good();
}

} // namespace VLStatLevels

namespace VLStatThresholds {

namespace {

VLStatLevel rate(std::optional<double> value, double warnFrom, double badFrom)
{
    if (!value)
        return VLStatLevel::good;
    // The bad limit comes first because a value above it also passes the warn limit. Both limits
    // are inclusive: a load of 80 warns and 95 is bad. NaN fails both tests and rates good.
    if (*value >= badFrom)
        return VLStatLevel::bad;
    if (*value >= warnFrom)
        return VLStatLevel::warn;
    return VLStatLevel::good;
}

} // namespace

VLStatLevel cpu(std::optional<double> load)
{
    return rate(load, cpuWarn, cpuBad);
}

VLStatLevel temp(std::optional<double> celsius)
{
    return rate(celsius, tempWarn, tempBad);
}

VLStatLevel swap(std::optional<double> gb)
{
    return rate(gb, swapWarnGB, swapBadGB);
}

VLStatLevel pressure(std::optional<qint64> code)
{
    // These are codes, not a scale, so 3 rates good.
    if (code == 4)
        return VLStatLevel::bad;
    if (code == 2)
        return VLStatLevel::warn;
    return VLStatLevel::good;
}

VLStatLevel fan(std::optional<double> percent)
{
    return rate(percent, fanWarn, fanBad);
}

VLStatLevel battery(std::optional<qint64> percent, std::optional<bool> onAC)
{
    // `onAC != false` also holds when the power source is unknown, so only a known false goes on:
    // 10 is then bad, 15 warns and 21 is good.
    if (!percent || onAC != false)
        return VLStatLevel::good;
    if (*percent <= 10)
        return VLStatLevel::bad;
    if (*percent <= batteryLow)
        return VLStatLevel::warn;
    return VLStatLevel::good;
}

VLStatLevel thermal(qint64 step)
{
    if (step >= 2)
        return VLStatLevel::bad;
    if (step == 1)
        return VLStatLevel::warn;
    return VLStatLevel::good;
}

} // namespace VLStatThresholds
