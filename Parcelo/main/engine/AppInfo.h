#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

#include <optional>

// What the about panel and the desktop show of the app itself.
namespace AppInfo {

// The icon resource of the main bundle ("AppIcon" of type "icns" in Contents/Resources); empty
// when the bundle has no path or no such file.
QString iconPath();

// The app's own drawing of its icon, built into the program.
QString builtInIconPath();

// The app icon, read afresh each time: the bundle's icon file when it has one (none when that file
// cannot be read), else the built-in drawing at `side` points (at twice the pixels, for sharp
// high-density screens).
std::optional<QImage> icon(int side = 84);

// The icon for windows and panels, drawn at the sizes desktops ask for.
QIcon windowIcon();

// Puts the built-in drawing into the user's icon theme under the name the desktop entries give
// (DesktopEntry::iconName()); leaves a file that already holds it alone. True when it is in place.
bool installIcon();

// The version for the about panel: the bundle's short version without a build suffix, else "1.0".
QString version();

} // namespace AppInfo
