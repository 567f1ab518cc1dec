// The stored send history: any bytes as the encoded list.
#include "Parcelo/main/engine/HistoryEntry.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

bool validTexts(const QStringList &texts)
{
    return std::all_of(texts.cbegin(), texts.cend(), [](const QString &text) { return text.isValidUtf16(); });
}

} // namespace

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
        if (a.id != b.id || a.done != b.done)
            std::abort();
        // JSON escapes can spell half a surrogate pair, which no file name holds and UTF-8 cannot
        // carry: such texts come back replaced. Every other text comes back unchanged.
        if (validTexts(a.names) && a.names != b.names)
            std::abort();
        if (validTexts(a.paths) && a.paths != b.paths)
            std::abort();
    }
    return 0;
}
