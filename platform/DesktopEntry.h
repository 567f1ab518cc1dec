#pragma once

#include <QString>

// Desktop entries (the freedesktop format of launchers, autostart items and file-manager
// actions).
namespace DesktopEntry {

// A program path as an Exec value: in double quotes, with ", `, $ and \ escaped, and % doubled.
QString quotedExec(const QString &program);

// The name of the app's icon in the icon theme: the bundle identifier, else the application name.
QString iconName();

// Where the app's scalable icon goes in the user's hicolor theme (under XDG_DATA_HOME, beside the
// user's applications folder).
QString iconFile();

} // namespace DesktopEntry
