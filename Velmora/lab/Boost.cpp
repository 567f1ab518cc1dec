/*
 * Posts boost commands to the lab server's queue over loopback, signed with a token read from the
 * server's page. boost() and unboost() build a body for call(), which takes the cached token or
 * loads the page for one, and then hands over to send(). A refused token makes send() drop it and
 * go through call() once more. The port is atomic and the token sits behind a mutex, as callers
 * and replies may be on different threads.
 */
#include "Velmora/lab/Boost.h"

#include "Velmora/core/Loopback.h"
#include "Velmora/core/hub/JsonFields.h"
#include "Velmora/lab/QueueLive.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace {

constexpr int pageTimeoutMs = 10000;
constexpr int callTimeoutMs = 60000;

const QString notRunning = QStringLiteral("Nimbrel не запущен");

std::atomic<int> &portValue()
{
    static std::atomic<int> value { 4747 };
    return value;
}

QMutex &tokenLock()
{
    static QMutex lock;
    return lock;
}

// Hold tokenLock() while using this reference; token() and setToken() do so and pass the value by
// copy.
std::optional<QString> &tokenValue()
{
    static std::optional<QString> value;
    return value;
}

VLBoostResult failure(const QString &error)
{
    VLBoostResult result;
    result.error = error;
    return result;
}

// `done` is the caller's bare callback, kept for the retry; `wrapped` delivers a final answer on
// the main thread. Giving `wrapped` to call() again would wrap it twice and refresh the queue
// twice.
void send(const QString &token, const QJsonObject &body, bool retry, std::function<void(const VLBoostResult &)> done,
    std::function<void(const VLBoostResult &)> wrapped)
{
    VLLoopbackRequest request;
    request.port = VLBoost::port();
    request.path = QStringLiteral("/api/queue");
    request.method = "POST";
    request.headers = { { QByteArrayLiteral("x-token"), token.toUtf8() },
        { QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json") } };
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.timeoutMs = callTimeoutMs;
    VLBoost::session().send(request, [body, retry, done, wrapped](const VLLoopbackReply &reply) {
        // Clearing the cache forces call() to load the page again instead of reusing the refused
        // token. The second round runs with `retry` false, so another 401 or 403 ends below as an
        // ordinary error and cannot loop.
        if (!reply.transportFailed && (reply.status == 401 || reply.status == 403) && retry) {
            VLBoost::setToken(std::nullopt);
            VLBoost::call(body, false, done);
            return;
        }
        // A body that is no JSON object becomes an empty one. With status 200 parse() then reports
        // a failure with its default text; with status 500 the user sees "ошибка 500".
        const QJsonDocument document = QJsonDocument::fromJson(reply.body);
        const QJsonObject object = document.isObject() ? document.object() : QJsonObject();
        if (reply.transportFailed) {
            wrapped(failure(notRunning));
        } else if (reply.status == 200) {
            wrapped(VLBoost::parse(object));
        } else {
            const QJsonValue error = object.value(QStringLiteral("error"));
            wrapped(failure(error.isString() ? error.toString() : QStringLiteral("ошибка %1").arg(reply.status)));
        }
    });
}

} // namespace

QString VLBoostResult::text() const
{
    if (!ok)
        return QStringLiteral("⚠️ ") + error;
    QStringList lines = done;
    // The warning follows the done lines and may stand alone. A success with neither gives an
    // empty text.
    if (!warn.isEmpty())
        lines.append(QStringLiteral("💸 ") + warn);
    return lines.join(u'\n');
}

namespace VLBoost {

int port()
{
    return portValue().load();
}

void setPort(int port)
{
    portValue().store(port);
}

VLLoopbackClient &session()
{
    // Kept for the whole process: its thread must not end under a reply at exit.
    static VLLoopbackClient *client = new VLLoopbackClient;
    return *client;
}

std::optional<QString> token()
{
    QMutexLocker locker(&tokenLock());
    return tokenValue();
}

void setToken(const std::optional<QString> &token)
{
    QMutexLocker locker(&tokenLock());
    tokenValue() = token;
}

void boost(
    const QString &id, bool power, bool okCost, const QString &via, std::function<void(const VLBoostResult &)> done)
{
    QJsonObject body { { QStringLiteral("action"), QStringLiteral("boost") }, { QStringLiteral("id"), id },
        { QStringLiteral("via"), via } };
    // The flags are sent only when set, so the server sees a missing key and never false.
    if (power)
        body.insert(QStringLiteral("power"), true);
    if (okCost)
        body.insert(QStringLiteral("okCost"), true);
    call(body, true, std::move(done));
}

// Taking a boost back is the same "boost" action with "on" set to false.
void unboost(const QString &id, const QString &via, std::function<void(const VLBoostResult &)> done)
{
    const QJsonObject body { { QStringLiteral("action"), QStringLiteral("boost") }, { QStringLiteral("id"), id },
        { QStringLiteral("on"), false }, { QStringLiteral("via"), via } };
    call(body, true, std::move(done));
}

void call(const QJsonObject &body, bool retry, std::function<void(const VLBoostResult &)> done)
{
    // The answer goes to the main thread, followed there by a queue refresh.
    auto wrapped = [done](const VLBoostResult &result) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [done, result] {
                done(result);
                VLQueueLive::shared().refresh();
            },
            Qt::QueuedConnection);
    };
    if (const std::optional<QString> cached = token()) {
        send(*cached, body, retry, done, wrapped);
        return;
    }
    const VLLoopbackRequest page = VLQueueLive::pageRequest(port(), pageTimeoutMs);
    session().send(page, [body, retry, done, wrapped](const VLLoopbackReply &reply) {
        const std::optional<QString> found = VLQueueLive::token(VLQueueLive::pageText(reply.body));
        // Stored even when nothing was found, which leaves the cache empty and makes the next call
        // load the page again.
        setToken(found);
        if (!found) {
            wrapped(failure(notRunning));
            return;
        }
        send(*found, body, retry, done, wrapped);
    });
}

