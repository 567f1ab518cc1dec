#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The summary that Thrifta, the suite's savings module, leaves for the other apps: token and money
// use per task and per day before and after a change, and what the paid services cost. The reader
// is lenient: a missing or malformed field takes its default and never fails the whole summary.
// It never writes the file and keeps nothing between loads.

// One period of the comparison; every field is 0 when missing or malformed.
struct VLEconomyPeriod {
    qint64 tasks = 0;
    double days = 0;
    double tokensPerTask = 0;
    double tokensPerDay = 0;
    double usdPerTask = 0;
    double usdPerDay = 0;

    static VLEconomyPeriod fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const VLEconomyPeriod &other) const = default;
};

// One paid service. `left` is already formatted by the module.
struct VLEconomyService {
    QString name;
    std::optional<double> day;
    std::optional<double> month;
    std::optional<QString> left;
    std::optional<bool> low;

    // Nothing when the value is no object, has no text `name`, or holds a field of the wrong kind.
    static std::optional<VLEconomyService> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const VLEconomyService &other) const = default;
};

struct VLEconomySpend {
    double day = 0;
    double week = 0;
    double month = 0;
    // Empty when the array is missing or any one service in it does not read.
    QList<VLEconomyService> services;

    static VLEconomySpend fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const VLEconomySpend &other) const = default;
};

struct VLEconomySummary {
    enum class Tone { good, warn, bad, idle };

    qint64 format = 1;
    double updated = 0; // seconds on the caller's `now` scale; 0 or less: no time stamp
    std::optional<QString> url;
    std::optional<QString> since;
    VLEconomyPeriod before;
    VLEconomyPeriod after;
    VLEconomySpend spend;

    // Enough data on both sides for a comparison to count.
    bool ready() const;
    // Percent fewer tokens per task (per day) after the change; 0 without a before value.
    double savedPct() const;
    double savedDayPct() const;
    // Dollars a day spent less after the change.
    double savedUsdPerDay() const;
    // The services that run low, in file order.
    QStringList low() const;
    bool stale(double now) const;
    Tone tone(double now) const;

    // The one-line status and the detail lines, in the language of the code (see VLEconomy::words).
    QString line(const QString &language, double now) const;
    QStringList details(const QString &language) const;

    QJsonObject toJson() const;
    bool operator==(const VLEconomySummary &other) const = default;
};

namespace VLEconomy {

// The tone's stored words "good", "warn", "bad" and "idle"; any other word is no tone.
QString toRaw(VLEconomySummary::Tone tone);
std::optional<VLEconomySummary::Tone> toneFromRaw(const QString &raw);

inline constexpr QLatin1String moduleID("thrifta");
inline constexpr QLatin1String agent("app.orlin.thrifta-stats");
inline constexpr int minTasks = 3;
inline constexpr double staleAfter = 1800;

// VL_ECONOMY_FILE when set and not empty, else the summary under the projects folder; worked out
// at every call.
QString file();
// false when the user switched the savings module off in the suite settings.
bool enabled();
// Nothing when the module is off (the file is then not touched), or the file cannot be read or
// decoded.
std::optional<VLEconomySummary> load(const QString &file);
// Nothing for bytes that are no JSON object, or whose format is not 1.
std::optional<VLEconomySummary> decode(const QByteArray &data);

} // namespace VLEconomy
