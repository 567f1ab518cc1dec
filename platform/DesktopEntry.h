#pragma once

#include <QString>

// Desktop entries (the freedesktop format of launchers, autostart items and file-manager
// actions).
namespace DesktopEntry {

// A program path as an Exec value: in double quotes, with ", `, $ and \ escaped, and % doubled.
QString quotedExec(const QString &program);

} // namespace DesktopEntry
