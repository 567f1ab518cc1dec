/*
 * Carries one call to the lab server and turns its reply into a VLCallResult. A call first gets
 * the page token, from the cached slot or by reading the start page, then sends its request with
 * the token in a header. The reply is sorted by transport, status and body, and the result is
 * posted to the application's event queue. The token slot and the test port are shared by the
 * whole process, so a mutex guards the one and the other is atomic.
 */
#include "Velmora/lab/Decisions.h"

#include "Velmora/core/Loopback.h"
#include "Velmora/lab/QueueLive.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace {

// How long the page and a call may go without a byte moving.
constexpr int pageTimeoutMs = 8000;
constexpr int callTimeoutMs = 60000;

// 0 or less means no override. Atomic because a retry runs call() from a reply handler and reads
// the port there.
std::atomic<int> g_port { 0 };

QMutex &tokenLock()
{
    static QMutex lock;
    return lock;
}

// Hands out a bare reference, so a caller must hold tokenLock() for as long as it uses it.
std::optional<QString> &tokenSlot()
{
    static std::optional<QString> token;
    return token;
}

VLCallResult failure(const QString &text)
{
    VLCallResult result;
    result.error = VLDecisions::err(text);
    return result;
}

// Never synchronously: the caller's code after call() runs first.
void deliver(const std::function<void(const VLCallResult &)> &done, const VLCallResult &result)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done, result] { done(result); }, Qt::QueuedConnection);
}

// A 200 is a success even when its body is not JSON; the result is then an empty object. Other
// statuses become texts: a 500 with {"error":"x"} gives "x", a 500 without such a text gives
// "ошибка 500". A 403 is handled before the error field is read, so the server's own words do not
// replace the fixed text.
VLCallResult resultOf(const VLLoopbackReply &reply)
{
    if (reply.transportFailed)
        return failure(VLDecisions::notRunning);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply.body, &error);
    const bool json = error.error == QJsonParseError::NoError && (document.isObject() || document.isArray());
    if (reply.status == 200) {
        VLCallResult result;
        result.ok = true;
        if (!json)
            result.json = QJsonObject();
        else if (document.isArray())
            result.json = document.array();
        else
            result.json = document.object();
        return result;
    }
    if (reply.status == 403)
        return failure(VLDecisions::onlyOnMac);
    const QJsonValue said
        = json && document.isObject() ? document.object().value(QStringLiteral("error")) : QJsonValue();
    if (said.isString())
        return failure(said.toString());
    return failure(QStringLiteral("ошибка ") + QString::number(reply.status));
}

} // namespace

namespace VLDecisions {

int targetPort()
{
    const int test = g_port.load();
    return test > 0 ? test : port;
}

void setPortForTesting(int port)
{
    g_port.store(port);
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
    return tokenSlot();
}

void setToken(const std::optional<QString> &token)
{
    QMutexLocker locker(&tokenLock());
    tokenSlot() = token;
}

void withToken(std::function<void(const std::optional<QString> &)> body)
{
    // token() returns a copy and has released the lock by now, so `body` may call setToken()
    // without a deadlock.
    if (const std::optional<QString> cached = token()) {
        body(cached);
        return;
    }
    const VLLoopbackRequest page = VLQueueLive::pageRequest(targetPort(), pageTimeoutMs);
    // The status and any failure do not matter: a page without the token gives none.
    session().send(page, [body = std::move(body)](const VLLoopbackReply &reply) {
        const std::optional<QString> found = VLQueueLive::token(VLQueueLive::pageText(reply.body));
        // A page without a token stores none, so the next call reads the page again.
        setToken(found);
        body(found);
    });
}

void call(const QString &path, const std::optional<QJsonObject> &body, bool retry,
    std::function<void(const VLCallResult &)> done)
{
    withToken([path, body, retry, done = std::move(done)](const std::optional<QString> &token) {
        if (!token) {
            deliver(done, failure(notRunning));
            return;
        }
        VLLoopbackRequest request;
        request.port = targetPort();
        request.path = path;
        request.timeoutMs = callTimeoutMs;
        request.headers.append(qMakePair(QByteArray("x-token"), token->toUtf8()));
        // The presence of the optional picks the method, not its content: an empty object is still
        // sent as a POST.
        if (body) {
            request.method = "POST";
            request.headers.append(qMakePair(QByteArray("content-type"), QByteArray("application/json")));
            request.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
        }
        session().send(request, [path, body, retry, done](const VLLoopbackReply &reply) {
            // A refused token may be an old one: the server makes a new one at each start. A
            // decision is never sent twice.
            if (!reply.transportFailed && (reply.status == 401 || reply.status == 403) && retry
                && path != QLatin1String("/api/decide")) {
                setToken(std::nullopt);
                // The second pass has retry off, so another 401 or 403 goes to resultOf() and ends
                // the call.
                call(path, body, false, done);
                return;
            }
            deliver(done, resultOf(reply));
        });
    });
}

VLDecisionsError err(const QString &text)
{
    return VLDecisionsError { QStringLiteral("VLDecisions"), 1, text };
}

} // namespace VLDecisions
