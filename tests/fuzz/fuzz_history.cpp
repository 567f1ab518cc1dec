// The stored send history: any bytes as the encoded list.
#include "Parcelo/main/HistoryEntry.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const auto entries = HistoryEntry::decode(bytes);
    if (!entries)
        return 0;
    for (const HistoryEntry &entry : *entries)
        (void)entry.summary();
    // What was read is written back on the next send: it must read again, entry for entry.
    const auto again = HistoryEntry::decode(HistoryEntry::encode(*entries));
    if (!again || again->size() != entries->size())
        std::abort();
    for (qsizetype i = 0; i < entries->size(); ++i) {
        const HistoryEntry &a = entries->at(i);
        const HistoryEntry &b = again->at(i);
        if (a.id != b.id || a.names != b.names || a.paths != b.paths || a.done != b.done)
            std::abort();
    }
    return 0;
}
