#pragma once

// Things a settings reader must answer "unreadable" to at once, put where a settings file is
// expected: a FIFO (opening it for reading would wait for a writer), a link to an endless
// device, a file far larger than any settings file (sparse, so it costs no disk), and a valid
// file padded past the size cap.
#include <QFile>
#include <QString>
#include <QTest>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace HostileFiles {

// A "kind" column with one row per hostile file; `prefix` names the rows.
inline void addRows(const char *prefix = "")
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : { "fifo", "endless device", "huge file" })
        QTest::newRow(qPrintable(QString::fromLatin1(prefix) + QLatin1String(kind))) << QString::fromLatin1(kind);
}

inline bool make(const QString &kind, const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(name.constData(), 0600) == 0;
    if (kind == QLatin1String("endless device"))
        return ::symlink("/dev/zero", name.constData()) == 0;
    if (kind == QLatin1String("huge file")) {
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const bool sized = ::ftruncate(fd, 100 * 1024 * 1024) == 0;
        return ::close(fd) == 0 && sized;
    }
    return false;
}

// Lets a reader stuck opening the FIFO at `path` go on (it sees an empty file), so that a test
// whose reader did not return in time ends instead of hanging.
inline void releaseFifo(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
}

// Runs `call` on a thread of its own and waits at most `ms` for it to return; true when it did.
// A call still running then is let go by `release` (see releaseFifo) and joined.
inline bool returnsWithin(int ms, const std::function<void()> &call, const std::function<void()> &release)
{
    std::promise<void> done;
    std::future<void> returned = done.get_future();
    std::thread worker([&call, &done] {
        call();
        done.set_value();
    });
    const bool inTime = returned.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
    while (!inTime && returned.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        release();
    worker.join();
    return inTime;
}

// Valid content padded with white space past the size of any settings file, so that only the
// size cap tells it apart from a good file.
inline bool makePadded(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray padding(5 * 1024 * 1024, ' ');
    return file.write(content) == content.size() && file.write(padding) == padding.size();
}

} // namespace HostileFiles
