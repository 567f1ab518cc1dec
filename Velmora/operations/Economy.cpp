/*
 * Turns the JSON summary of token use and spending into a VLEconomySummary, judges the savings it
 * shows and writes it back as JSON. load() checks that the module is enabled, reads the bytes and
 * passes them to decode(), which hands the nested objects to the fromJson() functions of the
 * period, spend and service types. Reading is lenient for plain amounts, which fall back to 0, but
 * strict for services, where a field of the wrong kind rejects the service. The percentages and
 * the tone are computed from the stored periods on request, so they have no field of their own in
 * the JSON.
 */
#include "Velmora/operations/Economy.h"

#include "Velmora/core/VelmoraHub.h"
#include "Velmora/core/hub/JsonFields.h"
#include "platform/SettingsFile.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace {

// Any finite number; a text, a Boolean or null is none.
std::optional<double> number(const QJsonValue &value)
{
    return VLJsonFields::real(value);
}

double numberOr0(const QJsonObject &object, QLatin1String key)
{
    return number(object.value(key)).value_or(0);
}

// A count written as a number: whole numbers exactly, others truncated toward zero, and counts
// beyond the 64-bit range held at its ends.
qint64 count(const QJsonValue &value)
{
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    // Integers are tried first because a double holds whole numbers exactly only up to 2^53:
    // 9007199254740993 read as a real would become 9007199254740992.
    if (const auto whole = VLJsonFields::integer(value, min, max))
        return *whole;
    const std::optional<double> real = number(value);
    if (!real)
        return 0;
    constexpr double past = 9223372036854775808.0; // 2^63, the first real beyond qint64
    // The two bounds differ on purpose: 2^63 does not fit qint64, while -2^63 is its minimum and
    // converts exactly. Converting a real outside the range is undefined behaviour, so both checks
    // must stay before the cast. 2.7 gives 2, -2.7 gives -2, and 1e30 gives max.
    if (*real >= past)
        return max;
    if (*real < -past)
        return min;
    return qint64(std::trunc(*real));
}

// A service field that is present: null counts as missing, another kind fails the service.
template<typename T, typename Read>
bool readOptional(const QJsonObject &object, QLatin1String key, std::optional<T> &out, Read read)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    out = read(value);
    return out.has_value();
}

// Positive when `after` is smaller: 200 to 150 gives 25, 200 to 250 gives -25. A `before` of zero
// or less has no meaningful ratio and gives 0, which also avoids the division by zero.
double savedPercent(double before, double after)
{
    if (before > 0)
        return (1 - after / before) * 100;
    return 0;
}

} // namespace

// A value that is no object becomes an empty object here, so a missing period reads as all zeros.
// Such a period later keeps ready() false.
VLEconomyPeriod VLEconomyPeriod::fromJson(const QJsonValue &value)
{
    const QJsonObject o = value.toObject();
    VLEconomyPeriod period;
    period.tasks = count(o.value(QLatin1String("tasks")));
    period.days = numberOr0(o, QLatin1String("days"));
    period.tokensPerTask = numberOr0(o, QLatin1String("tokensPerTask"));
    period.tokensPerDay = numberOr0(o, QLatin1String("tokensPerDay"));
    period.usdPerTask = numberOr0(o, QLatin1String("usdPerTask"));
    period.usdPerDay = numberOr0(o, QLatin1String("usdPerDay"));
    return period;
}

QJsonObject VLEconomyPeriod::toJson() const
{
    return QJsonObject { { QLatin1String("tasks"), tasks }, { QLatin1String("days"), days },
        { QLatin1String("tokensPerTask"), tokensPerTask }, { QLatin1String("tokensPerDay"), tokensPerDay },
        { QLatin1String("usdPerTask"), usdPerTask }, { QLatin1String("usdPerDay"), usdPerDay } };
}

// The name is the one required field.
std::optional<VLEconomyService> VLEconomyService::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    VLEconomyService service;
    const std::optional<QString> name = VLJsonFields::text(o.value(QLatin1String("name")));
    if (!name)
        return std::nullopt;
    service.name = *name;
    if (!readOptional(o, QLatin1String("day"), service.day, number)
        || !readOptional(o, QLatin1String("month"), service.month, number)
        || !readOptional(o, QLatin1String("left"), service.left, VLJsonFields::text)
        || !readOptional(o, QLatin1String("low"), service.low, VLJsonFields::boolean))
        return std::nullopt;
    return service;
}

// Absent fields are left out rather than written as null or 0, so reading the object back keeps
// them absent.
QJsonObject VLEconomyService::toJson() const
{
    QJsonObject o { { QLatin1String("name"), name } };
    if (day)
        o.insert(QLatin1String("day"), *day);
    if (month)
        o.insert(QLatin1String("month"), *month);
    if (left)
        o.insert(QLatin1String("left"), *left);
    if (low)
        o.insert(QLatin1String("low"), *low);
    return o;
}

VLEconomySpend VLEconomySpend::fromJson(const QJsonValue &value)
{
    const QJsonObject o = value.toObject();
    VLEconomySpend spend;
    spend.day = numberOr0(o, QLatin1String("day"));
    spend.week = numberOr0(o, QLatin1String("week"));
    spend.month = numberOr0(o, QLatin1String("month"));
    const QJsonValue services = o.value(QLatin1String("services"));
    if (!services.isArray())
        return spend;
    // Gathered in a local list, so the early return below leaves spend.services empty instead of
    // half filled.
    QList<VLEconomyService> read;
    for (const QJsonValue &element : services.toArray()) {
        const std::optional<VLEconomyService> service = VLEconomyService::fromJson(element);
        if (!service)
            return spend; // one bad service empties the list, the amounts stay
        read << *service;
    }
    spend.services = read;
    return spend;
}

