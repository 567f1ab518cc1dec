#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// The figures a user can pick for the compact health view, in their fixed order. An item is
// stored and written to JSON as its raw value; a text that is no raw value names no item.
enum class VLStatItem { cpu, temp, fan, memory, swap, net, battery, gpu, studio };

namespace VLStatItems {

QList<VLStatItem> allCases(); // the nine items in their fixed order
QList<VLStatItem> defaults(); // cpu, temp, memory, swap

QString rawValue(VLStatItem item);
std::optional<VLStatItem> fromRaw(const QString &raw); // exact raw values only
QString id(VLStatItem item); // the raw value
QString symbol(VLStatItem item); // the symbol name drawn beside the item
QString title(VLStatItem item); // "stats." + raw value, looked up in the health texts

QJsonValue toJson(VLStatItem item);
std::optional<VLStatItem> fromJson(const QJsonValue &value);

} // namespace VLStatItems
