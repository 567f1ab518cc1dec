#pragma once

#include "Velmora/menubar/MenuModel.h"
#include "Velmora/operations/Economy.h"

#include <QUrl>

#include <functional>
#include <optional>

namespace VLEconomy {

// The savings entries of a suite app's drop-down menu: the status line with its tone, and a row
// that opens the module's board page when there is one. No summary gives no entries.
VLMenuEntries menuEntries(const QString &language, const std::optional<VLEconomySummary> &summary, double now,
    const std::function<void(const QUrl &)> &open);

} // namespace VLEconomy
