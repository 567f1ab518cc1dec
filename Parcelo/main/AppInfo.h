#pragma once

#include <QImage>
#include <QString>

#include <optional>

// What the about panel shows of the app itself.
namespace AppInfo {

// The icon resource of the main bundle ("AppIcon" of type "icns" in Contents/Resources); empty
// when the bundle has no path or no such file.
QString iconPath();

// The app icon, read afresh each time; none when the resource is missing or unreadable.
std::optional<QImage> icon();

// The version for the about panel: the bundle's short version without a build suffix, else "1.0".
QString version();

} // namespace AppInfo
