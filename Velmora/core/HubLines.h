#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reads the index's "records.jsonl" a line at a time, so that an index of any size costs a
// bounded amount of memory. The file is ours, so it has no size cap; it is still opened with the
// checks for files others can replace (a regular file, opened without blocking). A line longer
// than lineCap is passed over whole: no record the index writes is that long.
class VLHubLines
{
public:
    static constexpr qsizetype lineCap = 16 * 1024 * 1024;

    struct Line {
        qint64 offset = 0; // where the line begins in the file
        QByteArray bytes; // without its line feed
    };

    explicit VLHubLines(const QString &path);
    ~VLHubLines();
    VLHubLines(const VLHubLines &) = delete;
    VLHubLines &operator=(const VLHubLines &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // The next line, empty ones included; nothing at the end of the file or on a read error.
    std::optional<Line> next();
    // Bytes of the file from `offset`, read again through the open descriptor; fewer when the file
    // ends before.
    QByteArray bytesAt(qint64 offset, qsizetype size) const;

private:
    bool fill();

    int m_fd = -1;
    QByteArray m_buffer;
    qint64 m_bufferOffset = 0; // file offset of m_buffer's first byte
    qsizetype m_start = 0; // first byte of the line being read
    qsizetype m_scanned = 0; // bytes from m_start on known to hold no line feed
    bool m_skipping = false; // inside a line longer than lineCap
    bool m_ended = false;
};
