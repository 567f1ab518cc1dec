#include "Parcelo/main/engine/OpenDownloads.h"

#include "platform/Workspace.h"

#include <QStandardPaths>
#include <QUrl>

void openDownloads()
{
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::DownloadLocation);
    if (folders.isEmpty() || folders.first().isEmpty())
        return;
    Workspace::shared().openUrl(QUrl::fromLocalFile(folders.first())); // what the desktop does with it is its own
}