QJsonObject VLEconomySpend::toJson() const
{
    QJsonArray list;
    for (const VLEconomyService &service : services)
        list.append(service.toJson());
    return QJsonObject { { QLatin1String("day"), day }, { QLatin1String("week"), week },
        { QLatin1String("month"), month }, { QLatin1String("services"), list } };
}

// Both periods need a token figure, and the later one enough tasks, before a comparison means
// anything. The percentage methods don't check this themselves: with no `before` figure they
// return 0, and with no `after` figure savedPct() returns 100.
bool VLEconomySummary::ready() const
{
    return before.tokensPerTask > 0 && after.tokensPerTask > 0 && after.tasks >= VLEconomy::minTasks;
}

double VLEconomySummary::savedPct() const
{
    return savedPercent(before.tokensPerTask, after.tokensPerTask);
}

double VLEconomySummary::savedDayPct() const
{
    return savedPercent(before.tokensPerDay, after.tokensPerDay);
}

// An amount, not a percentage; negative when the later period costs more per day.
double VLEconomySummary::savedUsdPerDay() const
{
    return before.usdPerDay - after.usdPerDay;
}

// A service that doesn't state `low` counts as not low.
QStringList VLEconomySummary::low() const
{
    QStringList names;
    for (const VLEconomyService &service : spend.services) {
        if (service.low.value_or(false))
            names << service.name;
    }
    return names;
}

// `now` must use the same clock and unit as `updated`. A missing `updated` is read as 0 and so
// counts as stale; an age of exactly staleAfter does not, nor does a time ahead of `now`.
bool VLEconomySummary::stale(double now) const
{
    return updated <= 0 || now - updated > VLEconomy::staleAfter;
}

// The order matters: staleness wins over any figures, and too little data gives warn before a
// percentage is computed. With enough tasks, 1000 tokens per task falling to 850 saves 15% and is
// good, 950 saves 5% and is warn, and 1100 gives -10% and is bad.
VLEconomySummary::Tone VLEconomySummary::tone(double now) const
{
    if (stale(now))
        return Tone::idle;
    // The opposite of ready(); the two conditions have to change together.
    if (before.tokensPerTask <= 0 || after.tokensPerTask <= 0 || after.tasks < VLEconomy::minTasks)
        return Tone::warn;
    const double p = savedPct();
    if (p >= 10)
        return Tone::good;
    if (p >= 0)
        return Tone::warn;
    return Tone::bad;
}

QJsonObject VLEconomySummary::toJson() const
{
    QJsonObject o { { QLatin1String("format"), format }, { QLatin1String("updated"), updated },
        { QLatin1String("before"), before.toJson() }, { QLatin1String("after"), after.toJson() },
        { QLatin1String("spend"), spend.toJson() } };
    if (url)
        o.insert(QLatin1String("url"), *url);
    if (since)
        o.insert(QLatin1String("since"), *since);
    return o;
}

namespace VLEconomy {

QString toRaw(VLEconomySummary::Tone tone)
{
    switch (tone) {
    case VLEconomySummary::Tone::good:
        return QStringLiteral("good");
    case VLEconomySummary::Tone::warn:
        return QStringLiteral("warn");
    case VLEconomySummary::Tone::bad:
        return QStringLiteral("bad");
    case VLEconomySummary::Tone::idle:
        break;
    }
    return QStringLiteral("idle");
}

std::optional<VLEconomySummary::Tone> toneFromRaw(const QString &raw)
{
    // Searching through toRaw() keeps the spellings in one place. A new tone must be added to this
    // list too, or its text will not be recognised.
    for (const auto tone : { VLEconomySummary::Tone::good, VLEconomySummary::Tone::warn, VLEconomySummary::Tone::bad,
             VLEconomySummary::Tone::idle }) {
        if (toRaw(tone) == raw)
            return tone;
    }
    return std::nullopt;
}

QString file()
{
    const QString fromEnv = qEnvironmentVariable("VL_ECONOMY_FILE");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return VLHub::projects() + QStringLiteral("/thrifta/stats/summary.json");
}

bool enabled()
{
    return !VLHub::settings().disabled.contains(moduleID);
}

std::optional<VLEconomySummary> load(const QString &file)
{
    // Checked before the file is touched, so a disabled module causes no read. decode() has no
    // such check.
    if (!enabled())
        return std::nullopt;
    const std::optional<QByteArray> bytes = SettingsFile::read(file);
    if (!bytes)
        return std::nullopt;
    return decode(*bytes);
}

std::optional<VLEconomySummary> decode(const QByteArray &data)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    VLEconomySummary summary;
    // When no integer can be read here, the format counts as 1, the only one accepted at the end.
    summary.format = VLJsonFields::integer(
        o.value(QLatin1String("format")), std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max())
                         .value_or(1);
    summary.updated = number(o.value(QLatin1String("updated"))).value_or(0);
    summary.url = VLJsonFields::text(o.value(QLatin1String("url")));
    summary.since = VLJsonFields::text(o.value(QLatin1String("since")));
    summary.before = VLEconomyPeriod::fromJson(o.value(QLatin1String("before")));
    summary.after = VLEconomyPeriod::fromJson(o.value(QLatin1String("after")));
    summary.spend = VLEconomySpend::fromJson(o.value(QLatin1String("spend")));
    if (summary.format != 1)
        return std::nullopt;
    return summary;
}

} // namespace VLEconomy
