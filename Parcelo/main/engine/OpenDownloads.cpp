#include "Parcelo/main/engine/OpenDownloads.h"

#include "platform/Workspace.h"

#include <QStandardPaths>
#include <QUrl>

bool openDownloads()
{
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::DownloadLocation);
    if (folders.isEmpty() || folders.first().isEmpty())
        return true;
    // What the desktop then does with the folder is its own.
    return Workspace::shared().openUrl(QUrl::fromLocalFile(folders.first()));
}
