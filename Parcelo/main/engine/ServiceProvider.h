#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

class QMimeData;

// The "Send via Tossline" service: files handed over by the file manager go to the sender.
// On Linux the desktop entry's action starts the app with the files, and the running copy
// receives them as a file list (see App).
class ServiceProvider final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The file URLs of the pasteboard whose items exist.
    static QList<QUrl> fileURLs(const QMimeData *pasteboard);

    // Sends the existing items; with none, puts the "no files" text into *error.
    void sendFiles(const QMimeData *pasteboard, const QString &userData, QString *error);

    static QString noFilesText();
};
