/*
 * Keeps a snapshot of the server's task queue current from three sources: a repeating poll, a
 * watch on the queue file and an event stream. The poll and the watch lead to refresh(), which
 * lets one fetch run at a time; a stream event is parsed directly and ends in the same apply().
 * Network callbacks post their outcome with onMain(), so the object's state changes on its own
 * thread. A failure goes to fail(), which keeps the last snapshot. start() loads the cached
 * snapshot before anything is fetched.
 */
#include "Velmora/lab/QueueLive.h"

#include "Velmora/core/FileTime.h"
#include "Velmora/core/FolderWatch.h"
#include "Velmora/core/Graphemes.h"
#include "Velmora/core/IcuRegex.h"
#include "Velmora/core/Loopback.h"
#include "Velmora/core/Newest.h"
#include "Velmora/core/hub/HubWriter.h"
#include "Velmora/core/hub/JsonFields.h"
#include "Velmora/lab/QueueStream.h"
#include "Velmora/lab/Saturating.h"
#include "platform/Home.h"
#include "platform/SettingsFile.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <limits>

namespace {

// In bytes; it bounds both the request for the start page and the part of the body that pageText()
// decodes.
constexpr qsizetype pageLimit = 200000;
constexpr int pageTimeoutMs = 8000;
constexpr int statusTimeoutMs = 60000;
constexpr int streamTimeoutMs = 3600 * 1000;
constexpr auto cacheSpacing = std::chrono::seconds(30);
constexpr auto fileSpacing = std::chrono::seconds(2);
constexpr auto fileDelay = std::chrono::milliseconds(300);
constexpr auto retryAfterRefusal = std::chrono::seconds(600);
constexpr auto retryAfterNoOpen = std::chrono::seconds(60);

std::chrono::milliseconds millis(double seconds)
{
    return std::chrono::milliseconds(qRound64(seconds * 1000));
}

// Runs `work` on the thread of `context` (the main thread), unless the context is gone by then.
void onMain(QObject *context, std::function<void()> work)
{
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

QString textOf(const QJsonObject &object, const char *key)
{
    return VLJsonFields::text(object.value(QLatin1String(key))).value_or(QString());
}

VLQueueItem itemOf(const QJsonObject &object)
{
    VLQueueItem item;
    item.id = textOf(object, "id");
    item.list = textOf(object, "list");
    item.title = textOf(object, "title");
    item.dir = textOf(object, "dir");
    item.project = textOf(object, "project");
    item.status = textOf(object, "status");
    item.account = textOf(object, "account");
    // Shortened on the way in, so the parsed snapshots that are compared and cached hold the short
    // form.
    item.note = VLGraphemes::cut(textOf(object, "note"), 200);
    item.question = VLGraphemes::cut(textOf(object, "question"), 300);
    item.runningMin = VLJsonFields::truncated(object.value(QStringLiteral("runningMin"))).value_or(0);
    // Milliseconds since 1970; none beyond the hundred million days either side of it that a date
    // holds.
    if (const auto ms = VLJsonFields::real(object.value(QStringLiteral("started"))); ms && std::fabs(*ms) <= 8.64e15)
        item.started = QDateTime::fromMSecsSinceEpoch(qRound64(*ms), Qt::UTC);
    // Any object turns the boost on, even an empty one, whose power is then false. A value of
    // another type, such as true, leaves both fields at their defaults.
    const QJsonValue boost = object.value(QStringLiteral("boost"));
    if (boost.isObject()) {
        item.boost = true;
        item.boostPower = VLJsonFields::boolean(boost.toObject().value(QStringLiteral("power"))).value_or(false);
    }
    item.yieldTo = VLJsonFields::text(object.value(QStringLiteral("yieldTo")));
    return item;
}

// For comparing only. An accented letter can be one code point or a letter with a combining mark;
// composing first makes both spellings equal, and lower-casing then ignores case.
QString composedLower(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C).toLower();
}

} // namespace

