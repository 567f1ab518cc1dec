#include "Velmora/lab/QueueLive.h"

#include "Velmora/core/Graphemes.h"
#include "Velmora/core/IcuRegex.h"
#include "Velmora/core/hub/JsonFields.h"
#include "Velmora/lab/Saturating.h"
#include "platform/Home.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cmath>
#include <limits>

namespace {

constexpr qsizetype pageLimit = 200000;

QString textOf(const QJsonObject &object, const char *key)
{
    return VLJsonFields::text(object.value(QLatin1String(key))).value_or(QString());
}

VLQueueItem itemOf(const QJsonObject &object)
{
    VLQueueItem item;
    item.id = textOf(object, "id");
    item.list = textOf(object, "list");
    item.title = textOf(object, "title");
    item.dir = textOf(object, "dir");
    item.project = textOf(object, "project");
    item.status = textOf(object, "status");
    item.account = textOf(object, "account");
    item.note = VLGraphemes::cut(textOf(object, "note"), 200);
    item.question = VLGraphemes::cut(textOf(object, "question"), 300);
    item.runningMin = VLJsonFields::truncated(object.value(QStringLiteral("runningMin"))).value_or(0);
    // Milliseconds since 1970; none beyond the hundred million days either side of it that a date
    // holds.
    if (const auto ms = VLJsonFields::real(object.value(QStringLiteral("started"))); ms && std::fabs(*ms) <= 8.64e15)
        item.started = QDateTime::fromMSecsSinceEpoch(qRound64(*ms), Qt::UTC);
    const QJsonValue boost = object.value(QStringLiteral("boost"));
    if (boost.isObject()) {
        item.boost = true;
        item.boostPower = VLJsonFields::boolean(boost.toObject().value(QStringLiteral("power"))).value_or(false);
    }
    item.yieldTo = VLJsonFields::text(object.value(QStringLiteral("yieldTo")));
    return item;
}

QString composedLower(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C).toLower();
}

} // namespace

std::optional<QString> VLQueueLive::token(const QString &fromPage)
{
    static const IcuRegex pattern(QStringLiteral("<meta name=\"tok\" content=\"([0-9a-f]+)\""));
    const QList<IcuRegex::Match> found = pattern.matches(fromPage);
    if (found.isEmpty())
        return std::nullopt;
    const QString match = found.first().captured.value(0);
    const qsizetype at = match.indexOf(QLatin1String("content=\""));
    if (at < 0)
        return std::nullopt;
    // What follows content=" up to the quote that ends the match: the capture group.
    return match.mid(at + 9, match.size() - at - 9 - 1);
}

QString VLQueueLive::pageText(const QByteArray &body)
{
    return QString::fromUtf8(body.left(pageLimit));
}

std::optional<VLQueueSnapshot> VLQueueLive::parse(const QByteArray &reply)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject top = document.object();
    const QJsonValue items = top.value(QStringLiteral("items"));
    if (!items.isArray())
        return std::nullopt;
    VLQueueSnapshot snapshot;
    const QJsonArray array = items.toArray();
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            return std::nullopt;
        snapshot.items.append(itemOf(element.toObject()));
    }
    snapshot.paused = VLJsonFields::boolean(top.value(QStringLiteral("paused"))).value_or(false);

    const QJsonObject counts = top.value(QStringLiteral("counts")).toObject();
    // A count the server did not give (or gave as no number) is counted from the tasks.
    const auto count = [&](const char *status) {
        if (const auto given = VLJsonFields::truncated(counts.value(QLatin1String(status))))
            return *given;
        qint64 n = 0;
        for (const VLQueueItem &item : std::as_const(snapshot.items)) {
            if (item.status == QLatin1String(status))
                ++n;
        }
        return n;
    };
    VLQueueCounts &c = snapshot.counts;
    c.working = vlSaturatingSum(count("working"), count("verify"));
    c.queued = count("queued");
    c.needsDecision = count("needsDecision");
    c.failed = vlSaturatingSum(count("failed"), count("error"));
    c.review = count("review");
    c.done = count("done");
    c.postponed = count("postponed");
    c.total = VLJsonFields::truncated(top.value(QStringLiteral("total"))).value_or(snapshot.items.size());
    return snapshot;
}

QString VLQueueLive::norm(const QString &path)
{
    QString expanded = path;
    if (expanded == QLatin1String("~") || expanded.startsWith(QLatin1String("~/")))
        expanded = Home::account() + expanded.mid(1);
    QString clean = QDir::cleanPath(expanded);
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    return composedLower(clean);
}

QList<VLQueueItem> VLQueueLive::items(
    const QList<VLQueueItem> &items, const QStringList &dirs, const std::optional<QString> &project)
{
    QSet<QString> keys;
    for (const QString &dir : dirs) {
        if (!dir.isEmpty())
            keys.insert(norm(dir));
    }
    QList<VLQueueItem> kept;
    for (const VLQueueItem &item : items) {
        if (item.dir.isEmpty())
            continue;
        const QString key = norm(item.dir);
        bool inside = keys.contains(key);
        for (auto it = keys.cbegin(); !inside && it != keys.cend(); ++it)
            inside = key.startsWith(*it + QLatin1Char('/'));
        if (inside)
            kept.append(item);
    }
    if (!kept.isEmpty() || !project)
        return kept;
    const QString name = composedLower(*project);
    if (name.isEmpty())
        return {};
    QList<VLQueueItem> named;
    for (const VLQueueItem &item : items) {
        if (composedLower(item.project) == name)
            named.append(item);
    }
    return named;
}
