#pragma once

#include "Velmora/core/VelmoraSettings.h"
#include "Velmora/core/hub/MenuBarIconRecord.h"
#include "Velmora/core/hub/MenuBarSettings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The one-icon mode: which suite apps hide their own menu-bar icons. With one icon wanted and
// the host app installed, only the pinned apps keep an icon; otherwise exactly the icons the
// user hid stay hidden. The result is the hub's "icons-hidden.json".
namespace VLOneIcon {

QString hostBundleID(); // "app.orlin.os"
QStringList neverHidden(); // "app.orlin.dralen", "app.orlin.os"
bool hostInstalled(); // "Orlin OS.app" in the home's or the system's Applications
QStringList defaultPinned(); // catalogue bundles that do not fold, the host left out
QStringList known(const QList<VLMenuBarIconRecord> &registered);

// Menu-bar settings and icon records not given are read from the hub.
QStringList hiddenBundles(const VLVelmoraSettings &settings, const std::optional<VLMenuBarSettings> &menubar,
    const std::optional<QList<VLMenuBarIconRecord>> &registered, bool velmoraInstalled);

// Stores the menu-bar settings, rewrites the hidden list and posts the settings notice, in
// that order; failed writes are dropped and the notice goes out regardless.
void apply(const VLMenuBarSettings &menubar, const VLVelmoraSettings &velmora, bool velmoraInstalled);

} // namespace VLOneIcon
