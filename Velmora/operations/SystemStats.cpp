/*
 * Turns the monitor's JSON into a snapshot of optional fields and back, and derives the figures
 * and the overall rating the views need. Reading goes from the file to bytes, to a JSON document,
 * to one decoder per key; a decoder that returns nothing fails the whole snapshot, except within
 * the history, where only the damaged series is lost. Writing walks the same keys and skips absent
 * fields. The swap, memory, temperature and fan figures stay absent when their input is absent, so
 * worst() can tell "unknown" from zero.
 */
#include "Velmora/operations/SystemStats.h"

#include "Velmora/core/hub/JsonFields.h"
#include "platform/Home.h"
#include "platform/SettingsFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The full signed range, for numbers that need no narrower bounds; addCount() also stops at these
// two values.
constexpr qint64 int64Min = std::numeric_limits<qint64>::min();
constexpr qint64 int64Max = std::numeric_limits<qint64>::max();

std::optional<qint64> signedInteger(const QJsonValue &value)
{
    return VLJsonFields::integer(value, int64Min, int64Max);
}

// A whole number from 0 to 2^64 − 1. Past 2^63 the JSON parser keeps only a real, which is still
// taken when it is whole. The parser rounds the top 1024 numbers, 2^64 − 1 among them (a monitor's
// "unknown"), up to 2^64: that real stands for the largest count.
std::optional<quint64> unsignedInteger(const QJsonValue &value)
{
    // Counts up to 2^63 − 1 are settled here, so the real below only has to cover the upper half
    // of the range.
    if (const auto whole = VLJsonFields::integer(value, 0, int64Max))
        return quint64(*whole);
    const auto number = VLJsonFields::real(value);
    constexpr double twoTo63 = 9223372036854775808.0;
    constexpr double twoTo64 = 18446744073709551616.0;
    // Fractions such as 1.5 and negative numbers end here, being below 2^63. From there on doubles
    // lie 2048 apart and are all whole; the trunc test still turns away a NaN, which passes both
    // comparisons.
    if (!number || *number < twoTo63 || *number > twoTo64 || std::trunc(*number) != *number)
        return std::nullopt;
    // 2^64 is one past the largest quint64, and converting it would be undefined behaviour, so it
    // must be caught before the cast below.
    if (*number == twoTo64)
        return std::numeric_limits<quint64>::max();
    return quint64(*number);
}

// The strict counterpart of series(): one element that is not a number fails the list. An empty
// array gives a list that is present but empty, which is not the same as a missing key.
std::optional<QList<double>> reals(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<double> list;
    for (const QJsonValue &element : value.toArray()) {
        const auto number = VLJsonFields::real(element);
        if (!number)
            return std::nullopt;
        list.append(*number);
    }
    return list;
}

// An array whose every element is an object that `one` decodes; one failure fails the array.
template<typename T, typename Decode> std::optional<QList<T>> objects(const QJsonValue &value, Decode one)
{
    if (!value.isArray())
        return std::nullopt;
    QList<T> list;
    for (const QJsonValue &element : value.toArray()) {
        // toObject() turns any other kind of value into an empty object, so the kind has to be
        // checked before decoding.
        if (!element.isObject())
            return std::nullopt;
        std::optional<T> decoded = one(element.toObject());
        if (!decoded)
            return std::nullopt;
        list.append(std::move(*decoded));
    }
    return list;
}

// All three numbers are required; a fan without one of them fails the list and with it the
// snapshot. Their sizes are not compared, so max may be 0, which worst() has to allow for.
std::optional<VLSystemStats::Fan> fan(const QJsonObject &object)
{
    const auto rpm = VLJsonFields::real(object.value(QLatin1String("rpm")));
    const auto min = VLJsonFields::real(object.value(QLatin1String("min")));
    const auto max = VLJsonFields::real(object.value(QLatin1String("max")));
    if (!rpm || !min || !max)
        return std::nullopt;
    return VLSystemStats::Fan { *rpm, *min, *max };
}

// Memory is read as an unsigned count, so a negative number fails the entry while one above 2^63
// is still taken.
std::optional<VLSystemStats::Proc> proc(const QJsonObject &object)
{
    const auto name = VLJsonFields::text(object.value(QLatin1String("name")));
    const auto cpu = VLJsonFields::real(object.value(QLatin1String("cpu")));
    const auto memory = unsignedInteger(object.value(QLatin1String("memory")));
    if (!name || !cpu || !memory)
        return std::nullopt;
    return VLSystemStats::Proc { *name, *cpu, *memory };
}

