#pragma once

#include "Velmora/core/Clock.h"
#include "Velmora/lab/QueueSnapshot.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class VLFolderWatch;
class VLLoopbackClient;
struct VLLoopbackRequest;
class VLSSEReader;

// The suite's live copy of the lab server's task queue, kept up to date by a status request on a
// timer and on demand, by a watch on the queue file's folder and by the server's queue event
// stream; the last snapshot is kept in a cache file so that a fresh process shows it at once.
// Everything of an instance happens on the main thread; the requests go out on a thread of its
// own and their outcomes come back to the main thread. It also holds what every reader of the
// queue shares: the page token reader, the reading of a queue status reply, and the folder key
// that joins tasks to projects.
class VLQueueLive final : public QObject
{
    Q_OBJECT

public:
    // The process-wide instance, made on first use; making it starts nothing.
    static VLQueueLive &shared();

    // A further instance, for tests; the home folder is read here.
    explicit VLQueueLive(QObject *parent = nullptr);
    ~VLQueueLive() override;

    // Loads the cache, watches the queue folder, sets the timer, fetches and connects the stream;
    // once, later calls do nothing.
    void start();
    // Asks for a status fetch: one runs at a time, and any number of asks during it give one more.
    void refresh();
    void setFast(bool fast);
    // Stops the timer, the stream and the folder watch and marks the server silent.
    void pretendDown();
    // The project's active task that matters most now: working before deciding before queued,
    // the first in queue order among equals.
    std::optional<VLQueueItem> active(const QStringList &dirs, const std::optional<QString> &project) const;

    // The file's modification time in seconds since 1970; nothing when it cannot be read.
    static std::optional<double> mtime(const QString &path);

    const VLQueueSnapshot &snapshot() const { return m_snapshot; }
    bool up() const { return m_up; }
    // When a snapshot was last applied (or the cache file's modification time after the cache
    // load), in seconds since 1970.
    std::optional<double> updated() const { return m_updated; }
    QString error() const { return m_error; }
    // "поток", "файл" or "опрос": the channel that drives the updates.
    QString feed() const { return m_feed; }

    QList<VLQueueItem> items() const { return m_snapshot.items; }
    VLQueueCounts counts() const { return m_snapshot.counts; }
    // The server is silent and the last snapshot, with tasks in it, is younger than staleLimit.
    bool stale() const;
    bool usable() const { return m_up || stale(); }
    bool fast() const { return m_fast; }
    // A refresh is under way (its answer, or the one asked again meanwhile, has not yet landed).
    bool refreshing() const { return m_inFlight; }
    // No stream connection is tried before this moment of the steady clock; none at first.
    std::optional<std::chrono::steady_clock::time_point> streamRetryAt() const { return m_streamRetryAt; }

    int port = 4747;
    double fastInterval = 5; // seconds
    double slowInterval = 30; // seconds
    double staleLimit = 21600; // seconds
    QString queueFile;
    QString cacheFile;

signals:
    // The cache was loaded, a changed snapshot arrived (or any while the server was not up), or
    // the server stopped answering.
    void didChange();
    void fastChanged();
    // Each published field on its own.
    void snapshotChanged();
    void upChanged();
    void updatedChanged();
    void errorChanged();
    void feedChanged();

public:
    // The first token element of the start page; nothing when there is none.
    static std::optional<QString> token(const QString &fromPage);
    // The start page as the token is looked for in it: its first 200000 bytes as UTF-8, an invalid
    // sequence replaced.
    static QString pageText(const QByteArray &body);
    // A GET of the start page on `port` that reads only as much of it as pageText() looks at, and
    // then ends, however long the page.
    static VLLoopbackRequest pageRequest(int port, int timeoutMs);

    // The snapshot of a queue status reply; nothing when the bytes are no such reply.
    static std::optional<VLQueueSnapshot> parse(const QByteArray &reply);

    // The key under which folders are compared: "~" expanded, the path made standard and without
    // a trailing "/", composed and lower-cased.
    static QString norm(const QString &path);
    // Which active task comes first: working or verifying (0), then waiting for a decision (1),
    // then queued (2); any other status is 9.
    static int activeRank(const QString &status);

    // The tasks of one project: those inside one of its folders, or, only when none is, those whose
    // project name matches, ignoring case.
    static QList<VLQueueItem> items(
        const QList<VLQueueItem> &items, const QStringList &dirs, const std::optional<QString> &project);

private:
    using Steady = std::chrono::steady_clock::time_point;
    using Done = std::function<void(const std::optional<VLQueueSnapshot> &, const QString &)>;

    void loadCache();
    void watchFile();
    void schedule();
    void fileChanged();
    void withToken(std::function<void(const std::optional<QString> &)> then);
    void fetch(bool retry, Done done);
    void apply(const VLQueueSnapshot &snapshot);
    void fail(const QString &text);
    void saveCache();
    void writeCache();
    void connectStream();
    void streamOpened(bool accepted);
    void streamClosed();

    void setUp(bool up);
    void setError(const QString &text);
    void setFeed(const QString &feed);

    VLQueueSnapshot m_snapshot;
    bool m_up = false;
    std::optional<double> m_updated;
    QString m_error;
    QString m_feed;
    VLDelayedCall m_timer;
    std::shared_ptr<std::function<void()>> m_timerTick; // what each tick of m_timer runs
    bool m_fast = false;
    bool m_started = false;
    std::optional<QString> m_token;
    bool m_inFlight = false;
    bool m_again = false;
    std::optional<Steady> m_lastSaved;
    VLDelayedCall m_trailingSave; // the write at the end of the 30-s window
    std::unique_ptr<VLFolderWatch> m_dirSource;
    std::optional<double> m_queueMtime;
    VLDelayedCall m_pendingFile;
    std::optional<Steady> m_lastFileRefresh;
    std::unique_ptr<VLSSEReader> m_stream;
    bool m_streamOK = false;
    std::optional<Steady> m_streamRetryAt;
    double m_streamBackoff = 5;
    std::unique_ptr<VLLoopbackClient> m_session;
};
