#pragma once

#include <QString>

// Folders the suite creates under the home (Library, Application Support, Preferences, an
// app's own folder) hold the user's history and settings: each missing one is created for the
// owner alone (0700). Folders that already exist keep their modes.
namespace PrivateFolder {

// True when the folder exists afterwards.
bool make(const QString &path);

} // namespace PrivateFolder
