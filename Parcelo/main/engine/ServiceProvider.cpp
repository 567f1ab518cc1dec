/*
 * Connects a file-manager request to the shared sender: the handed-over data is cut to existing
 * files, which go to Sender in one call.
 */
#include "Parcelo/main/engine/ServiceProvider.h"

#include "Parcelo/main/engine/Lang.h"
#include "Parcelo/main/engine/Pasteboard.h"
#include "Parcelo/main/engine/Sender.h"

QList<QUrl> ServiceProvider::fileURLs(const QMimeData *pasteboard)
{
    return Pasteboard::existingFileURLs(pasteboard);
}

QString ServiceProvider::noFilesText()
{
    return L::ru() ? QStringLiteral("Нет файлов для отправки.") : QStringLiteral("No files to send.");
}

void ServiceProvider::sendFiles(const QMimeData *pasteboard, const QString &userData, QString *error)
{
    Q_UNUSED(userData)
    const QList<QUrl> urls = fileURLs(pasteboard);
    if (urls.isEmpty()) {
        // A caller may pass null for the text; the request then ends silently.
        if (error)
            *error = noFilesText();
        return;
    }
    Sender::shared().send(urls);
}