// Reads each field with a default, so a malformed reply ends as a failure and not as a success.
// For {"ok": false, "needOk": true} the result has needOk set and the error "не получилось", so a
// caller should look at needOk before showing the error.
VLBoostResult parse(const QJsonObject &reply)
{
    VLBoostResult result;
    result.ok = VLJsonFields::boolean(reply.value(QStringLiteral("ok"))).value_or(false);
    const QJsonValue done = reply.value(QStringLiteral("done"));
    if (done.isArray()) {
        QStringList lines;
        // One line that is no text drops the whole list, as toString() would have turned it into
        // an empty line.
        bool allText = true;
        for (const QJsonValue &line : done.toArray()) {
            allText = allText && line.isString();
            lines.append(line.toString());
        }
        if (allText)
            result.done = lines;
    }
    result.warn = VLJsonFields::text(reply.value(QStringLiteral("warn"))).value_or(QString());
    result.needOk = VLJsonFields::boolean(reply.value(QStringLiteral("needOk"))).value_or(false);
    if (!result.ok)
        result.error
            = VLJsonFields::text(reply.value(QStringLiteral("error"))).value_or(QStringLiteral("не получилось"));
    return result;
}

// The comparison is exact, case included; a status outside this list cannot be boosted. Both
// statuses of going() are in it.
bool can(const QString &status)
{
    static const QStringList boostable { QStringLiteral("queued"), QStringLiteral("postponed"),
        QStringLiteral("working"), QStringLiteral("verify"), QStringLiteral("needsDecision"),
        QStringLiteral("failed") };
    return boostable.contains(status);
}

bool going(const QString &status)
{
    return status == QLatin1String("working") || status == QLatin1String("verify");
}

} // namespace VLBoost