std::optional<QString> VLQueueLive::token(const QString &fromPage)
{
    static const IcuRegex pattern(QStringLiteral("<meta name=\"tok\" content=\"([0-9a-f]+)\""));
    const QList<IcuRegex::Match> found = pattern.matches(fromPage);
    if (found.isEmpty())
        return std::nullopt;
    const QString match = found.first().captured.value(0);
    const qsizetype at = match.indexOf(QLatin1String("content=\""));
    if (at < 0)
        return std::nullopt;
    // What follows content=" up to the quote that ends the match: the capture group.
    return match.mid(at + 9, match.size() - at - 9 - 1);
}

QString VLQueueLive::pageText(const QByteArray &body)
{
    return QString::fromUtf8(body.left(pageLimit));
}

// VLDecisions::withToken() builds its page request here too, so both channels read the page under
// the same limit.
VLLoopbackRequest VLQueueLive::pageRequest(int port, int timeoutMs)
{
    VLLoopbackRequest page;
    page.port = port;
    page.path = QStringLiteral("/");
    page.timeoutMs = timeoutMs;
    page.maxBody = pageLimit;
    page.onlyFirst = true;
    return page;
}

// All or nothing: a missing "items" array or a single element that is not an object rejects the
// whole reply, so a partial list never replaces a good snapshot. Missing fields inside a task only
// get defaults.
std::optional<VLQueueSnapshot> VLQueueLive::parse(const QByteArray &reply)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject top = document.object();
    const QJsonValue items = top.value(QStringLiteral("items"));
    if (!items.isArray())
        return std::nullopt;
    VLQueueSnapshot snapshot;
    const QJsonArray array = items.toArray();
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            return std::nullopt;
        snapshot.items.append(itemOf(element.toObject()));
    }
    snapshot.paused = VLJsonFields::boolean(top.value(QStringLiteral("paused"))).value_or(false);

    // A missing "counts" gives an empty object here, and then each count below is made from the
    // tasks.
    const QJsonObject counts = top.value(QStringLiteral("counts")).toObject();
    // A count the server did not give (or gave as no number) is counted from the tasks.
    const auto count = [&](const char *status) {
        // Tests whether a number was given, not whether it is above zero, so a given 0 stands.
        // With counts {"queued": 5} and a list of 2 working and 3 queued tasks, queued is 5 and
        // working is 2.
        if (const auto given = VLJsonFields::truncated(counts.value(QLatin1String(status))))
            return *given;
        qint64 n = 0;
        for (const VLQueueItem &item : std::as_const(snapshot.items)) {
            if (item.status == QLatin1String(status))
                ++n;
        }
        return n;
    };
    VLQueueCounts &c = snapshot.counts;
    // Tasks being verified count as working, as in activeRank(). The numbers come from the server,
    // so the sum saturates instead of overflowing.
    c.working = vlSaturatingSum(count("working"), count("verify"));
    c.queued = count("queued");
    c.needsDecision = count("needsDecision");
    c.failed = vlSaturatingSum(count("failed"), count("error"));
    c.review = count("review");
    c.done = count("done");
    c.postponed = count("postponed");
    c.total = VLJsonFields::truncated(top.value(QStringLiteral("total"))).value_or(snapshot.items.size());
    return snapshot;
}

QString VLQueueLive::norm(const QString &path)
{
    QString expanded = path;
    // Only the account's own "~" is expanded: "~/Lab" becomes the home folder plus "/Lab", while
    // "~bob/x" stays as it is.
    if (expanded == QLatin1String("~") || expanded.startsWith(QLatin1String("~/")))
        expanded = Home::account() + expanded.mid(1);
    QString clean = QDir::cleanPath(expanded);
    // The size check keeps the root "/" from being cut down to an empty path.
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    return composedLower(clean);
}

// Works in two passes. Tasks whose folder is one of `dirs` or lies below one win; only when there
// are none does the project name decide. A task without a folder is skipped in the first pass but
// can still be found by name in the second.
QList<VLQueueItem> VLQueueLive::items(
    const QList<VLQueueItem> &items, const QStringList &dirs, const std::optional<QString> &project)
{
    QSet<QString> keys;
    for (const QString &dir : dirs) {
        if (!dir.isEmpty())
            keys.insert(norm(dir));
    }
    QList<VLQueueItem> kept;
    for (const VLQueueItem &item : items) {
        if (item.dir.isEmpty())
            continue;
        const QString key = norm(item.dir);
        bool inside = keys.contains(key);
        // The added slash keeps the match on whole folder names: "/u/lab" takes in "/u/lab/app"
        // but not "/u/labs".
        for (auto it = keys.cbegin(); !inside && it != keys.cend(); ++it)
            inside = key.startsWith(*it + QLatin1Char('/'));
        if (inside)
            kept.append(item);
    }
    if (!kept.isEmpty() || !project)
        return kept;
    const QString name = composedLower(*project);
    // An empty name would otherwise match the tasks that have no project.
    if (name.isEmpty())
        return {};
    QList<VLQueueItem> named;
    for (const VLQueueItem &item : items) {
        if (composedLower(item.project) == name)
            named.append(item);
    }
    return named;
}

