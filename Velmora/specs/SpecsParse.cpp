/*
 * Turns JSON bytes into the plain records the card builder works with. A reply goes through
 * replyList, which checks the outer shape, and then through task or program, which read one object
 * field by field with small typed readers. A field of the wrong type becomes empty, false, zero or
 * absent, so it costs only itself, while a list with an element of the wrong kind is dropped
 * whole. Nothing is kept between calls, so they may come in any order.
 */
#include "Velmora/specs/SpecsParse.h"

#include "Velmora/core/Graphemes.h"
#include "Velmora/core/hub/JsonFields.h"
#include "Velmora/lab/QueueLive.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace VLSpecsParse {

namespace {

// Tells only broken JSON from readable JSON; the caller still has to check whether it got an
// object or an array.
std::optional<QJsonDocument> document(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument read = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return read;
}

// Nothing is converted: an id sent as the number 42 reads as an empty string, not as "42".
QString text(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

QString text(const QJsonValue &value, qsizetype limit)
{
    return VLGraphemes::cut(text(value), limit);
}

// Only a JSON true counts; the number 1 and the string "true" both read as false.
bool flag(const QJsonValue &value)
{
    return value.isBool() && value.toBool();
}

// Truncated toward zero, true and false as 1 and 0; no number and NaN give 0, and values past
// the range of qint64 its nearest end.
qint64 whole(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    return VLJsonFields::truncated(value).value_or(0);
}

// Lab times are seconds, or milliseconds above 1e11; 0, negatives and times no date can hold
// give none.
std::optional<QDateTime> date(const QJsonValue &value)
{
    const std::optional<double> number = num(value);
    // The comparison is negated so that NaN, which compares false with everything, is turned away
    // as well.
    if (!number || !(*number > 0))
        return std::nullopt;
    // Both units give the same instant: 1700000000 is below the limit and stays as it is,
    // 1700000000000 is above it and is divided down to 1700000000.
    const double seconds = *number > 1e11 ? *number / 1000 : *number;
    const double msecs = std::floor(seconds * 1000);
    constexpr double past = 9223372036854775808.0;
    // The bound is 2^63, the first double that qint64 cannot hold. Converting such a value is
    // undefined behaviour, so this test has to come before the cast.
    if (!(msecs < past))
        return std::nullopt;
    const QDateTime read = QDateTime::fromMSecsSinceEpoch(qint64(msecs), Qt::UTC);
    if (!read.isValid())
        return std::nullopt;
    return read;
}

// All or nothing: one element of another kind rejects the array, while an empty array passes as an
// empty list. Callers can therefore use toObject() on each element without a check.
std::optional<QJsonArray> objects(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            return std::nullopt;
    }
    return array;
}

// As strict as objects, but with an empty list for failure: ["a", 1] gives no texts at all, not
// just "a".
QStringList texts(const QJsonValue &value)
{
    if (!value.isArray())
        return {};
    QStringList list;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isString())
            return {};
        list.append(element.toString());
    }
    return list;
}

// The list under `key` of a reply that is a non-empty object.
std::optional<QJsonArray> replyList(const QByteArray &reply, const QString &key)
{
    const std::optional<QJsonDocument> read = document(reply);
    if (!read || !read->isObject() || read->object().isEmpty())
        return std::nullopt;
    // A missing key yields an undefined value, which is no array, so it ends as an absent list
    // too.
    return objects(read->object().value(key));
}

VLSpecTask task(const QJsonObject &item)
{
    VLSpecTask task;
    task.id = text(item.value(QLatin1String("id")));
    task.title = text(item.value(QLatin1String("title")));
    task.text = text(item.value(QLatin1String("text")), 4000);
    task.dir = text(item.value(QLatin1String("dir")));
    task.project = text(item.value(QLatin1String("project")));
    task.status = text(item.value(QLatin1String("status")));
    // Both conditions are needed: a postponed task without ownerWait stays "postponed", and
    // ownerWait on a task of any other status changes nothing.
    if (task.status == QLatin1String("postponed") && flag(item.value(QLatin1String("ownerWait"))))
        task.status = QStringLiteral("needsDecision");
    task.note = text(item.value(QLatin1String("note")), 1500);
    task.question = text(item.value(QLatin1String("question")), 800);
    task.answer = text(item.value(QLatin1String("answer")), 800);
    task.account = text(item.value(QLatin1String("account")));
    task.created = date(item.value(QLatin1String("created")));
    task.updated = date(item.value(QLatin1String("updated")));
    task.finished = date(item.value(QLatin1String("finished")));
    // Stays absent when no number was sent, so that a duration of zero and an unknown one remain
    // different.
    task.ms = num(item.value(QLatin1String("ms")));
    return task;
}

