/*
 * Wraps the lab server's decision calls: listing pending permission requests, allowing or denying
 * one, answering a task and translating the automatic mode. The calls go through call() and turn
 * its result into a list or into a text for the user. perms(), mode() and settings() are plain
 * conversions without network or stored state, and VLDecisionStore combines them with its own
 * fields.
 */
#include "Velmora/core/Graphemes.h"
#include "Velmora/core/hub/JsonFields.h"
#include "Velmora/lab/Decisions.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {

// Counted in graphemes, so a cut does not split an emoji or a letter with its accent.
constexpr qsizetype argLimit = 140;

// Objects and arrays become compact JSON on one line. Numbers, booleans, null and a missing value
// give an empty text.
QString argumentOf(const QJsonValue &arg)
{
    if (arg.isString())
        return arg.toString();
    if (arg.isObject())
        return QString::fromUtf8(QJsonDocument(arg.toObject()).toJson(QJsonDocument::Compact));
    if (arg.isArray())
        return QString::fromUtf8(QJsonDocument(arg.toArray()).toJson(QJsonDocument::Compact));
    return QString();
}

// The last name of a folder path, a trailing "/" not counting, lower-cased.
QString projectOf(QString folder)
{
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    // "/work/Velmora/" gives "velmora". Without a slash lastIndexOf() returns -1, so the text
    // starts at 0 and a bare name is kept whole; "/" alone gives an empty name.
    // VLDecisionStore::perms() relies on the lower case.
    return folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1).toLower();
}

QString warned(const VLCallResult &result)
{
    return QStringLiteral("⚠️ ") + result.error.message;
}

} // namespace

namespace VLDecisions {

// Tells a broken reply from an empty one: no array, or any element that is no object, gives
// nothing, while [] gives an empty list. The difference matters to VLDecisionStore, which keeps
// its old list on nothing and clears it on an empty one. An object without an id is merely
// skipped, since it could not be decided.
std::optional<QList<VLPerm>> perms(const QJsonValue &reply)
{
    if (!reply.isArray())
        return std::nullopt;
    const QJsonArray array = reply.toArray();
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            return std::nullopt;
    }
    QList<VLPerm> list;
    for (const QJsonValue &element : array) {
        const QJsonObject object = element.toObject();
        const std::optional<QString> id = VLJsonFields::text(object.value(QStringLiteral("id")));
        if (!id)
            continue;
        VLPerm perm;
        perm.id = *id;
        perm.tool = VLJsonFields::text(object.value(QStringLiteral("tool"))).value_or(QString());
        perm.fullArg = argumentOf(object.value(QStringLiteral("arg")));
        // The short form is a copy on one line; fullArg keeps its line breaks. A line of 140
        // graphemes stays as it is, one of 141 becomes 140 and "…".
        QString line = perm.fullArg;
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        perm.arg = VLGraphemes::count(line) > argLimit ? VLGraphemes::cut(line, argLimit) + QStringLiteral("…") : line;
        // "dir" wins over "cwd"; with neither the project is empty.
        const QString folder
            = VLJsonFields::text(object.value(QStringLiteral("dir")))
                  .value_or(VLJsonFields::text(object.value(QStringLiteral("cwd"))).value_or(QString()));
        perm.project = projectOf(folder);
        perm.macOnly = VLJsonFields::boolean(object.value(QStringLiteral("macOnly"))).value_or(false);
        list.append(perm);
    }
    return list;
}

void pending(std::function<void(const std::optional<QList<VLPerm>> &)> completion)
{
    call(QStringLiteral("/api/pending?all=1"), std::nullopt, true,
        [completion](const VLCallResult &result) { completion(result.ok ? perms(result.json) : std::nullopt); });
}

void decide(const QString &id, bool allow, std::function<void(bool ok, const QString &text)> completion)
{
    const QJsonObject body { { QStringLiteral("id"), id }, { QStringLiteral("allow"), allow } };
    call(QStringLiteral("/api/decide"), body, true, [allow, completion](const VLCallResult &result) {
        if (!result.ok) {
            completion(false, warned(result));
            return;
        }
        // Someone decided it elsewhere first.
        if (result.json.toObject().value(QStringLiteral("late")) == QJsonValue(true)) {
            completion(true, QStringLiteral("уже решено"));
            return;
        }
        completion(true, allow ? QStringLiteral("✅ Разрешено") : QStringLiteral("⛔ Отклонено"));
    });
}

void answer(const QString &id, const QString &text, std::function<void(bool ok, const QString &text)> completion)
{
    const QJsonObject body {
        { QStringLiteral("action"), QStringLiteral("answer") },
        { QStringLiteral("id"), id },
        { QStringLiteral("text"), text },
    };
    call(QStringLiteral("/api/queue"), body, true, [completion](const VLCallResult &result) {
        if (result.ok)
            completion(true, QStringLiteral("✅ Ответ передан — задача продолжается"));
        else
            completion(false, warned(result));
    });
}

// A known "auto" decides alone. An unknown or missing one falls through to the older fields, where
// "watch" false beats an approval. So "approve" true with "answerMax" 3 gives "yes", and with
// "answerMax" 0 gives "off".
QString mode(const QJsonObject &from)
{
    const std::optional<QString> automatic = VLJsonFields::text(from.value(QStringLiteral("auto")));
    if (automatic
        && (*automatic == QLatin1String("off") || *automatic == QLatin1String("yes")
            || *automatic == QLatin1String("think")))
        return *automatic;
    if (from.value(QStringLiteral("watch")) == QJsonValue(false))
        return QStringLiteral("off");
    // The older form: approval with a positive answer limit.
    if (from.value(QStringLiteral("approve")) == QJsonValue(true)
        && VLJsonFields::truncated(from.value(QStringLiteral("answerMax"))).value_or(0) > 0)
        return QStringLiteral("yes");
    return QStringLiteral("off");
}

Settings settings(bool modeA, const std::optional<QString> &current, bool legacy, qint64 answerMax)
{
    Settings out;
    if (!modeA)
        out.mode = QStringLiteral("off");
    else
        out.mode = current == QStringLiteral("think") ? QStringLiteral("think") : QStringLiteral("yes");
    out.set.insert(QStringLiteral("auto"), out.mode);
    if (legacy) {
        out.set.insert(QStringLiteral("approve"), modeA);
        // The limit is at least 3 when on, so 0 becomes 3 and 5 stays 5, and it is 0 when off.
        // mode() reads these older fields back as "yes" and "off", so both forms agree.
        out.set.insert(QStringLiteral("answerMax"), modeA ? std::max<qint64>(answerMax, 3) : qint64(0));
    }
    return out;
}

} // namespace VLDecisions