// The object belongs to the thread that makes the first call, and onMain() posts to that thread,
// so the first call must come from the main thread.
VLQueueLive &VLQueueLive::shared()
{
    static VLQueueLive *instance = new VLQueueLive;
    return *instance;
}

VLQueueLive::VLQueueLive(QObject *parent)
    : QObject(parent)
    , queueFile(Home::account() + QStringLiteral("/.ridide-rudazizi/queue.json"))
    , cacheFile(Home::account() + QStringLiteral("/Library/Caches/Velmora/queue-status.json"))
    , m_feed(QStringLiteral("опрос"))
    , m_session(std::make_unique<VLLoopbackClient>())
{ }

VLQueueLive::~VLQueueLive()
{
    // The network threads end first, so that no outcome is posted to a queue that is going.
    m_stream.reset();
    m_session.reset();
}

std::optional<double> VLQueueLive::mtime(const QString &path)
{
    return VLFileTime::modified(path);
}

// True when the server is down but the last snapshot has tasks and is younger than staleLimit.
// After loadCache() the age counts from the cache file's modification time, so it carries over a
// restart.
bool VLQueueLive::stale() const
{
    if (m_up || !m_updated || m_snapshot.counts.total <= 0)
        return false;
    const double elapsed = VLClock::nowMs() / 1000.0 - *m_updated;
    return elapsed < staleLimit;
}

// The lower rank wins in active(); 9 puts a status not named here behind the others.
int VLQueueLive::activeRank(const QString &status)
{
    if (status == QLatin1String("working") || status == QLatin1String("verify"))
        return 0;
    if (status == QLatin1String("needsDecision"))
        return 1;
    if (status == QLatin1String("queued"))
        return 2;
    return 9;
}

std::optional<VLQueueItem> VLQueueLive::active(const QStringList &dirs, const std::optional<QString> &project) const
{
    const QList<VLQueueItem> kept = items(m_snapshot.active(), dirs, project);
    if (kept.isEmpty())
        return std::nullopt;
    VLQueueItem best = kept.first();
    for (const VLQueueItem &item : kept) {
        // Strictly less, so the first of equals stays: from queued A, working B and working C the
        // result is B.
        if (activeRank(item.status) < activeRank(best.status))
            best = item;
    }
    return best;
}

void VLQueueLive::start()
{
    if (m_started)
        return;
    m_started = true;
    // The order matters. loadCache() overwrites the snapshot without comparing, so it must run
    // before a reply can arrive, and schedule() reads m_dirSource, which watchFile() sets.
    loadCache();
    watchFile();
    schedule();
    refresh();
    connectStream();
}

void VLQueueLive::refresh()
{
    // Calls made during a fetch merge into one more fetch after it: three of them still cause a
    // single extra request, which starts late enough to see the changes that prompted them.
    if (m_inFlight) {
        m_again = true;
        return;
    }
    // Cleared only in the callback below, so each path through fetch() must end in `done`; a path
    // that did not would block later refreshes.
    m_inFlight = true;
    fetch(true, [this](const std::optional<VLQueueSnapshot> &snapshot, const QString &text) {
        // Always on the main thread, after fetch() has returned.
        onMain(this, [this, snapshot, text] {
            m_inFlight = false;
            if (snapshot)
                apply(*snapshot);
            else
                fail(text);
            if (m_again) {
                m_again = false;
                refresh();
            }
        });
    });
}

void VLQueueLive::setFast(bool fast)
{
    if (fast == m_fast)
        return;
    // Before start() the choice is only remembered, and the first schedule() picks it up.
    m_fast = fast;
    emit fastChanged();
    if (!m_started)
        return;
    schedule();
    // The new timer fires only after a full interval, so the first fast reading is asked for here.
    if (fast)
        refresh();
}

