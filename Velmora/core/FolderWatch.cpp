#include "Velmora/core/FolderWatch.h"

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Entries created, deleted or renamed in the folder (an atomic replacement is a rename), a file
// in it written and closed, and the folder itself renamed or deleted. One write gives one event,
// not one per block written.
constexpr uint32_t kEvents
    = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

QString VLFolderWatch::folderOf(const QString &file)
{
    QString path = file;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}

std::unique_ptr<VLFolderWatch> VLFolderWatch::create(const QString &file, std::function<void()> onChange)
{
    const QString folder = folderOf(file);
    if (folder.isEmpty())
        return nullptr;
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (inotify_add_watch(fd, QFile::encodeName(folder).constData(), kEvents | IN_ONLYDIR) < 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<VLFolderWatch>(new VLFolderWatch(fd, std::move(onChange)));
}

VLFolderWatch::VLFolderWatch(int fd, std::function<void()> onChange)
    : m_fd(fd)
    , m_onChange(std::move(onChange))
    , m_notifier(new QSocketNotifier(fd, QSocketNotifier::Read, this))
{
    connect(m_notifier, &QSocketNotifier::activated, this, &VLFolderWatch::readEvents);
}

VLFolderWatch::~VLFolderWatch()
{
    m_notifier->setEnabled(false);
    ::close(m_fd);
}

void VLFolderWatch::readEvents()
{
    // Count the events first: the owner may drop this watch from inside its callback.
    int count = 0;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            break;
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // The kernel's notice that the watch ended (folder gone) is no change of its own.
            if (!(event->mask & IN_IGNORED))
                ++count;
            at += ssize_t(sizeof(inotify_event)) + event->len;
        }
    }
    const QPointer<VLFolderWatch> alive(this);
    const std::function<void()> onChange = m_onChange;
    for (int i = 0; i < count && alive; ++i) {
        if (onChange)
            onChange();
    }
}