// One chart series, read leniently: anything but a list of numbers and nulls is an empty series.
QList<std::optional<double>> series(const QJsonValue &value)
{
    if (!value.isArray())
        return {};
    QList<std::optional<double>> points;
    for (const QJsonValue &element : value.toArray()) {
        // A gap takes up a place in the list, so the points after it keep their position in time.
        if (element.isNull()) {
            points.append(std::nullopt);
            continue;
        }
        const auto number = VLJsonFields::real(element);
        // Drops the points collected so far as well: [1, null, 3] gives three points with a gap in
        // the middle, but [1, null, "x"] gives none.
        if (!number)
            return {};
        points.append(*number);
    }
    return points;
}

// Only a history that is no object fails the snapshot. A missing key gives an undefined value,
// which is no array, so that series simply comes out empty and the others remain.
std::optional<VLSystemStats::Series> decodeHistory(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    VLSystemStats::Series s;
    s.cpu = series(object.value(QLatin1String("cpu")));
    s.temp = series(object.value(QLatin1String("temp")));
    s.fan = series(object.value(QLatin1String("fan")));
    s.mem = series(object.value(QLatin1String("mem")));
    s.swap = series(object.value(QLatin1String("swap")));
    s.gpu = series(object.value(QLatin1String("gpu")));
    return s;
}

// Reads the fields of one object: a missing key or null leaves the field absent, a value of the
// wrong kind marks the whole read as failed.
class Fields
{
public:
    // Keeps its own implicitly shared copy of the object, so it may be built from a temporary such
    // as document.object().
    explicit Fields(const QJsonObject &object)
        : m_object(object)
    { }

    // T follows from the field, and `decode` must return an optional of the same T. A failed value
    // leaves the field untouched and reading goes on; the flag is never cleared, so one question
    // after the last read covers them all.
    template<typename T, typename Decode> void read(const char *key, std::optional<T> &field, Decode decode)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return;
        std::optional<T> decoded = decode(value);
        if (!decoded)
            m_failed = true;
        else
            field = std::move(decoded);
    }

    bool failed() const { return m_failed; }

private:
    QJsonObject m_object;
    bool m_failed = false;
};

// The inverse of unsignedInteger(): the largest count is written as 2^64 and read back as 2^64 −
// 1. Other counts past the signed range may come back rounded.
QJsonValue json(quint64 value)
{
    // Past the signed range a JSON number can only hold the nearest real.
    if (value > quint64(int64Max))
        return QJsonValue(double(value));
    // QJsonValue has no constructor for an unsigned 64-bit number, so the call needs the cast; the
    // test above keeps it within range.
    return QJsonValue(qint64(value));
}

// Gaps are written as null, which series() reads back as gaps, so the number of points survives
// the round trip.
QJsonArray json(const QList<std::optional<double>> &points)
{
    QJsonArray array;
    for (const auto &point : points)
        array.append(point ? QJsonValue(*point) : QJsonValue(QJsonValue::Null));
    return array;
}

// Takes lists of any type that has a toJson(), here fans and processes.
template<typename T> QJsonArray jsonObjects(const QList<T> &list)
{
    QJsonArray array;
    for (const T &element : list)
        array.append(element.toJson());
    return array;
}

// Adds what is present; counts from a damaged file may be near the limits of 64 bits.
qint64 addCount(qint64 sum, std::optional<qint64> count)
{
    if (!count)
        return sum;
    qint64 result = 0;
    // Two numbers can overflow only when they have the same sign, so the sign of the added count
    // tells which end was passed: int64Max + 1 stays int64Max.
    if (__builtin_add_overflow(sum, *count, &result))
        return *count > 0 ? int64Max : int64Min;
    return result;
}

} // namespace

QJsonObject VLSystemStats::Fan::toJson() const
{
    return { { QStringLiteral("rpm"), rpm }, { QStringLiteral("min"), min }, { QStringLiteral("max"), max } };
}

QJsonObject VLSystemStats::Proc::toJson() const
{
    return { { QStringLiteral("name"), name }, { QStringLiteral("cpu"), cpu },
        { QStringLiteral("memory"), json(memory) } };
}

QJsonObject VLSystemStats::Series::toJson() const
{
    return { { QStringLiteral("cpu"), json(cpu) }, { QStringLiteral("temp"), json(temp) },
        { QStringLiteral("fan"), json(fan) }, { QStringLiteral("mem"), json(mem) },
        { QStringLiteral("swap"), json(swap) }, { QStringLiteral("gpu"), json(gpu) } };
}