// Ends the timer, the stream and the file watch before it reports the failure. The snapshot stays,
// as it does after a real failure.
void VLQueueLive::pretendDown()
{
    m_timer.cancel();
    m_timer = {};
    if (m_stream)
        m_stream->cancel();
    m_stream.reset();
    m_streamOK = false;
    m_dirSource.reset();
    fail(QStringLiteral("проверка: Nimbrel молчит"));
}

// Leaves m_up alone, so a cached snapshot does not pass for a live one.
void VLQueueLive::loadCache()
{
    const std::optional<QByteArray> bytes = SettingsFile::read(cacheFile);
    if (!bytes)
        return;
    const std::optional<VLQueueSnapshot> snapshot = VLQueueSnapshot::decode(*bytes);
    if (!snapshot)
        return;
    const std::optional<double> modified = mtime(cacheFile);
    // Without a time the age of the snapshot cannot be told, so it is not used at all.
    if (!modified)
        return;
    m_snapshot = *snapshot;
    emit snapshotChanged();
    m_updated = modified;
    emit updatedChanged();
    emit didChange();
}

void VLQueueLive::watchFile()
{
    m_dirSource = VLFolderWatch::create(queueFile, [this] { fileChanged(); });
    // The starting point for fileChanged(), which ignores reports that leave this time as it was.
    if (m_dirSource)
        m_queueMtime = mtime(queueFile);
}

void VLQueueLive::schedule()
{
    m_timer.cancel();
    // With a stream or a file watch the poll is only a backstop and stays slow, even in fast mode.
    // The fast interval applies only when polling is the sole source.
    const double interval = (m_streamOK || m_dirSource) ? slowInterval : (m_fast ? fastInterval : slowInterval);
    // A repeating tick: each one sets the next, then fetches and tries the stream.
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [this, interval, weak = std::weak_ptr<std::function<void()>>(tick)] {
        // The next tick is set before the work. The function holds only a weak pointer to itself,
        // since a strong one would form a cycle that is never freed.
        if (const auto next = weak.lock())
            m_timer = VLClock::after(millis(interval), this, *next);
        refresh();
        connectStream();
    };
    // The one lasting owner of the tick. Replacing it frees the previous function, so an older
    // tick can no longer set a successor.
    m_timerTick = tick;
    m_timer = VLClock::after(millis(interval), this, *tick);
    setFeed(m_streamOK ? QStringLiteral("поток") : m_dirSource ? QStringLiteral("файл") : QStringLiteral("опрос"));
}

void VLQueueLive::fileChanged()
{
    const std::optional<double> now = mtime(queueFile);
    // Compares optionals, so a change between a time and no time counts as well.
    if (now == m_queueMtime)
        return;
    m_queueMtime = now;
    // The refresh already waiting will read the newest state, so further changes need no timer of
    // their own.
    if (m_pendingFile.pending())
        return;
    auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(fileDelay);
    // Lets a burst of writes settle and keeps these refreshes 2 s apart. With the last one 0.5 s
    // ago, `left` is 1500 ms and wins over 300; with the last one 5 s ago it is -3000 ms and the
    // delay stays 300.
    if (m_lastFileRefresh) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            fileSpacing - (VLClock::steady() - *m_lastFileRefresh));
        delay = std::max(delay, left);
    }
    m_pendingFile = VLClock::after(delay, this, [this] {
        m_lastFileRefresh = VLClock::steady();
        refresh();
    });
}

// To be called on the main thread, where m_token is read and written without a lock. With a cached
// token `then` runs before this returns; otherwise it is posted once the page was read.
void VLQueueLive::withToken(std::function<void(const std::optional<QString> &)> then)
{
    if (m_token) {
        then(m_token);
        return;
    }
    m_session->send(pageRequest(port, pageTimeoutMs), [this, then = std::move(then)](const VLLoopbackReply &reply) {
        // The status and any transport failure do not matter: only whether the page holds a token.
        const std::optional<QString> found = token(pageText(reply.body));
        onMain(this, [this, found, then] {
            m_token = found;
            then(found);
        });
    });
}

