/*
 * Asks the lab server for its models and AI services, turns the JSON replies into lists and sends
 * a service key back. Model choice is separate from the network part: pick() takes a list and a
 * saved id, and falls back to rank(), which orders by score(). The saved id lives in two defaults
 * stores, with an older key that is read as the last resort.
 */
#include "Velmora/lab/AIModels.h"

#include "Velmora/core/IcuRegex.h"
#include "Velmora/core/Loopback.h"
#include "platform/ListenerOwner.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

#include <unistd.h>

namespace {

const QString sharedSuite = QStringLiteral("app.orlin.velmora.shared");
const QString olderKey = QStringLiteral("specs.ai.model");

// Matched as parts of the lower-cased id, so "gemini-2" also covers "gemini-2.5-pro".
const QStringList demoting = { QStringLiteral("audio"), QStringLiteral("tts"), QStringLiteral("embed"),
    QStringLiteral("image"), QStringLiteral("computer-use"), QStringLiteral("live"), QStringLiteral("gemini-2"),
    QStringLiteral("codex"), QStringLiteral("realtime"), QStringLiteral("transcribe"), QStringLiteral("moderation") };

// The position is the rank that score() adds, and the search stops at the first match. The full
// names must therefore stay ahead of "flash" and "mini", which would otherwise catch them first.
const QStringList preferred = { QStringLiteral("gemini-3.1-flash-lite"), QStringLiteral("gemini-3-flash"),
    QStringLiteral("gemini-flash-latest"), QStringLiteral("gpt-4.1-mini"), QStringLiteral("gpt-5-mini"),
    QStringLiteral("gpt-4o-mini"), QStringLiteral("flash"), QStringLiteral("mini"), QStringLiteral("haiku") };

// A value of another type counts as missing, so a number or null gives the fallback.
QString textOr(const QJsonObject &object, const QString &key, const QString &fallback)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : fallback;
}

// Queues the work on the application object, so it runs later from the main event loop and never
// inside the caller, whatever thread that is.
void onMain(std::function<void()> work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

} // namespace

