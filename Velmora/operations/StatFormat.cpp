/*
 * Turns one figure of a health snapshot into a short value, a rating and an explanation. value(),
 * level() and explain() each switch on the item and read the snapshot afresh, so they share no
 * state and need no order. They do not always read the same field: temperature and memory show one
 * reading and rate another. Ratings are left to VLStatThresholds and wording to VLStatStrings,
 * while the helpers here choose the text key and fill its markers. Figures that are converted to
 * whole numbers here are first held to the 64-bit range.
 */
#include "Velmora/operations/StatFormat.h"

#include "Velmora/operations/StatStrings.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// The whole number as plain digits. A damaged file may carry 1e300 or worse: the figure is held
// to the range of 64 bits before it is converted, which would be undefined past it.
QString whole(double x)
{
    // std::clamp would pass NaN through, and converting that to qint64 is undefined.
    if (std::isnan(x))
        return QStringLiteral("0");
    // The largest qint64 would round up to 2^63 as a double, just outside the range, so the bound
    // is the double beneath it.
    constexpr double limit = 9223372036854774784.0; // the largest double below 2^63
    return QString::number(qint64(std::clamp(x, -limit, limit)));
}

QString rounded(double x)
{
    return whole(std::round(x));
}

QString cut(double x)
{
    return whole(std::trunc(x));
}

// A missing count reads as 0, not as "no data".
QString count(std::optional<qint64> value)
{
    return QString::number(value.value_or(0));
}

QString text(const char *key)
{
    return VLStatStrings::t(QString::fromLatin1(key));
}

QString noData()
{
    return text("stats.nodata");
}

QString percent(double x)
{
    return rounded(x) + QLatin1Char('%');
}

// The fan's speed in percent of its highest speed; nothing when that is not above 0.
std::optional<double> fanPercent(const VLSystemStats &stats)
{
    const auto fastest = stats.fastestFan();
    // Written as `!(max > 0)` so that NaN is refused along with zero and negative values before
    // the division. level() passes the empty result on, and it rates good.
    if (!fastest || !(fastest->max > 0))
        return std::nullopt;
    return fastest->rpm / fastest->max * 100.0;
}

QString explainFan(const VLSystemStats &stats)
{
    const auto fastest = stats.fastestFan();
    if (!fastest)
        return text("stats.fan.none");
    // The explanation's bands (40 and 80) are not the rating's: a fan at 65 % is "working".
    double p = 0;
    const char *key = "stats.fan.quiet";
    // Without a top speed above 0 the text stays the "quiet" one with 0 percent, but the speed
    // itself is still filled in.
    if (fastest->max > 0) {
        // Cutting to whole percents first makes `> 79` mean 80 and up: 4770 of 6000 is 79.5,
        // becomes 79 and still counts as "working".
        p = std::trunc(fastest->rpm / fastest->max * 100.0);
        if (p > 79)
            key = "stats.fan.full";
        else if (p >= 40)
            key = "stats.fan.working";
    }
    QString line = text(key).replace(QLatin1String("%d"), cut(fastest->rpm)).replace(QLatin1String("%p"), whole(p));
    // Only the first entry is looked at, and nothing here sorts the list; below 50 nobody is
    // named.
    if (stats.topCPU && !stats.topCPU->isEmpty() && stats.topCPU->first().cpu >= 50)
        line += QLatin1Char(' ') + text("stats.fan.who").replace(QLatin1String("%@"), stats.topCPU->first().name);
    return line;
}

QString explainSwap(const VLSystemStats &stats)
{
    const auto gb = stats.swapGB();
    if (!gb)
        return noData();
    // This is also the rating's warn limit, so text and rating change together: 3.5 takes the ok
    // text with one fraction digit, 12 the bad text with none.
    if (*gb < VLStatThresholds::swapWarnGB)
        return text("stats.swap.ok").replace(QLatin1String("%@"), VLStatStrings::num(*gb, 1));
    QString line = text("stats.swap.bad").replace(QLatin1String("%@"), VLStatStrings::num(*gb, 0));
    if (stats.topMemory && !stats.topMemory->isEmpty())
        line += QLatin1Char(' ') + text("stats.swap.who").replace(QLatin1String("%@"), stats.topMemory->first().name);
    return line;
}