// `done` may run on the client's thread, which is why refresh() posts its outcome to the main
// thread.
void VLQueueLive::fetch(bool retry, Done done)
{
    withToken([this, retry, done = std::move(done)](const std::optional<QString> &found) {
        if (!found) {
            done(std::nullopt, QStringLiteral("Nimbrel не запущен (127.0.0.1:%1)").arg(port));
            return;
        }
        VLLoopbackRequest status;
        status.port = port;
        status.path = QStringLiteral("/api/queue?action=status");
        status.headers = { { QByteArrayLiteral("x-token"), found->toUtf8() } };
        status.timeoutMs = statusTimeoutMs;
        m_session->send(status, [this, retry, done](const VLLoopbackReply &reply) {
            if (!reply.transportFailed && reply.status == 200 && !reply.body.isEmpty()) {
                // A 200 that does not parse falls through to the end and is reported as "очередь
                // ответила 200".
                if (const std::optional<VLQueueSnapshot> snapshot = parse(reply.body)) {
                    done(snapshot, QString());
                    return;
                }
            }
            // The token may have been replaced, so it is dropped on the main thread and the page
            // is read again. The second pass has `retry` off, so a further refusal ends in the
            // error text below.
            if (!reply.transportFailed && (reply.status == 401 || reply.status == 403) && retry) {
                onMain(this, [this, done] {
                    m_token.reset();
                    fetch(false, done);
                });
                return;
            }
            QString text;
            if (reply.transportFailed)
                text = QStringLiteral("Nimbrel не отвечает");
            else if (reply.status == 409)
                text = QStringLiteral("Сортан работает в основном профиле");
            else
                text = QStringLiteral("очередь ответила %1").arg(reply.status);
            done(std::nullopt, text);
        });
    });
}

void VLQueueLive::apply(const VLQueueSnapshot &snapshot)
{
    const bool wasUp = m_up;
    // Moves on each success, even with unchanged tasks, because stale() measures from the last
    // good answer.
    m_updated = VLClock::nowMs() / 1000.0;
    emit updatedChanged();
    setError(QString());
    // The same tasks from a server already known to be up need neither a change signal nor a cache
    // write. After an outage the same tasks go on, since the return itself is news.
    if (wasUp && snapshot == m_snapshot)
        return;
    if (!(snapshot == m_snapshot)) {
        m_snapshot = snapshot;
        emit snapshotChanged();
    }
    setUp(true);
    emit didChange();
    saveCache();
}

// The snapshot and its time stay for stale(). didChange() goes out only on the step from up to
// down; repeated failures just renew the error text.
void VLQueueLive::fail(const QString &text)
{
    setError(text);
    if (m_up) {
        setUp(false);
        emit didChange();
    }
}

void VLQueueLive::saveCache()
{
    const Steady now = VLClock::steady();
    if (m_lastSaved && now - *m_lastSaved <= cacheSpacing) {
        // Within the spacing the change waits for one write at the end of the window, which
        // takes the snapshot of that moment, so the last change always reaches the file.
        if (!m_trailingSave.pending()) {
            // With a write 10 s ago the trailing one comes in 20 s, and changes until then add no
            // further timer.
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(cacheSpacing - (now - *m_lastSaved));
            m_trailingSave = VLClock::after(left, this, [this] { writeCache(); });
        }
        return;
    }
    writeCache();
}

void VLQueueLive::writeCache()
{
    // Set before the write has run, so a failed write also counts toward the spacing.
    m_lastSaved = VLClock::steady();
    // A copy, so clearing texts for the file does not remove them from the snapshot in use.
    VLQueueSnapshot copy = m_snapshot;
    // Notes and questions of finished tasks are people's words that no longer need keeping.
    for (VLQueueItem &item : copy.items) {
        if (!item.isActive()) {
            item.note.clear();
            item.question.clear();
        }
    }
    // Copied so that the worker thread does not touch this object, which may change or be gone
    // meanwhile.
    const QString path = cacheFile;
    (void)QtConcurrent::run([copy, path] {
        const QByteArray bytes = copy.encode();
        if (bytes.isEmpty())
            return;
        // Failures are dropped: the next change writes again.
        (void)VLHubWriter::makeFolders(VLFolderWatch::folderOf(path));
        (void)VLHubWriter::writeAtomically(path, bytes);
    });
}

