#include "Velmora/core/FileTime.h"

#include <QFile>

#include <sys/stat.h>

namespace VLFileTime {

double modified(const struct stat &info)
{
    return double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
}

std::optional<double> modified(const QString &path)
{
    struct stat info {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return modified(info);
}

} // namespace VLFileTime
