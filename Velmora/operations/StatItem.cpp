/*
 * Maps each health item to its stored text, symbol name and title through a single table. Lookups
 * scan that table in either direction, and its row order is also the order allCases() returns.
 */
#include "Velmora/operations/StatItem.h"

#include "Velmora/operations/StatStrings.h"

namespace {

struct Row {
    VLStatItem item;
    const char *raw;
    const char *symbol;
};

// A new enum value needs a row here, or row() answers with the cpu entry. The raw text is what
// gets stored and also ends the title's key, so changing one loses saved choices and the title
// lookup together.
constexpr Row rows[] = {
    { VLStatItem::cpu, "cpu", "cpu" },
    { VLStatItem::temp, "temp", "thermometer.medium" },
    { VLStatItem::fan, "fan", "fanblades" },
    { VLStatItem::memory, "memory", "memorychip" },
    { VLStatItem::swap, "swap", "arrow.left.arrow.right" },
    { VLStatItem::net, "net", "arrow.up.arrow.down" },
    { VLStatItem::battery, "battery", "battery.75percent" },
    { VLStatItem::gpu, "gpu", "rectangle.3.group" },
    { VLStatItem::studio, "studio", "hammer" },
};

const Row &row(VLStatItem item)
{
    for (const Row &one : rows) {
        if (one.item == item)
            return one;
    }
    return rows[0];
}

} // namespace

namespace VLStatItems {

QList<VLStatItem> allCases()
{
    QList<VLStatItem> items;
    for (const Row &one : rows)
        items.append(one.item);
    return items;
}

QList<VLStatItem> defaults()
{
    return { VLStatItem::cpu, VLStatItem::temp, VLStatItem::memory, VLStatItem::swap };
}

QString rawValue(VLStatItem item)
{
    return QString::fromLatin1(row(item).raw);
}

std::optional<VLStatItem> fromRaw(const QString &raw)
{
    // The comparison is case-sensitive: "gpu" is found, "GPU" names no item.
    for (const Row &one : rows) {
        if (raw == QLatin1String(one.raw))
            return one.item;
    }
    return std::nullopt;
}

QString id(VLStatItem item)
{
    return rawValue(item);
}

QString symbol(VLStatItem item)
{
    return QString::fromLatin1(row(item).symbol);
}

QString title(VLStatItem item)
{
    return VLStatStrings::t(QStringLiteral("stats.") + rawValue(item));
}

QJsonValue toJson(VLStatItem item)
{
    return rawValue(item);
}

std::optional<VLStatItem> fromJson(const QJsonValue &value)
{
    // A number or null is refused here instead of being read as text.
    if (!value.isString())
        return std::nullopt;
    return fromRaw(value.toString());
}

} // namespace VLStatItems
