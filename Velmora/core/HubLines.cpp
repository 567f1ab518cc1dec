/*
 * Hands out the lines of one file from a sliding buffer over a single descriptor, which the
 * constructor opens and the destructor closes. next() looks for a line feed in the buffer and
 * calls fill() when there is none; fill() drops the bytes already handed out and reads one more
 * chunk. bytesAt() goes to the file itself and leaves that buffer alone.
 */
#include "Velmora/core/HubLines.h"

#include "platform/SettingsFile.h"

#include <cerrno>
#include <unistd.h>

namespace {

constexpr qsizetype chunk = 64 * 1024;

} // namespace

VLHubLines::VLHubLines(const QString &path)
    : m_fd(SettingsFile::openRegular(path))
{ }

VLHubLines::~VLHubLines()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool VLHubLines::fill()
{
    // What was read before the line being read is dropped first.
    if (m_start > 0) {
        m_buffer.remove(0, m_start);
        // Moves on by as much as was cut, so that m_bufferOffset + m_start still gives the file
        // offset of the current line. m_scanned counts from m_start and needs no change.
        m_bufferOffset += m_start;
        m_start = 0;
    }
    const qsizetype used = m_buffer.size();
    m_buffer.resize(used + chunk);
    ssize_t got;
    while ((got = ::read(m_fd, m_buffer.data() + used, size_t(chunk))) < 0 && errno == EINTR) { }
    m_buffer.resize(used + std::max<ssize_t>(got, 0));
    return got > 0;
}

std::optional<VLHubLines::Line> VLHubLines::next()
{
    if (m_fd < 0)
        return std::nullopt;
    for (;;) {
        // Starts after the bytes searched in earlier rounds, so a line spanning many chunks is not
        // searched from its beginning each time.
        const qsizetype feed = m_buffer.indexOf('\n', m_start + m_scanned);
        if (feed >= 0) {
            Line line { m_bufferOffset + m_start, m_buffer.mid(m_start, feed - m_start) };
            m_start = feed + 1;
            m_scanned = 0;
            // This line feed ends an overlong line: what stands before it is only that line's
            // tail, so it is dropped and reading goes on with the next line.
            if (m_skipping) {
                m_skipping = false;
                continue;
            }
            return line;
        }
        m_scanned = m_buffer.size() - m_start;
        if (m_scanned > lineCap) {
            // Too long to be a record: the rest of it is read past, not kept.
            m_skipping = true;
            m_start = m_buffer.size();
            m_scanned = 0;
        }
        if (m_ended || !fill()) {
            m_ended = true;
            if (m_start >= m_buffer.size() || m_skipping)
                return std::nullopt;
            // The last line has no line feed.
            Line line { m_bufferOffset + m_start, m_buffer.mid(m_start) };
            m_start = m_buffer.size();
            m_scanned = 0;
            return line;
        }
    }
}

// pread takes its own offset and does not move the descriptor's position, so a call between two
// next() calls does not disturb the reading.
QByteArray VLHubLines::bytesAt(qint64 offset, qsizetype size) const
{
    QByteArray bytes(size, Qt::Uninitialized);
    qsizetype done = 0;
    while (m_fd >= 0 && done < size) {
        const ssize_t got = ::pread(m_fd, bytes.data() + done, size_t(size - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    bytes.truncate(done);
    return bytes;
}
