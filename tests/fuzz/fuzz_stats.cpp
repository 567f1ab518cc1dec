// What the monitor app writes and the savings module publishes: any bytes as the Mac-health
// file, with every figure of the views made from what was read, and as the savings summary.
#include "Velmora/operations/Economy.h"
#include "Velmora/operations/EconomyWords.h"
#include "Velmora/operations/StatFormat.h"
#include "Velmora/operations/StatItem.h"
#include "Velmora/operations/SystemStats.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (const std::optional<VLSystemStats> stats = VLSystemStats::decode(bytes)) {
        for (const VLStatItem item : VLStatItems::allCases()) {
            (void)VLStatFormat::value(item, *stats);
            (void)VLStatFormat::level(item, *stats);
            (void)VLStatFormat::explain(item, *stats);
        }
    }
    if (const std::optional<VLEconomySummary> summary = VLEconomy::decode(bytes)) {
        for (const QString &language : { QStringLiteral("ru"), QStringLiteral("en"), QStringLiteral("id") }) {
            (void)summary->line(language, 1e9);
            (void)summary->details(language);
        }
        (void)VLEconomy::pageURL(summary, QStringLiteral("/nowhere/summary.json"));
    }
    return 0;
}