namespace VLAI {

void models(std::function<void(const std::optional<QList<VLAIModel>> &)> completion)
{
    VLDecisions::call(QStringLiteral("/api/models"), std::nullopt, true,
        [completion = std::move(completion)](const VLCallResult &result) {
            if (result.ok)
                completion(parseModels(result.json));
            else
                completion(std::nullopt);
        });
}

void services(std::function<void(const QList<VLAIService> &)> completion)
{
    VLDecisions::call(QStringLiteral("/api/connections"), std::nullopt, true,
        [completion = std::move(completion)](
            const VLCallResult &result) { completion(result.ok ? parseServices(result.json) : QList<VLAIService>()); });
}

void connect(const VLAIService &service, const QString &key, std::function<void(const VLCallResult &)> completion)
{
    QJsonObject values;
    values.insert(service.varName, key);
    const QJsonObject body { { QStringLiteral("action"), QStringLiteral("save") }, { QStringLiteral("id"), service.id },
        { QStringLiteral("values"), values } };
    // The key goes only to a lab server of this user: whoever else listens on the port would
    // receive it. The socket tables are read off the main thread.
    VLDecisions::session().post([body, completion = std::move(completion)](QNetworkAccessManager &) {
        const ListenerOwner::Listener listener = ListenerOwner::shared().onLoopback(VLDecisions::targetPort());
        // A listener whose user cannot be read is refused like one of another user. The error
        // tells the two refusals apart: notRunning when nothing listens on the port, otherUser for
        // the rest.
        if (!listener.found || !listener.uid || *listener.uid != ::getuid()) {
            VLCallResult refused;
            refused.error = VLDecisions::err(listener.found ? otherUser : VLDecisions::notRunning);
            // This code runs on the session's side, so the refusal has to be handed over to the
            // main thread, where completions are promised.
            onMain([completion, refused] { completion(refused); });
            return;
        }
        VLDecisions::call(QStringLiteral("/api/connections"), body, true, completion);
    });
}

void openKeyPage(const VLAIService &service)
{
    const QJsonObject body { { QStringLiteral("action"), QStringLiteral("open") }, { QStringLiteral("id"), service.id },
        { QStringLiteral("what"), QStringLiteral("key") } };
    VLDecisions::call(QStringLiteral("/api/connections"), body, true, [](const VLCallResult &) {});
}

// A reply without a "models" array gives an empty list, not a failure, so VLAIConn shows it as
// none and not as offline. An entry that is no object reads as an empty one, has no text id and is
// skipped.
QList<VLAIModel> parseModels(const QJsonValue &reply)
{
    QList<VLAIModel> models;
    const QJsonValue list = reply.toObject().value(QStringLiteral("models"));
    if (!list.isArray())
        return models;
    for (const QJsonValue &entry : list.toArray()) {
        const QJsonObject object = entry.toObject();
        const QJsonValue id = object.value(QStringLiteral("id"));
        if (!id.isString())
            continue;
        models.append(VLAIModel { id.toString(), textOr(object, QStringLiteral("label"), id.toString()),
            textOr(object, QStringLiteral("provider"), QString()) });
    }
    return models;
}

QList<VLAIService> parseServices(const QJsonValue &reply)
{
    QList<VLAIService> services;
    const QJsonValue list = reply.toObject().value(QStringLiteral("list"));
    if (!list.isArray())
        return services;
    for (const QJsonValue &entry : list.toArray()) {
        const QJsonObject object = entry.toObject();
        const QJsonValue id = object.value(QStringLiteral("id"));
        const QJsonValue vars = object.value(QStringLiteral("vars"));
        // Filters out services that are not for chat, and those without a variable to store a key
        // in.
        if (!id.isString() || !chatServices.contains(id.toString()) || !vars.isArray() || vars.toArray().isEmpty())
            continue;
        const QJsonArray array = vars.toArray();
        // One entry of "vars" that is no object drops the whole service, even when the first one
        // is usable.
        if (!std::all_of(array.begin(), array.end(), [](const QJsonValue &var) { return var.isObject(); }))
            continue;
        // Just the first variable is used: its name becomes the field that connect() fills with
        // the key.
        const QJsonObject first = array.first().toObject();
        const QJsonValue varName = first.value(QStringLiteral("name"));
        if (!varName.isString())
            continue;
        const QJsonValue on = object.value(QStringLiteral("on"));
        services.append(VLAIService { id.toString(), textOr(object, QStringLiteral("name"), id.toString()),
            varName.toString(), textOr(first, QStringLiteral("hint"), QString()), on.isBool() && on.toBool() });
    }
    return services;
}

// Adds up a penalty per group, with steps wide enough that the groups never mix: the name position
// is at most 9, a preview or dated id adds 50, a demoting word 1000. "gpt-5-mini" scores 4,
// "gpt-5-mini-2025-08-07" 54 and "gpt-4o-mini-tts" 1005.
int score(const QString &id)
{
    // Built once and anchored at the end, so a date in the middle of an id does not count.
    static const IcuRegex dated(QStringLiteral("-\\d{4}-\\d{2}-\\d{2}$"));
    const QString lower = id.toLower();
    int score = 0;
    if (std::any_of(demoting.begin(), demoting.end(), [&](const QString &word) { return lower.contains(word); }))
        score += 1000;
    if (lower.contains(QLatin1String("preview")) || dated.contains(lower))
        score += 50;
    const auto found
        = std::find_if(preferred.begin(), preferred.end(), [&](const QString &word) { return lower.contains(word); });
    // Without a match `found` is the end, which adds 9, one more than the last preferred name.
    return score + int(found - preferred.begin());
}

QList<VLAIModel> rank(const QList<VLAIModel> &models)
{
    QList<QPair<int, VLAIModel>> scored;
    scored.reserve(models.size());
    // Scores are computed once per model here, so the sort compares plain numbers and does not run
    // the pattern again for each comparison.
    for (const VLAIModel &model : models)
        scored.append(qMakePair(score(model.id), model));
    std::stable_sort(
        scored.begin(), scored.end(), [](const auto &left, const auto &right) { return left.first < right.first; });
    QList<VLAIModel> ranked;
    ranked.reserve(scored.size());
    for (const auto &[score, model] : scored)
        ranked.append(model);
    return ranked;
}

std::optional<VLAIModel> pick(const QList<VLAIModel> &models, const std::optional<QString> &saved)
{
    // A saved id that is no longer offered falls through to the ranking. The saved value itself is
    // left alone, so the model is taken again once the server offers it.
    if (saved) {
        const auto found
            = std::find_if(models.begin(), models.end(), [&](const VLAIModel &model) { return model.id == *saved; });
        if (found != models.end())
            return *found;
    }
    const QList<VLAIModel> ranked = rank(models);
    if (ranked.isEmpty())
        return std::nullopt;
    return ranked.first();
}

std::optional<QString> savedModel()
{
    if (std::optional<QString> shared = UserDefaults::suite(sharedSuite).string(modelKey))
        return shared;
    if (std::optional<QString> standard = UserDefaults::standard().string(modelKey))
        return standard;
    return UserDefaults::standard().string(olderKey);
}

// Both stores must get the same value, since savedModel() reads the shared suite first and would
// otherwise return a stale id from there. The older key is not written. Without an id an invalid
// QVariant is passed on.
void setSavedModel(const std::optional<QString> &id)
{
    const QVariant value = id ? QVariant(*id) : QVariant();
    UserDefaults::suite(sharedSuite).set(modelKey, value);
    UserDefaults::standard().set(modelKey, value);
}

} // namespace VLAI
