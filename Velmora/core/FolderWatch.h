#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;

// Watches the folder that holds a file and calls back on the thread that made the watch (the main
// thread) for every change in that folder: an entry created, written, renamed or deleted, or the
// folder itself renamed or deleted. Any change counts, whichever file it concerns; the owner works
// out whether its own file changed. The watch follows the folder it opened, even when that folder
// is later renamed or replaced. Dropping the object stops the watch.
class VLFolderWatch final : public QObject
{
    Q_OBJECT

public:
    // No object when the folder cannot be watched (missing folder, or a bare file name without
    // a folder part). Whether the file itself exists does not matter.
    static std::unique_ptr<VLFolderWatch> create(const QString &file, std::function<void()> onChange);

    ~VLFolderWatch() override;

    // The folder that holds a file: the path without its last component ("" for a bare name).
    static QString folderOf(const QString &file);

private:
    VLFolderWatch(int fd, std::function<void()> onChange);
    void readEvents();

    int m_fd = -1;
    std::function<void()> m_onChange;
    QSocketNotifier *m_notifier = nullptr;
};
