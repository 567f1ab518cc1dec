#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <climits>
#include <utility>

#include <unistd.h>

// An open file descriptor that is closed when it goes out of scope.
class VLDescriptor
{
public:
    explicit VLDescriptor(int fd = -1)
        : m_fd(fd)
    { }
    VLDescriptor(VLDescriptor &&other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    { }
    VLDescriptor &operator=(VLDescriptor &&other) noexcept
    {
        reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    VLDescriptor(const VLDescriptor &) = delete;
    VLDescriptor &operator=(const VLDescriptor &) = delete;
    ~VLDescriptor() { reset(); }

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

    // Where the descriptor really is, as the kernel resolved it when it was opened and as it has
    // been renamed since; empty when that cannot be told.
    QString realPath() const { return realPathOf(m_fd); }
    static QString realPathOf(int fd)
    {
        if (fd < 0)
            return {};
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
        QByteArray buffer(PATH_MAX + 1, Qt::Uninitialized);
        const ssize_t n = ::readlink(link.constData(), buffer.data(), size_t(buffer.size()));
        if (n <= 0 || n >= buffer.size())
            return {};
        buffer.truncate(n);
        return QFile::decodeName(buffer);
    }

private:
    int m_fd;
};