QString explainBattery(const VLSystemStats &stats)
{
    if (!stats.battery)
        return noData();
    // An unknown power source does not equal true, so it gets a battery text. The rating is
    // stricter and needs a known false before it judges the charge.
    if (stats.onAC == true)
        return text("stats.battery.ac");
    const char *key = stats.studioCount() > 0 ? "stats.battery.studio" : "stats.battery.on";
    return text(key).replace(QLatin1String("%@"), QString::number(*stats.battery));
}

QString explainStudio(const VLSystemStats &stats)
{
    // Each replace scans text that the earlier ones have already filled in. The inserted counts
    // hold no percent sign, so they cannot form a new marker.
    return text("stats.studio.line")
        .replace(QLatin1String("%e"), count(stats.emulators))
        .replace(QLatin1String("%s"), count(stats.simulators))
        .replace(QLatin1String("%b"), count(stats.builders))
        .replace(QLatin1String("%c"), count(stats.claudeBusy) + QLatin1Char('/') + count(stats.claudeTotal));
}

} // namespace

namespace VLStatFormat {

std::optional<QString> value(VLStatItem item, const VLSystemStats &stats)
{
    switch (item) {
    case VLStatItem::cpu:
        if (!stats.cpu)
            return std::nullopt;
        return percent(*stats.cpu);
    case VLStatItem::temp: {
        // The processor's own reading, its hottest sensor first; the rating looks at every sensor.
        const auto celsius = stats.tempCPUMax ? stats.tempCPUMax : stats.tempCPU;
        if (!celsius)
            return std::nullopt;
        return rounded(*celsius) + QStringLiteral("°");
    }
    case VLStatItem::fan: {
        const auto fastest = stats.fastestFan();
        if (!fastest)
            return std::nullopt;
        return cut(fastest->rpm);
    }
    case VLStatItem::memory: {
        // This is the share in use, while level() and explain() go by the pressure code, so a high
        // percentage can still rate good.
        const auto used = stats.memPercent();
        if (!used)
            return std::nullopt;
        return percent(*used);
    }
    case VLStatItem::swap:
        if (!stats.swap)
            return std::nullopt;
        return gb(*stats.swap);
    case VLStatItem::net:
        // Both directions are needed; with one missing the whole value is absent.
        if (!stats.netIn || !stats.netOut)
            return std::nullopt;
        return QStringLiteral("↓") + rate(*stats.netIn) + QStringLiteral(" ↑") + rate(*stats.netOut);
    case VLStatItem::battery: {
        if (!stats.battery)
            return std::nullopt;
        QString charge = QString::number(*stats.battery) + QLatin1Char('%');
        // U+FE0E asks for the plain text form of the lightning sign instead of a colour emoji. An
        // unknown charging state adds no sign.
        if (stats.charging == true)
            charge += QStringLiteral("\u26A1\uFE0E");
        return charge;
    }
    case VLStatItem::gpu:
        if (!stats.gpu)
            return std::nullopt;
        return percent(*stats.gpu);
    case VLStatItem::studio:
        return QString::number(stats.studioCount());
    }
    return std::nullopt;
}

// Ratings compare unrounded readings: a load of 79.6 displays as "80%" but stays below the warn
// limit of 80 and rates good.
VLStatLevel level(VLStatItem item, const VLSystemStats &stats)
{
    switch (item) {
    case VLStatItem::cpu:
        return VLStatThresholds::cpu(stats.cpu);
    case VLStatItem::temp:
        return VLStatThresholds::temp(stats.hottest());
    case VLStatItem::fan:
        return VLStatThresholds::fan(fanPercent(stats));
    case VLStatItem::memory:
        return VLStatThresholds::pressure(stats.memPressure);
    case VLStatItem::swap:
        return VLStatThresholds::swap(stats.swapGB());
    case VLStatItem::battery:
        return VLStatThresholds::battery(stats.battery, stats.onAC);
    case VLStatItem::gpu:
        return VLStatThresholds::cpu(stats.gpu);
    // Traffic and studio counts have no limits, so they rate good whatever they hold.
    case VLStatItem::net:
    case VLStatItem::studio:
        break;
    }
    return VLStatLevel::good;
}

QString explain(VLStatItem item, const VLSystemStats &stats)
{
    switch (item) {
    case VLStatItem::cpu: {
        if (!stats.cpu)
            return noData();
        // The "busy" text covers both the warn and the bad rating.
        const char *key = *stats.cpu >= VLStatThresholds::cpuWarn ? "stats.cpu.busy" : "stats.cpu.ok";
        return text(key).replace(QLatin1String("%@"), rounded(*stats.cpu));
    }
    case VLStatItem::temp: {
        const auto hottest = stats.hottest();
        if (!hottest)
            return noData();
        // The hotter limit must be tested first, since 92 passes both. The reading is the one
        // level() rates, which can differ from the one value() shows.
        const char *key = *hottest >= VLStatThresholds::tempBad ? "stats.temp.hot"
            : *hottest >= VLStatThresholds::tempWarn            ? "stats.temp.warm"
                                                                : "stats.temp.ok";
        return text(key).replace(QLatin1String("%@"), rounded(*hottest));
    }
    case VLStatItem::fan:
        return explainFan(stats);
    case VLStatItem::memory:
        // An absent code equals neither number and gets the ok text, just as it rates good.
        if (stats.memPressure == 4)
            return text("stats.pressure.bad");
        if (stats.memPressure == 2)
            return text("stats.pressure.warn");
        return text("stats.pressure.ok");
    case VLStatItem::swap:
        return explainSwap(stats);
    case VLStatItem::net:
        return text("stats.net.line");
    case VLStatItem::battery:
        return explainBattery(stats);
    case VLStatItem::gpu:
        return text("stats.gpu.line");
    case VLStatItem::studio:
        return explainStudio(stats);
    }
    return noData();
}

QString gb(quint64 bytes)
{
    static const char16_t *const units[] = { u"Б", u"КБ", u"МБ", u"ГБ", u"ТБ" };
    double x = double(bytes);
    int index = 0;
    // Stopping at the last unit keeps the index inside the array; larger counts simply grow in
    // digits.
    while (x >= 1024 && index < 4) {
        x /= 1024;
        ++index;
    }
    // 5 × 2^30 bytes ends at index 3 with x = 5 and asks for one fraction digit; 20 × 2^30 bytes,
    // or an amount in the smaller units, asks for none.
    const int digits = x < 10 && index >= 3 ? 1 : 0;
    return VLStatStrings::num(x, digits) + QLatin1Char(' ') + QString::fromUtf16(units[index]);
}

QString rate(double bytesPerSecond)
{
    static const char16_t *const units[] = { u"Б/с", u"КБ/с", u"МБ/с", u"ГБ/с" };
    // Held to the range of 64 bits like the other figures, so that a damaged file's 1e300 or
    // infinity is no figure of hundreds of digits; not a number is 0.
    constexpr double limit = 9223372036854774784.0; // the largest double below 2^63
    double x = bytesPerSecond > 0 ? std::min(bytesPerSecond, limit) : 0;
    int index = 0;
    while (x >= 1000 && index < 3) {
        x /= 1000;
        ++index;
    }
    // 1500 becomes 1.5 at index 1 and gets one digit, 25000 becomes 25 and gets none; single bytes
    // stay whole.
    const int digits = x < 10 && index > 0 ? 1 : 0;
    return VLStatStrings::num(x, digits) + QLatin1Char(' ') + QString::fromUtf16(units[index]);
}

} // namespace VLStatFormat
