/*
 * Turns the task queue's snapshot, its tasks and its counts into JSON and back, and derives from
 * them the light colours, the ready share and the filtered task lists. encode() and decode()
 * handle the bytes; in between, the snapshot's toJson() and fromJson() pass each part to the same
 * pair of the counts and the tasks. Reading is all or nothing: each fromJson() fills a local
 * object and returns it only after its last check, so one bad member anywhere makes the whole
 * result nothing. The member names are spelled out once for each direction and have to be changed
 * together.
 */
#include "Velmora/lab/QueueSnapshot.h"

#include "Velmora/core/ReferenceDate.h"
#include "Velmora/core/hub/JsonFields.h"
#include "Velmora/lab/Saturating.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace {

// The whole qint64 range serves both as the bounds for reading an integer, so negative and huge
// counts pass, and as the ends at which percent() stops.
constexpr qint64 lowest = std::numeric_limits<qint64>::min();
constexpr qint64 highest = std::numeric_limits<qint64>::max();

// A required member of one type; an optional one may be absent or null.
bool take(const QJsonObject &object, const char *key, QString &out)
{
    const auto text = VLJsonFields::text(object.value(QLatin1String(key)));
    if (text)
        out = *text;
    return text.has_value();
}

bool take(const QJsonObject &object, const char *key, qint64 &out)
{
    const auto number = VLJsonFields::integer(object.value(QLatin1String(key)), lowest, highest);
    if (number)
        out = *number;
    return number.has_value();
}

bool absent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

// True with `out` left empty for an absent or null member, true with a value for a boolean, false
// for anything VLJsonFields::boolean turns down. So a null "boost" reads as no boost, while one of
// the wrong type rejects the task.
bool takeOptional(const QJsonObject &object, const char *key, std::optional<bool> &out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (absent(value))
        return true;
    out = VLJsonFields::boolean(value);
    return out.has_value();
}

} // namespace

// The words are matched exactly, case included. Being active is not the same as having a colour
// other than green: "postponed" is yellow in light() and yet not active.
bool VLQueueItem::isActive() const
{
    return status == QLatin1String("working") || status == QLatin1String("verify") || status == QLatin1String("queued")
        || status == QLatin1String("needsDecision");
}

QString VLQueueItem::light() const
{
    if (status == QLatin1String("working") || status == QLatin1String("verify"))
        return QStringLiteral("blue");
    if (status == QLatin1String("queued") || status == QLatin1String("postponed"))
        return QStringLiteral("yellow");
    if (status == QLatin1String("needsDecision"))
        return QStringLiteral("orange");
    if (status == QLatin1String("failed") || status == QLatin1String("error"))
        return QStringLiteral("red");
    // Whatever is not named above ends here: "review" and "done", but also a status word this code
    // does not know.
    return QStringLiteral("green");
}

QJsonObject VLQueueItem::toJson() const
{
    QJsonObject object {
        { QStringLiteral("id"), id },
        { QStringLiteral("list"), list },
        { QStringLiteral("title"), title },
        { QStringLiteral("dir"), dir },
        { QStringLiteral("project"), project },
        { QStringLiteral("status"), status },
        { QStringLiteral("account"), account },
        { QStringLiteral("note"), note },
        { QStringLiteral("question"), question },
        { QStringLiteral("runningMin"), runningMin },
    };
    // An empty optional is left out rather than written as null. fromJson() reads both forms as
    // empty, so the task comes back the same either way.
    if (started)
        object.insert(QStringLiteral("started"), VLReferenceDate::seconds(*started));
    if (boost)
        object.insert(QStringLiteral("boost"), *boost);
    if (boostPower)
        object.insert(QStringLiteral("boostPower"), *boostPower);
    if (yieldTo)
        object.insert(QStringLiteral("yieldTo"), *yieldTo);
    return object;
}

std::optional<VLQueueItem> VLQueueItem::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    VLQueueItem item;
    // take() writes to the item only on success, and the chain stops at the first member that
    // fails; the partly filled item is then dropped.
    if (!take(object, "id", item.id) || !take(object, "list", item.list) || !take(object, "title", item.title)
        || !take(object, "dir", item.dir) || !take(object, "project", item.project)
        || !take(object, "status", item.status) || !take(object, "account", item.account)
        || !take(object, "note", item.note) || !take(object, "question", item.question)
        || !take(object, "runningMin", item.runningMin))
        return std::nullopt;
    const QJsonValue started = object.value(QStringLiteral("started"));
    if (!absent(started)) {
        const auto seconds = VLJsonFields::real(started);
        if (!seconds)
            return std::nullopt;
        // A proper number may still give no moment; the task is refused then, not kept as one that
        // has not started.
        item.started = VLReferenceDate::moment(*seconds);
        if (!item.started)
            return std::nullopt;
    }
    if (!takeOptional(object, "boost", item.boost) || !takeOptional(object, "boostPower", item.boostPower))
        return std::nullopt;
    const QJsonValue yieldTo = object.value(QStringLiteral("yieldTo"));
    if (!absent(yieldTo)) {
        item.yieldTo = VLJsonFields::text(yieldTo);
        if (!item.yieldTo)
            return std::nullopt;
    }
    return item;
}