QUrl VLSystemStats::fileURL()
{
    static const QUrl url
        = QUrl::fromLocalFile(Home::account() + QStringLiteral("/Library/Application Support/Gaugen/stats.json"));
    return url;
}

std::optional<VLSystemStats> VLSystemStats::read(const QUrl &url)
{
    // toLocalFile() gives an empty path for any other scheme, so such a URL is turned away first.
    if (!url.isLocalFile())
        return std::nullopt;
    const std::optional<QByteArray> bytes = SettingsFile::read(url.toLocalFile());
    if (!bytes)
        return std::nullopt;
    return decode(*bytes);
}

std::optional<VLSystemStats> VLSystemStats::decode(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // An array at the top level is valid JSON and parses without an error, hence the second test.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    // The decoder chosen for a key sets its rule: `count` refuses negative numbers and reaches up
    // to 2^64 − 1, while `integer` takes the whole signed range.
    const auto integer = [](const QJsonValue &value) { return signedInteger(value); };
    const auto count = [](const QJsonValue &value) { return unsignedInteger(value); };
    const auto real = [](const QJsonValue &value) { return VLJsonFields::real(value); };
    const auto boolean = [](const QJsonValue &value) { return VLJsonFields::boolean(value); };
    const auto procs = [](const QJsonValue &value) { return objects<Proc>(value, proc); };

    VLSystemStats s;
    Fields fields(document.object());
    // The keys must match those in toJson(). A field added to only one of the two lists is lost in
    // a round trip, and the copy then no longer compares equal.
    fields.read("v", s.v, integer);
    fields.read("t", s.t, real);
    fields.read("interval", s.interval, real);
    fields.read("paused", s.paused, boolean);
    fields.read("cpu", s.cpu, real);
    fields.read("cores", s.cores, reals);
    fields.read("load1", s.load1, real);
    fields.read("gpu", s.gpu, real);
    fields.read("tempCPU", s.tempCPU, real);
    fields.read("tempCPUMax", s.tempCPUMax, real);
    fields.read("tempGPU", s.tempGPU, real);
    fields.read("thermal", s.thermal, integer);
    fields.read("fans", s.fans, [](const QJsonValue &value) { return objects<Fan>(value, fan); });
    fields.read("memTotal", s.memTotal, count);
    fields.read("memUsed", s.memUsed, count);
    fields.read("memPressure", s.memPressure, integer);
    fields.read("swap", s.swap, count);
    fields.read("diskFree", s.diskFree, count);
    fields.read("netIn", s.netIn, real);
    fields.read("netOut", s.netOut, real);
    fields.read("battery", s.battery, integer);
    fields.read("charging", s.charging, boolean);
    fields.read("onAC", s.onAC, boolean);
    fields.read("powerW", s.powerW, real);
    fields.read("claudeBusy", s.claudeBusy, integer);
    fields.read("claudeTotal", s.claudeTotal, integer);
    fields.read("emulators", s.emulators, integer);
    fields.read("simulators", s.simulators, integer);
    fields.read("builders", s.builders, integer);
    fields.read("nimbrelPending", s.nimbrelPending, integer);
    fields.read("nimbrelPaused", s.nimbrelPaused, boolean);
    fields.read("topCPU", s.topCPU, procs);
    fields.read("topMemory", s.topMemory, procs);
    fields.read("alerts", s.alerts, VLJsonFields::texts);
    fields.read("history", s.history, decodeHistory);
    if (fields.failed())
        return std::nullopt;
    return s;
}

