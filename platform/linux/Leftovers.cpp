/*
 * Deletes stale files from one folder: this user's regular files named with the prefix plus
 * exactly six ASCII letters or digits, last modified at least minimumAge seconds ago. Entries are
 * checked and removed relative to the open folder, and one that fails a check or cannot be removed
 * is passed over silently.
 */
#include "platform/Leftovers.h"

#include <QFile>

#include <algorithm>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace Leftovers {

void sweep(const QString &folder, const QString &prefix, int minimumAge)
{
    const QByteArray start = QFile::encodeName(prefix);
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    const time_t now = ::time(nullptr);
    const uid_t me = ::geteuid();
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.size() != size_t(start.size()) + 6 || !name.starts_with(start.constData()))
            continue;
        const std::string_view suffix = name.substr(size_t(start.size()));
        if (!std::all_of(suffix.begin(), suffix.end(),
                [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }))
            continue;
        struct stat info {
        };
        // The link itself is examined, not its target, so a symbolic link is never removed. With
        // minimumAge 60, a file 59 seconds old stays and one 60 seconds old goes.
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)
            || info.st_uid != me || now - info.st_mtime < minimumAge)
            continue;
        ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

} // namespace Leftovers
