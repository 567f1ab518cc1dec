// What the lab server sends and what the queue cache file holds: any bytes as a queue status
// reply, as the cache file, as the start page that carries the token, as the pending decisions
// and as the decision settings.
#include "Velmora/lab/Decisions.h"
#include "Velmora/lab/QueueLive.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    if (const std::optional<VLQueueSnapshot> snapshot = VLQueueLive::parse(bytes)) {
        // What was read is written to the cache and read back the same.
        const std::optional<VLQueueSnapshot> back = VLQueueSnapshot::decode(snapshot->encode());
        if (!back || !(*back == *snapshot))
            std::abort();
        for (const VLQueueItem &item : snapshot->items) {
            (void)item.light();
            (void)VLQueueLive::norm(item.dir);
        }
        (void)snapshot->counts.percent();
        (void)VLQueueLive::items(snapshot->items, { QStringLiteral("/p") }, snapshot->items.value(0).project);
    }
    if (const std::optional<VLQueueSnapshot> cached = VLQueueSnapshot::decode(bytes))
        (void)cached->counts.percent();
    (void)VLQueueLive::token(VLQueueLive::pageText(bytes));

    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonValue reply = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    if (const std::optional<QList<VLPerm>> perms = VLDecisions::perms(reply)) {
        for (const VLPerm &perm : *perms)
            (void)perm.human();
    }
    (void)VLDecisions::mode(document.object());
    return 0;
}
