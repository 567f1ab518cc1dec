/*
 * Converts specs and their parts (notes, stages, commits, outcomes and dates) to JSON objects and
 * back. On the way in, a from() checks that it was given an object, starts from a default-built
 * value and passes it to fill one key at a time; the Read specialisations each turn a single JSON
 * value into a C++ one, or into nothing. On the way out, encode() works from the outermost object
 * inwards, with put() and array() handling optional dates and lists. The two directions share no
 * key table: each key is spelled once in from() and once in encode(), so a rename must change both
 * or saved values stop being read back.
 */
#include "Velmora/specs/Spec.h"

#include "Velmora/core/IsoDate.h"
#include "Velmora/core/hub/JsonFields.h"

#include <limits>

namespace VLSpecJson {

QJsonValue date(const QDateTime &date)
{
    return VLIsoDate::text(date);
}

std::optional<QString> Read<QString>::from(const QJsonValue &value)
{
    return VLJsonFields::text(value);
}

std::optional<qint64> Read<qint64>::from(const QJsonValue &value)
{
    // The limits are the whole qint64 range, so no domain rule, such as 0 to 100 for a percent, is
    // applied at this level.
    return VLJsonFields::integer(value, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
}

std::optional<bool> Read<bool>::from(const QJsonValue &value)
{
    return VLJsonFields::boolean(value);
}

std::optional<QDateTime> Read<QDateTime>::from(const QJsonValue &value)
{
    // QJsonValue::toString() gives an empty string for a number, null or object, so without this
    // check a wrong type would reach the parser as empty text.
    if (!value.isString())
        return std::nullopt;
    return VLIsoDate::parse(value.toString());
}

std::optional<QStringList> Read<QStringList>::from(const QJsonValue &value)
{
    return VLJsonFields::texts(value);
}

} // namespace VLSpecJson

namespace {

// Leaves the key out altogether when there is no date, instead of writing null. A note with no
// date therefore encodes to just its text and kind.
void put(QJsonObject &object, const QString &key, const std::optional<QDateTime> &date)
{
    if (date)
        object.insert(key, VLSpecJson::date(*date));
}

// Works for any element type whose const encode() gives something a QJsonArray can hold. List
// order is kept, and an empty list gives an empty array, so callers still write the key.
template<typename T> QJsonArray array(const QList<T> &list)
{
    QJsonArray out;
    for (const T &element : list)
        out.append(element.encode());
    return out;
}

} // namespace

// Gives nothing only when the value is not an object. No key is demanded here, so even {} yields a
// note.
std::optional<VLSpecNote> VLSpecNote::from(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    VLSpecNote note;
    fill(object, QStringLiteral("date"), note.date);
    fill(object, QStringLiteral("text"), note.text);
    fill(object, QStringLiteral("kind"), note.kind);
    return note;
}

QJsonObject VLSpecNote::encode() const
{
    QJsonObject object;
    put(object, QStringLiteral("date"), date);
    object.insert(QStringLiteral("text"), text);
    object.insert(QStringLiteral("kind"), kind);
    return object;
}

// QHash needs equal notes to hash alike, so a field that equality ignores must not be added here.
// The order of the combine steps is part of the result: swapping text and kind changes the hash.
size_t qHash(const VLSpecNote &note, size_t seed)
{
    QtPrivate::QHashCombine combine;
    // Whether a date exists is mixed in before its value, so a note with no date (0) takes a
    // different path from one dated at the epoch (1, then 0 milliseconds).
    seed = combine(seed, note.date ? 1 : 0);
    // Milliseconds since the epoch name the instant, not the zone: 12:00 UTC and 14:00 at UTC+2
    // add the same number, in line with how QDateTime compares.
    if (note.date)
        seed = combine(seed, note.date->toMSecsSinceEpoch());
    seed = combine(seed, note.text);
    return combine(seed, note.kind);
}

std::optional<VLSpecStage> VLSpecStage::from(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    VLSpecStage stage;
    fill(object, QStringLiteral("id"), stage.id);
    fill(object, QStringLiteral("title"), stage.title);
    fill(object, QStringLiteral("status"), stage.status);
    fill(object, QStringLiteral("percent"), stage.percent);
    fill(object, QStringLiteral("created"), stage.created);
    fill(object, QStringLiteral("finished"), stage.finished);
    fill(object, QStringLiteral("minutes"), stage.minutes);
    return stage;
}

QJsonObject VLSpecStage::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("title"), title);
    object.insert(QStringLiteral("status"), status);
    object.insert(QStringLiteral("percent"), percent);
    put(object, QStringLiteral("created"), created);
    put(object, QStringLiteral("finished"), finished);
    // Tests presence, not value: a stage with 0 minutes writes 0, while one with no minutes has no
    // such key.
    if (minutes)
        object.insert(QStringLiteral("minutes"), *minutes);
    return object;
}

std::optional<VLSpecCommit> VLSpecCommit::from(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    VLSpecCommit commit;
    fill(object, QStringLiteral("hash"), commit.hash);
    fill(object, QStringLiteral("subject"), commit.subject);
    fill(object, QStringLiteral("date"), commit.date);
    return commit;
}

