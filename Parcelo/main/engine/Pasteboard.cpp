/*
 * Narrows handed-over data to usable files in two steps, first local-file URLs and then those
 * present on disk. Null data or data without URLs gives an empty list.
 */
#include "Parcelo/main/engine/Pasteboard.h"

#include <QFileInfo>
#include <QMimeData>

namespace Pasteboard {

QList<QUrl> fileURLs(const QMimeData *data)
{
    QList<QUrl> out;
    if (!data || !data->hasUrls())
        return out;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            out << url;
    }
    return out;
}

QList<QUrl> existingFileURLs(const QMimeData *data)
{
    QList<QUrl> out = fileURLs(data);
    out.removeIf([](const QUrl &url) { return !QFileInfo::exists(url.toLocalFile()); });
    return out;
}

} // namespace Pasteboard