qint64 VLQueueCounts::ready() const
{
    return vlSaturatingSum(review, done);
}

// Rounds to the nearest whole: 1 ready of 8 is 12.5 and gives 13, 2 of 3 gives 67. The total is
// not checked against the other counts, so the result may leave 0 to 100: 5 ready with a total of
// 2 gives 250.
qint64 VLQueueCounts::percent() const
{
    if (total == 0)
        return 0;
    const double share = std::round(double(ready()) / double(total) * 100.0);
    // Converting a double outside the qint64 range is undefined, so it is caught first. 2^63 is
    // one more than the highest qint64, hence ">=" here; -2^63 is exactly the lowest, hence "<"
    // below. A ready() at the top of the range with a total of 1 gets here, being multiplied by
    // 100.
    if (share >= 9223372036854775808.0)
        return highest;
    if (share < -9223372036854775808.0)
        return lowest;
    return qint64(share);
}

// Takes the colour words of VLQueueItem::light(); any other word counts 0. "yellow" gives the
// queued tasks alone, although a postponed task is yellow too.
qint64 VLQueueCounts::count(const QString &light) const
{
    if (light == QLatin1String("blue"))
        return working;
    if (light == QLatin1String("yellow"))
        return queued;
    if (light == QLatin1String("orange"))
        return needsDecision;
    if (light == QLatin1String("red"))
        return failed;
    if (light == QLatin1String("green"))
        return ready();
    return 0;
}

QJsonObject VLQueueCounts::toJson() const
{
    return QJsonObject {
        { QStringLiteral("working"), working },
        { QStringLiteral("queued"), queued },
        { QStringLiteral("needsDecision"), needsDecision },
        { QStringLiteral("failed"), failed },
        { QStringLiteral("review"), review },
        { QStringLiteral("done"), done },
        { QStringLiteral("postponed"), postponed },
        { QStringLiteral("total"), total },
    };
}

std::optional<VLQueueCounts> VLQueueCounts::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    VLQueueCounts counts;
    // All eight counts are required, but they are not compared with one another: a total that
    // differs from the sum of the rest is read as it stands.
    if (!take(object, "working", counts.working) || !take(object, "queued", counts.queued)
        || !take(object, "needsDecision", counts.needsDecision) || !take(object, "failed", counts.failed)
        || !take(object, "review", counts.review) || !take(object, "done", counts.done)
        || !take(object, "postponed", counts.postponed) || !take(object, "total", counts.total))
        return std::nullopt;
    return counts;
}

QList<VLQueueItem> VLQueueSnapshot::active() const
{
    QList<VLQueueItem> out;
    for (const VLQueueItem &item : items) {
        if (item.isActive())
            out.append(item);
    }
    return out;
}

QList<VLQueueItem> VLQueueSnapshot::decisions() const
{
    QList<VLQueueItem> out;
    for (const VLQueueItem &item : items) {
        if (item.status == QLatin1String("needsDecision"))
            out.append(item);
    }
    return out;
}

QJsonObject VLQueueSnapshot::toJson() const
{
    QJsonArray array;
    for (const VLQueueItem &item : items)
        array.append(item.toJson());
    return QJsonObject {
        { QStringLiteral("counts"), counts.toJson() },
        { QStringLiteral("items"), array },
        { QStringLiteral("paused"), paused },
    };
}

std::optional<VLQueueSnapshot> VLQueueSnapshot::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    VLQueueSnapshot snapshot;
    const auto counts = VLQueueCounts::fromJson(object.value(QStringLiteral("counts")));
    const auto paused = VLJsonFields::boolean(object.value(QStringLiteral("paused")));
    const QJsonValue items = object.value(QStringLiteral("items"));
    // An empty "items" array is a valid queue without tasks; a missing or null one is not.
    if (!counts || !paused || !items.isArray())
        return std::nullopt;
    snapshot.counts = *counts;
    snapshot.paused = *paused;
    const QJsonArray array = items.toArray();
    for (const QJsonValue &element : array) {
        auto item = VLQueueItem::fromJson(element);
        // One unreadable task gives up the whole snapshot. Skipping it would leave a list that no
        // longer matches the counts read above.
        if (!item)
            return std::nullopt;
        snapshot.items.append(std::move(*item));
    }
    return snapshot;
}

QByteArray VLQueueSnapshot::encode() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

std::optional<VLQueueSnapshot> VLQueueSnapshot::decode(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Valid JSON may also have an array at its top, so the parser's success alone is not enough.
    // Empty or cut-off bytes end here as well.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object());
}