QJsonObject VLSystemStats::toJson() const
{
    QJsonObject o;
    // Tests presence, not value, so a `paused` that is false is still written. An absent field
    // gets no key at all, which reads back the same as null.
    const auto put = [&o](const char *key, const auto &field, auto encode) {
        if (field)
            o.insert(QLatin1String(key), encode(*field));
    };
    // Serves bool, double and qint64, which QJsonValue takes directly; quint64 fields have to go
    // through `count`.
    const auto plain = [](const auto &value) { return QJsonValue(value); };
    const auto count = [](quint64 value) { return json(value); };
    const auto list = [](const auto &elements) { return QJsonValue(jsonObjects(elements)); };
    put("v", v, plain);
    put("t", t, plain);
    put("interval", interval, plain);
    put("paused", paused, plain);
    put("cpu", cpu, plain);
    put("cores", cores, [](const QList<double> &values) {
        QJsonArray array;
        for (double value : values)
            array.append(value);
        return array;
    });
    put("load1", load1, plain);
    put("gpu", gpu, plain);
    put("tempCPU", tempCPU, plain);
    put("tempCPUMax", tempCPUMax, plain);
    put("tempGPU", tempGPU, plain);
    put("thermal", thermal, plain);
    put("fans", fans, list);
    put("memTotal", memTotal, count);
    put("memUsed", memUsed, count);
    put("memPressure", memPressure, plain);
    put("swap", swap, count);
    put("diskFree", diskFree, count);
    put("netIn", netIn, plain);
    put("netOut", netOut, plain);
    put("battery", battery, plain);
    put("charging", charging, plain);
    put("onAC", onAC, plain);
    put("powerW", powerW, plain);
    put("claudeBusy", claudeBusy, plain);
    put("claudeTotal", claudeTotal, plain);
    put("emulators", emulators, plain);
    put("simulators", simulators, plain);
    put("builders", builders, plain);
    put("nimbrelPending", nimbrelPending, plain);
    put("nimbrelPaused", nimbrelPaused, plain);
    put("topCPU", topCPU, list);
    put("topMemory", topMemory, list);
    put("alerts", alerts, [](const QStringList &lines) { return QJsonArray::fromStringList(lines); });
    put("history", history, [](const Series &s) { return s.toJson(); });
    return o;
}

bool VLSystemStats::isFresh(const QDateTime &now) const
{
    if (!t)
        return false;
    // Both sides are in seconds. An interval of 2 gives a window of 2 × 3 + 5 = 11 s: an age of
    // 10.9 s is fresh, exactly 11 s is not.
    const double age = double(now.toMSecsSinceEpoch()) / 1000.0 - *t;
    const double window = interval ? *interval * 3 + 5 : 20.0;
    return age < window;
}

std::optional<double> VLSystemStats::swapGB() const
{
    if (!swap)
        return std::nullopt;
    // 1610612736 bytes give 1.5.
    return double(*swap) / 1073741824.0;
}

std::optional<double> VLSystemStats::memPercent() const
{
    // A total of 0 would make the division infinite or NaN. The result is not capped: 12 used of
    // 16 gives 75, and more used than the total gives over 100.
    if (!memUsed || !memTotal || *memTotal == 0)
        return std::nullopt;
    return double(*memUsed) / double(*memTotal) * 100.0;
}

std::optional<double> VLSystemStats::hottest() const
{
    std::optional<double> highest;
    for (const auto &reading : { tempCPUMax, tempCPU, tempGPU }) {
        // Absent readings are skipped, not taken as 0; with none at all the result is absent.
        if (reading && (!highest || *reading > *highest))
            highest = reading;
    }
    return highest;
}

std::optional<VLSystemStats::Fan> VLSystemStats::fastestFan() const
{
    if (!fans)
        return std::nullopt;
    std::optional<Fan> fastest;
    for (const Fan &one : *fans) {
        // The strict comparison keeps the earlier fan on a tie. An empty list gives nothing, just
        // like a missing one.
        if (!fastest || one.rpm > fastest->rpm)
            fastest = one;
    }
    return fastest;
}

// Each step is limited to the 64-bit range, so extreme counts cannot wrap round. Two emulators, no
// simulator figure and one build give 3.
qint64 VLSystemStats::studioCount() const
{
    return addCount(addCount(addCount(0, emulators), simulators), builders);
}

VLStatLevel VLSystemStats::worst() const
{
    std::optional<double> fanPercent;
    // The share is counted from 0, not from the fan's min: 3000 rpm of a max of 6000 is 50.
    // Without a positive max it stays absent, which avoids a division by zero.
    if (const auto fastest = fastestFan(); fastest && fastest->max > 0)
        fanPercent = fastest->rpm / fastest->max * 100.0;
    // Absent figures go to the thresholds as they are. Only thermal() is given a plain number, so
    // its absence is settled here as good.
    const VLStatLevel levels[] = {
        VLStatThresholds::cpu(cpu),
        VLStatThresholds::temp(hottest()),
        VLStatThresholds::swap(swapGB()),
        VLStatThresholds::pressure(memPressure),
        VLStatThresholds::fan(fanPercent),
        VLStatThresholds::battery(battery, onAC),
        thermal ? VLStatThresholds::thermal(*thermal) : VLStatLevel::good,
    };
    // Relies on the order of VLStatLevel: a worse level must compare greater. The array is never
    // empty, so there is always an element to take.
    return *std::max_element(std::begin(levels), std::end(levels));
}
