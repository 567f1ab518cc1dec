/*
 * Turns steps, activity, log lines and the whole state into JSON and back, and answers which step
 * is current and whether the session still runs. Each fromJson reads its fields through a Reader,
 * whose single flag gathers failures and is checked once at the end. One bad field therefore
 * rejects its record, and a bad record inside a list rejects the whole state. Absent optional
 * values are left out when writing and accepted as missing when reading, so the two directions
 * agree.
 */
#include "Velmora/steps/StepsState.h"

#include "Velmora/core/hub/JsonFields.h"

#include <QJsonArray>

#include <limits>

namespace {

// The widest bounds there are, so integer() turns no 64-bit number away for its size.
constexpr qint64 anyInteger[2] = { std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max() };

// A required field: present with a value of its type. Reading stops at the first failure.
struct Reader {
    // A reference, not a copy: the object must outlive the reader. That is why each fromJson keeps
    // it in a named local variable.
    const QJsonObject &object;
    bool ok = true;

    QString text(const char *key)
    {
        const auto value = VLJsonFields::text(object.value(QLatin1String(key)));
        // Once false, the flag can't become true again, whatever later fields hold. The empty text
        // returned on failure only lets the caller carry on; the record is thrown away at the end.
        ok = ok && value.has_value();
        return value.value_or(QString());
    }

    double real(const char *key)
    {
        const auto value = VLJsonFields::real(object.value(QLatin1String(key)));
        ok = ok && value.has_value();
        return value.value_or(0);
    }

    qint64 integer(const char *key)
    {
        const auto value = VLJsonFields::integer(object.value(QLatin1String(key)), anyInteger[0], anyInteger[1]);
        ok = ok && value.has_value();
        return value.value_or(0);
    }

    // An optional field: missing and null give absent, another type fails.
    std::optional<double> optionalReal(const char *key)
    {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        const auto number = VLJsonFields::real(value);
        // A value that is there but isn't a number makes the whole record fail, rather than
        // passing as absent.
        ok = ok && number.has_value();
        return number;
    }

    template<typename Record> QList<Record> list(const char *key)
    {
        const QJsonValue value = object.value(QLatin1String(key));
        ok = ok && value.isArray();
        QList<Record> out;
        // The flag also covers fields read earlier, so after a failure the elements aren't parsed
        // at all. An empty array is valid and gives an empty list.
        if (!ok)
            return out;
        const QJsonArray array = value.toArray();
        for (const QJsonValue &element : array) {
            const auto record = Record::fromJson(element);
            if (!record) {
                // One bad element fails the whole list, because a list with a step or log line
                // silently missing would misstate the session.
                ok = false;
                return {};
            }
            out.append(*record);
        }
        return out;
    }
};

void putOptional(QJsonObject &object, const char *key, const std::optional<double> &value)
{
    // An absent value leaves no key at all, not a null or a zero. A zero would read back as a real
    // time.
    if (value)
        object.insert(QLatin1String(key), *value);
}

template<typename Record> QJsonArray array(const QList<Record> &records)
{
    // An empty list still becomes an empty array, which Reader::list needs: it takes a missing key
    // as a failure.
    QJsonArray out;
    for (const Record &record : records)
        out.append(record.toJson());
    return out;
}

} // namespace

QJsonObject VLStep::toJson() const
{
    QJsonObject object { { QStringLiteral("id"), id }, { QStringLiteral("title"), title },
        { QStringLiteral("detail"), detail }, { QStringLiteral("status"), status } };
    putOptional(object, "start", start);
    putOptional(object, "end", end);
    return object;
}

std::optional<VLStep> VLStep::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    Reader read { object };
    VLStep step;
    step.id = read.text("id");
    step.title = read.text("title");
    step.detail = read.text("detail");
    step.status = read.text("status");
    step.start = read.optionalReal("start");
    step.end = read.optionalReal("end");
    // One check after all the reads is enough, since the flag remembers a failure in any of them.
    if (!read.ok)
        return std::nullopt;
    return step;
}

QJsonObject VLStepActivity::toJson() const
{
    // All three keys are written even when the tool is empty, as it is while the agent thinks or
    // writes, because reading requires them.
    return { { QStringLiteral("title"), title }, { QStringLiteral("start"), start }, { QStringLiteral("tool"), tool } };
}

std::optional<VLStepActivity> VLStepActivity::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    Reader read { object };
    VLStepActivity activity;
    activity.title = read.text("title");
    activity.start = read.real("start");
    activity.tool = read.text("tool");
    if (!read.ok)
        return std::nullopt;
    return activity;
}

QJsonObject VLStepLog::toJson() const
{
    return { { QStringLiteral("n"), n }, { QStringLiteral("t"), t }, { QStringLiteral("kind"), kind },
        { QStringLiteral("text"), text } };
}

std::optional<VLStepLog> VLStepLog::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    Reader read { object };
    VLStepLog line;
    line.n = read.integer("n");
    line.t = read.real("t");
    line.kind = read.text("kind");
    line.text = read.text("text");
    if (!read.ok)
        return std::nullopt;
    return line;
}

bool VLStepsState::running() const
{
    // Any other phase counts as running, "waiting" and unknown names included. fromJson doesn't
    // check the name, so a state read from JSON may hold one.
    return phase != QLatin1String("done") && phase != QLatin1String("error") && phase != QLatin1String("stopped");
}

std::optional<VLStep> VLStepsState::current() const
{
    // The whole list is searched for "now" before "error" is tried. With steps done, error and
    // now, the third is returned; once nothing is under way, the first failed step is. If neither
    // status occurs, there is no current step.
    for (const QLatin1String status : { QLatin1String("now"), QLatin1String("error") }) {
        for (const VLStep &step : steps) {
            if (step.status == status)
                return step;
        }
    }
    return std::nullopt;
}

QJsonObject VLStepsState::toJson() const
{
    QJsonObject object { { QStringLiteral("v"), v }, { QStringLiteral("source"), source },
        { QStringLiteral("phase"), phase }, { QStringLiteral("error"), error }, { QStringLiteral("snooze"), snooze },
        { QStringLiteral("steps"), array(steps) }, { QStringLiteral("log"), array(log) } };
    putOptional(object, "percent", percent);
    putOptional(object, "started", started);
    putOptional(object, "last", last);
    putOptional(object, "ended", ended);
    if (activity)
        object.insert(QStringLiteral("activity"), activity->toJson());
    return object;
}

std::optional<VLStepsState> VLStepsState::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    Reader read { object };
    VLStepsState state;
    // Any integer is accepted here and kept as read; it isn't compared with the default of a new
    // state.
    state.v = read.integer("v");
    state.source = read.text("source");
    state.phase = read.text("phase");
    state.percent = read.optionalReal("percent");
    state.started = read.optionalReal("started");
    state.last = read.optionalReal("last");
    state.ended = read.optionalReal("ended");
    state.error = read.text("error");
    state.snooze = read.real("snooze");
    state.steps = read.list<VLStep>("steps");
    state.log = read.list<VLStepLog>("log");
    const QJsonValue activity = object.value(QLatin1String("activity"));
    // No activity is normal, for instance after an ending. One that is present but malformed fails
    // the whole state instead of being dropped.
    if (!activity.isUndefined() && !activity.isNull()) {
        state.activity = VLStepActivity::fromJson(activity);
        read.ok = read.ok && state.activity.has_value();
    }
    if (!read.ok)
        return std::nullopt;
    return state;
}
