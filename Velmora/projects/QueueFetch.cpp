#include "Velmora/core/Loopback.h"
#include "Velmora/lab/QueueLive.h"
#include "Velmora/projects/ProjectsScan.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// The one-shot fetch's own client, kept for the process: a request whose wait ran out is left to
// end on it, and its answer is dropped.
VLLoopbackClient &client()
{
    static auto *made = new VLLoopbackClient;
    return *made;
}

struct Waiter {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::optional<QByteArray> body;
};

// The body of a 200 reply; nothing on any other outcome or when the wait runs out.
std::optional<QByteArray> get(VLLoopbackRequest request, double timeout)
{
    const auto until
        = std::chrono::steady_clock::now() + std::chrono::milliseconds(qint64(std::max(0.0, timeout) * 1000.0) + 1000);
    request.timeoutMs = int(std::clamp(timeout * 1000.0, 1.0, 60000.0));
    auto waiter = std::make_shared<Waiter>();
    client().send(request, [waiter](const VLLoopbackReply &reply) {
        std::lock_guard locker(waiter->lock);
        if (!reply.transportFailed && reply.status == 200)
            waiter->body = reply.body;
        waiter->finished = true;
        waiter->done.notify_all();
    });
    std::unique_lock locker(waiter->lock);
    if (!waiter->done.wait_until(locker, until, [&] { return waiter->finished; }))
        return std::nullopt;
    return waiter->body;
}

} // namespace

std::optional<QList<VLQueueItem>> VLProjectsScan::fetchQueue(int port, double timeout)
{
    // get() gives it the fetch's own time limit.
    const std::optional<QByteArray> pageBody = get(VLQueueLive::pageRequest(port, 60000), timeout);
    if (!pageBody)
        return std::nullopt;
    const std::optional<QString> token = VLQueueLive::token(VLQueueLive::pageText(*pageBody));
    if (!token)
        return std::nullopt;

    VLLoopbackRequest status;
    status.port = port;
    status.path = QStringLiteral("/api/queue?action=status");
    status.headers = { { QByteArrayLiteral("x-token"), token->toUtf8() } };
    const std::optional<QByteArray> reply = get(status, timeout);
    if (!reply)
        return std::nullopt;
    const std::optional<VLQueueSnapshot> snapshot = VLQueueLive::parse(*reply);
    if (!snapshot)
        return std::nullopt;
    return snapshot->items;
}
