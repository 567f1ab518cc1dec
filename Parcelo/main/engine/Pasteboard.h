#pragma once

#include <QList>
#include <QUrl>

class QMimeData;

// Reading file URLs from dragged or handed-over data: only file URLs count, in their order.
namespace Pasteboard {

QList<QUrl> fileURLs(const QMimeData *data);

// The same, keeping only the items that exist on disk (a file or a folder).
QList<QUrl> existingFileURLs(const QMimeData *data);

} // namespace Pasteboard
