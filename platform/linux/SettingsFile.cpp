/*
 * Reads files in full under a size cap or as a prefix, both through openRegular(), which admits
 * regular files only.
 */
#include "platform/SettingsFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SettingsFile {

// The caller owns the returned descriptor and must close it; -1 means there is none.
int openRegular(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty())
        return -1;
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st {
    };
    // The check is on the open descriptor, so replacing the path afterwards cannot change what was
    // checked.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<QByteArray> read(const QString &path, qint64 cap)
{
    const int fd = openRegular(path);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> result;
    struct stat st {
    };
    if (::fstat(fd, &st) == 0 && st.st_size <= cap) {
        // The size is a hint only: the file may grow while it is read, so the cap is kept by
        // reading at most one byte past it.
        QByteArray bytes;
        // The spare byte lets end of file show without growing: a 100-byte file fills 100 of 101,
        // and the next read returns 0.
        bytes.resize(qsizetype(st.st_size) + 1);
        qsizetype used = 0;
        for (;;) {
            if (used == bytes.size()) {
                if (used > cap)
                    break;
                // With a cap of 1000, a full 101-byte buffer grows to 1001, not 4298.
                bytes.resize(qMin<qint64>(cap + 1, qint64(bytes.size()) * 2 + 4096));
            }
            const ssize_t got = ::read(fd, bytes.data() + used, size_t(bytes.size() - used));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                used = -1;
                break;
            }
            if (got == 0)
                break;
            used += got;
        }
        // Exactly cap bytes are accepted; one more, or the -1 of a failed read, leaves the result
        // absent.
        if (used >= 0 && used <= cap) {
            bytes.truncate(used);
            result = std::move(bytes);
        }
    }
    ::close(fd);
    return result;
}

// Unlike read(), a longer file is cut at the limit rather than refused, and a limit of zero or
// less gives empty bytes.
std::optional<QByteArray> readPrefix(const QString &path, qint64 limit)
{
    const int fd = openRegular(path);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes;
    bytes.resize(qsizetype(qMax<qint64>(limit, 0)));
    qsizetype used = 0;
    while (used < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + used, size_t(bytes.size() - used));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        used += got;
    }
    ::close(fd);
    bytes.truncate(used);
    return bytes;
}

} // namespace SettingsFile
