#pragma once

#include "Velmora/look/Look.h"

#include <QEvent>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The values a host hands down its widget tree, in place of a global: the snapshot switch, the
// snapshot desktop's wall and the colour scheme. A host sets a value on a widget; that widget and
// every widget below it read it, unless a widget nearer to them sets the same value again. Each
// value is looked up on its own, so an inner host may change one and inherit the others.
//
// The colour scheme decides both the palette a view picks and the palette its live colours resolve
// in, so that one view never mixes a light and a dark palette.
namespace VLEnvironment {

using ColorScheme = Look::ColorScheme;

// Setting a value repaints the host's tree and sends `changeEvent()` to every widget in it.
void setSnapshot(QWidget *host, bool on);
void setSnapshotWall(QWidget *host, const QString &wall);
void setColorScheme(QWidget *host, std::optional<ColorScheme> scheme);

// The value in force at a widget: its own or its nearest ancestor's, else the default.
bool snapshot(const QWidget *widget); // default false
QString snapshotWall(const QWidget *widget); // default empty
// The scheme set by a host; absent when no host set one.
std::optional<ColorScheme> colorScheme(const QWidget *widget);

// Whether a widget draws in the dark scheme: the scheme set by a host, else the application's
// appearance from the live look (its shown theme), else the desktop's, read from the application
// palette.
bool isDark(const QWidget *widget);
bool systemDark();

// The event type a widget receives when a value it may read changed.
QEvent::Type changeEvent();

} // namespace VLEnvironment

// Keeps a kit widget in step with the live look: on every change of look and of the environment it
// calls `restyle` (fonts, margins, shadows: what layout depends on) and repaints. `restyle` also
// runs once now. The connection ends with the widget.
void vlFollowLook(QWidget *widget, std::function<void()> restyle = {});