QJsonObject VLSpecCommit::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("hash"), hash);
    object.insert(QStringLiteral("subject"), subject);
    put(object, QStringLiteral("date"), date);
    return object;
}

std::optional<VLSpecOutcome> VLSpecOutcome::from(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    VLSpecOutcome outcome;
    fill(object, QStringLiteral("label"), outcome.label);
    fill(object, QStringLiteral("summary"), outcome.summary);
    fill(object, QStringLiteral("readme"), outcome.readme);
    fill(object, QStringLiteral("review"), outcome.review);
    fill(object, QStringLiteral("commits"), outcome.commits);
    return outcome;
}

QJsonObject VLSpecOutcome::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("label"), label);
    object.insert(QStringLiteral("summary"), summary);
    object.insert(QStringLiteral("readme"), readme);
    object.insert(QStringLiteral("review"), review);
    // Each commit is encoded by its own encode(), so a commit with no date simply lacks that key
    // inside the array.
    object.insert(QStringLiteral("commits"), array(commits));
    return object;
}

std::optional<VLSpecDates> VLSpecDates::from(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    VLSpecDates dates;
    fill(object, QStringLiteral("created"), dates.created);
    fill(object, QStringLiteral("updated"), dates.updated);
    fill(object, QStringLiteral("finished"), dates.finished);
    return dates;
}

// With all three dates unset this gives an empty object, which VLSpecDates::from still accepts.
QJsonObject VLSpecDates::encode() const
{
    QJsonObject object;
    put(object, QStringLiteral("created"), created);
    put(object, QStringLiteral("updated"), updated);
    put(object, QStringLiteral("finished"), finished);
    return object;
}

// The object check is the only way to get nothing back; a problem inside a nested part does not
// make this function reject the whole spec.
std::optional<VLSpec> VLSpec::from(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    VLSpec spec;
    fill(object, QStringLiteral("id"), spec.id);
    fill(object, QStringLiteral("code"), spec.code);
    fill(object, QStringLiteral("name"), spec.name);
    fill(object, QStringLiteral("dir"), spec.dir);
    fill(object, QStringLiteral("understood"), spec.understood);
    fill(object, QStringLiteral("understoodFull"), spec.understoodFull);
    fill(object, QStringLiteral("tzFiles"), spec.tzFiles);
    fill(object, QStringLiteral("asked"), spec.asked);
    fill(object, QStringLiteral("comments"), spec.comments);
    fill(object, QStringLiteral("stages"), spec.stages);
    fill(object, QStringLiteral("steps"), spec.steps);
    fill(object, QStringLiteral("improved"), spec.improved);
    fill(object, QStringLiteral("outcome"), spec.outcome);
    fill(object, QStringLiteral("dates"), spec.dates);
    fill(object, QStringLiteral("timeline"), spec.timeline);
    fill(object, QStringLiteral("percent"), spec.percent);
    fill(object, QStringLiteral("light"), spec.light);
    fill(object, QStringLiteral("state"), spec.state);
    fill(object, QStringLiteral("account"), spec.account);
    fill(object, QStringLiteral("tzUpdated"), spec.tzUpdated);
    fill(object, QStringLiteral("tzFns"), spec.tzFns);
    return spec;
}

// QJsonObject keeps its keys sorted, so the order of the inserts does not shape the output and a
// new key can go anywhere.
QJsonObject VLSpec::encode() const
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), id);
    object.insert(QStringLiteral("code"), code);
    object.insert(QStringLiteral("name"), name);
    object.insert(QStringLiteral("dir"), dir);
    object.insert(QStringLiteral("understood"), understood);
    object.insert(QStringLiteral("understoodFull"), understoodFull);
    object.insert(QStringLiteral("tzFiles"), QJsonArray::fromStringList(tzFiles));
    // An optional note, so the key appears only when one is set. The outcome and dates below are
    // plain members and are written even when they hold nothing.
    if (asked)
        object.insert(QStringLiteral("asked"), asked->encode());
    object.insert(QStringLiteral("comments"), array(comments));
    object.insert(QStringLiteral("stages"), array(stages));
    object.insert(QStringLiteral("steps"), QJsonArray::fromStringList(steps));
    object.insert(QStringLiteral("improved"), QJsonArray::fromStringList(improved));
    object.insert(QStringLiteral("outcome"), outcome.encode());
    object.insert(QStringLiteral("dates"), dates.encode());
    object.insert(QStringLiteral("timeline"), array(timeline));
    object.insert(QStringLiteral("percent"), percent);
    object.insert(QStringLiteral("light"), light);
    object.insert(QStringLiteral("state"), state);
    if (account)
        object.insert(QStringLiteral("account"), *account);
    put(object, QStringLiteral("tzUpdated"), tzUpdated);
    // Keeps "no list" apart from "empty list": unset writes no key, a set but empty list writes
    // []. The plain lists above, such as tzFiles, write [] whenever they are empty.
    if (tzFns)
        object.insert(QStringLiteral("tzFns"), QJsonArray::fromStringList(*tzFns));
    return object;
}
