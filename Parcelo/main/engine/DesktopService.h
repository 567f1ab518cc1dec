#pragma once

#include <QByteArray>
#include <QString>

// The file manager's "Send via Tossline": a desktop entry, hidden from launchers, offered for
// any file or folder, that starts the app with the chosen items. A running copy receives them
// from the new one and hands them to the service provider.
namespace DesktopService {

// The entry's file under the user's applications folder.
QString entryPath();

// The entry's text for the given program.
QString entry(const QString &program);

// Writes the entry when it is missing or names another program; true when it is in place.
bool install();

// Replaces the file at `path` with `bytes` unless it holds them already (folders made as needed);
// true when the file holds them afterwards.
bool writeIfChanged(const QString &path, const QByteArray &bytes);

} // namespace DesktopService
