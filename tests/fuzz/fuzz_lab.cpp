// What the lab server sends and what the queue cache file holds: any bytes as a queue status
// reply, as the cache file, and as the start page that carries the token.
#include "Velmora/lab/QueueLive.h"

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
    return 0;
}
