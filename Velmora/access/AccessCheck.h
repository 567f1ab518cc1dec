#pragma once

#include "Velmora/access/AccessKind.h"

#include <QString>

#include <functional>

// What the system says now about each permission of this process, the system's own questions,
// and the settings panes where the user switches a permission on by hand. Nothing here fails:
// what cannot be told is unknown (or not given, where the system only answers yes or no).
namespace VLAccess {

// The app that Automation is checked and requested against; "com.apple.finder" at first.
// Read at the moment of each check or request.
QString automationTarget();
void setAutomationTarget(const QString &bundle);

// The state now. Any thread; waits up to 1.5 s for notifications, else returns at once.
VLAccessState check(VLAccessKind kind);

// Makes the system ask where it can. Returns at once; `done` runs exactly once, on the main
// thread, with the state after the question (or without one where none exists).
void request(VLAccessKind kind, std::function<void(VLAccessState)> done);

// The Automation state towards the app of that identifier; with `ask` it may show the system's
// question and then blocks until the user answers, so it is never called so on the main thread.
VLAccessState automation(const QString &target, bool ask);

// 0 granted, -1743 denied, -1744 not determined, anything else unknown.
VLAccessState automationState(qint32 code);

// Whether a request can make the system show its own question (never for Full Disk Access).
bool hasSystemPrompt(VLAccessKind kind);

// Opens the kind's settings pane (with the app's own notification settings for a bundle).
void open(VLAccessKind kind, const std::optional<QString> &bundle = std::nullopt);

// Puts the app's path on the clipboard, then opens the Full Disk Access pane, where the user
// pastes it into the file chooser.
void openFullDisk(const QString &appPath);

// Opens the hub app's permissions screen when the hub app is installed, else the settings
// pane of `fallback`.
void openScreen(VLAccessKind fallback);

} // namespace VLAccess
