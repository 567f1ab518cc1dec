/*
 * Ensures that a folder path exists, creating missing levels with owner-only rights and leaving
 * the mode of existing folders untouched.
 */
#include "platform/PrivateFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace PrivateFolder {

bool make(const QString &path)
{
    // "/a//b/" becomes "/a/b", so the walk checks "/a" and then "/a/b".
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    // Walk down from the root, creating only what is missing.
    qsizetype from = 1;
    for (;;) {
        const qsizetype slash = clean.indexOf(QLatin1Char('/'), from);
        const QString part = slash < 0 ? clean : clean.left(slash);
        const QByteArray native = QFile::encodeName(part);
        struct stat st {
        };
        if (::stat(native.constData(), &st) != 0) {
            // EEXIST counts as success because another process may create the folder between stat
            // and mkdir.
            if (errno != ENOENT || (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST))
                return false;
        } else if (!S_ISDIR(st.st_mode)) {
            return false;
        }
        if (slash < 0)
            return true;
        from = slash + 1;
    }
}

} // namespace PrivateFolder
