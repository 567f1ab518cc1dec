#pragma once

#include "Parcelo/main/engine/Visibility.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The verdict of one diagnostic row.
enum class Level { ok, warn, bad, unknown };

// One diagnostic row: why a phone might not see this computer in AirDrop. Its identity in lists
// is its id ("vis", "wifi", "bt", "fw", "hot" or "focus").
struct Check {
    QString id;
    QString title;
    Level level = Level::unknown;
    QString detail;
    // Label and action of the row's one-click fix; both set or both empty. The action runs on
    // the main thread.
    std::optional<QString> fixTitle;
    std::function<void()> fix;
};

// What one diagnostic scan found: the visibility, whether the setting exists, and six rows in
// the order vis, wifi, bt, fw, hot, focus.
struct ScanResult {
    Visibility vis = Visibility::contacts;
    bool known = false;
    QList<Check> checks;
};