// Runs from start() and from each tick, so a retry time that has passed takes effect at the next
// tick.
void VLQueueLive::connectStream()
{
    if (m_stream)
        return;
    if (m_streamRetryAt && VLClock::steady() < *m_streamRetryAt)
        return;
    withToken([this](const std::optional<QString> &found) {
        onMain(this, [this, found] {
            // Checked again because several calls can wait for the token at once; the first to get
            // here makes the stream and the others stop. Without a token nothing is recorded, and
            // a later tick tries again.
            if (m_stream || !found)
                return;
            VLLoopbackRequest request;
            request.port = port;
            request.path = QStringLiteral("/api/stream?topic=queue");
            request.headers = { { QByteArrayLiteral("x-token"), found->toUtf8() },
                { QByteArrayLiteral("Accept"), QByteArrayLiteral("text/event-stream") } };
            request.timeoutMs = streamTimeoutMs;
            auto reader = std::make_unique<VLSSEReader>();
            // Only compared with m_stream, never followed, since the reader may be gone when a
            // posted report runs.
            VLSSEReader *self = reader.get();
            // The reports of a reader that is no longer the stream (cancelled, replaced) are dropped.
            reader->setOnOpen([this, self](bool accepted) {
                onMain(this, [this, self, accepted] {
                    if (m_stream.get() == self)
                        streamOpened(accepted);
                });
            });
            // Each event says what the queue is now, so only the newest waits for the main thread:
            // however fast the server sends, one post at a time is on its way.
            auto newest = std::make_shared<Newest<QByteArray>>();
            reader->setOnEvent([this, self, newest](const QByteArray &bytes) {
                if (!newest->put(bytes))
                    return;
                onMain(this, [this, self, newest] {
                    const std::optional<QByteArray> bytes = newest->take();
                    if (m_stream.get() != self || !bytes)
                        return;
                    if (const std::optional<VLQueueSnapshot> snapshot = parse(*bytes))
                        apply(*snapshot);
                    else
                        refresh();
                });
            });
            reader->setOnClose([this, self] {
                onMain(this, [this, self] {
                    if (m_stream.get() == self)
                        streamClosed();
                });
            });
            // Stored before the start, because the posted reports count only when m_stream is this
            // reader.
            m_stream = std::move(reader);
            m_stream->start(request);
        });
    });
}

void VLQueueLive::streamOpened(bool accepted)
{
    if (accepted) {
        m_streamOK = true;
        m_streamBackoff = 5;
        // m_streamOK has changed, so the interval and the feed name are chosen anew. The refresh
        // then reads the queue without waiting for a first event.
        schedule();
        refresh();
        return;
    }
    if (m_stream)
        m_stream->cancel();
    // With m_stream empty, a late close report from this reader is dropped and cannot disturb the
    // retry time set next.
    m_stream.reset();
    m_streamRetryAt = VLClock::steady() + retryAfterRefusal;
}

void VLQueueLive::streamClosed()
{
    // Read before the reset below: a stream that had been accepted and one that never opened get
    // different waits.
    const bool wasOpen = m_streamOK;
    m_stream.reset();
    m_streamOK = false;
    const Steady now = VLClock::steady();
    if (wasOpen) {
        m_streamRetryAt = now + millis(m_streamBackoff);
        m_streamBackoff = std::min(m_streamBackoff * 2, 60.0);
        // The stream no longer counts, so the feed falls back to the file watch or to polling.
        schedule();
        return;
    }
    // A retry time still ahead is kept; otherwise the next try waits 60 s.
    if (!m_streamRetryAt || *m_streamRetryAt <= now)
        m_streamRetryAt = now + retryAfterNoOpen;
}

void VLQueueLive::setUp(bool up)
{
    if (m_up == up)
        return;
    m_up = up;
    emit upChanged();
}

// Emits on each call, even for the same text, unlike setUp() and setFeed().
void VLQueueLive::setError(const QString &text)
{
    m_error = text;
    emit errorChanged();
}

// schedule() calls this each time it runs, so the check keeps an unchanged feed from signalling
// again.
void VLQueueLive::setFeed(const QString &feed)
{
    if (m_feed == feed)
        return;
    m_feed = feed;
    emit feedChanged();
}