VLSpecProgram program(const QJsonObject &item)
{
    VLSpecProgram program;
    program.code = text(item.value(QLatin1String("code")));
    program.name = text(item.value(QLatin1String("name")));
    program.dir = text(item.value(QLatin1String("dir")));
    program.light = text(item.value(QLatin1String("light")));
    const QJsonValue now = item.value(QLatin1String("now"));
    // When "now" is anything but an object, both fields keep the values of a fresh VLSpecProgram.
    if (now.isObject()) {
        program.stepNow = text(now.toObject().value(QLatin1String("step")));
        program.nowStatus = text(now.toObject().value(QLatin1String("status")));
    }
    program.steps = texts(item.value(QLatin1String("steps")));
    // The three numbers are taken as sent: they are not held to 0 to 100 or checked against each
    // other, and a missing one is 0.
    program.percent = whole(item.value(QLatin1String("percent")));
    program.total = whole(item.value(QLatin1String("total")));
    program.done = whole(item.value(QLatin1String("done")));
    program.stopped = flag(item.value(QLatin1String("stopped")));
    return program;
}

} // namespace

std::optional<double> num(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isBool())
        return value.toBool() ? 1.0 : 0.0;
    return std::nullopt;
}

std::optional<QList<VLSpecTask>> tasks(const QByteArray &reply)
{
    const std::optional<QJsonArray> items = replyList(reply, QStringLiteral("items"));
    if (!items)
        return std::nullopt;
    QList<VLSpecTask> list;
    for (const QJsonValue &item : *items)
        list.append(task(item.toObject()));
    return list;
}

std::optional<Chief> chief(const QByteArray &reply)
{
    const std::optional<QJsonArray> programs = replyList(reply, QStringLiteral("programs"));
    if (!programs)
        return std::nullopt;
    Chief read;
    for (const QJsonValue &item : *programs)
        read.programs.append(program(item.toObject()));
    // replyList returns only the list, so the bytes are parsed once more for the memory block. The
    // same bytes have just parsed without an error, so none is checked for here.
    const QJsonValue memory = QJsonDocument::fromJson(reply).object().value(QLatin1String("memory"));
    if (memory.isObject())
        read.memory = QJsonDocument(memory.toObject()).toJson(QJsonDocument::Compact);
    else if (memory.isArray())
        read.memory = QJsonDocument(memory.toArray()).toJson(QJsonDocument::Compact);
    return read;
}

void memory(const QByteArray &bytes, VLSpecsInput &into)
{
    const std::optional<QJsonDocument> read = document(bytes);
    if (!read || !read->isObject())
        return;
    const QJsonObject object = read->object();
    // Cleared only once the bytes have proved to be an object, so unreadable bytes leave the
    // earlier values standing. From here on a missing or malformed list means an empty one.
    into.decisions.clear();
    into.decisionKeys.clear();
    into.stopped.clear();
    for (const QJsonValue &entry : objects(object.value(QLatin1String("decisions"))).value_or(QJsonArray())) {
        const QJsonObject decision = entry.toObject();
        // Any kind other than "stop", a missing one included, is filed as an ordinary decision.
        const bool stop = text(decision.value(QLatin1String("kind"))) == QLatin1String("stop");
        into.decisions.append(VLSpecNote(date(decision.value(QLatin1String("t"))),
            text(decision.value(QLatin1String("text"))), stop ? QStringLiteral("stop") : QStringLiteral("decision")));
        // Appended for every decision, as an empty string when there is no key, so that the same
        // index in both lists means the same decision.
        into.decisionKeys.append(text(decision.value(QLatin1String("key"))));
    }
    for (const QJsonValue &entry : objects(object.value(QLatin1String("stopped"))).value_or(QJsonArray())) {
        const QJsonValue dir = entry.toObject().value(QLatin1String("dir"));
        // The key is the folder in the form that norm gives, so a lookup has to normalise its path
        // in the same way. Entries without a folder name no project and are skipped.
        if (dir.isString())
            into.stopped.insert(VLQueueLive::norm(dir.toString()), text(entry.toObject().value(QLatin1String("why"))));
    }
}

QList<VLSpecNote> ownerLog(const QByteArray &bytes)
{
    const std::optional<QJsonDocument> read = document(bytes);
    if (!read || !read->isArray())
        return {};
    QList<VLSpecNote> notes;
    for (const QJsonValue &entry : objects(read->array()).value_or(QJsonArray())) {
        const QJsonObject line = entry.toObject();
        // Entries with another role or none are passed over; one of the owner's without a readable
        // time is kept, with an absent date.
        if (text(line.value(QLatin1String("role"))) == QLatin1String("owner"))
            notes.append(VLSpecNote(date(line.value(QLatin1String("t"))), text(line.value(QLatin1String("text"))),
                QStringLiteral("owner")));
    }
    return notes;
}

} // namespace VLSpecsParse
