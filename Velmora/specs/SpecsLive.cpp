/*
 * Keeps the list of spec cards current for the rest of the program. Queue and project signals, the
 * chief folder's watch, a repeating timer and direct calls all end in schedule(), whose one
 * pending timer runs rebuild(). A rebuild fetches the lab's replies, hands them to a single worker
 * that reads files and builds cards, and posts the result back to publish(), which updates the
 * state and signals listeners. m_running spans that whole trip, so rebuilds do not overlap. m_lock
 * guards the token and the last good tasks and programs.
 */
#include "Velmora/specs/SpecsLive.h"

#include "Velmora/core/FolderWatch.h"
#include "Velmora/core/HiddenGate.h"
#include "Velmora/core/Loopback.h"
#include "Velmora/lab/QueueLive.h"
#include "Velmora/projects/ProjectsLive.h"
#include "Velmora/specs/SpecsBuilder.h"
#include "Velmora/specs/SpecsFile.h"
#include "Velmora/specs/SpecsParse.h"
#include "Velmora/specs/SpecsScanner.h"
#include "platform/Home.h"
#include "platform/SettingsFile.h"

#include <QMutexLocker>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace {

constexpr int pageTimeoutMs = 8000;
constexpr int requestTimeoutMs = 60000;
constexpr double fastSpacing = 10; // seconds between rebuild starts in fast mode
constexpr double cacheSpacing = 600; // seconds between writes of unchanged cards
constexpr double againDelay = 0.5;

// The negated test also sends NaN to 0. The cap of 1e9 seconds keeps the product far inside the
// integer range; 1.5 gives 1500.
std::chrono::milliseconds millis(double seconds)
{
    if (!(seconds > 0))
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(qRound64(std::min(seconds, 1e9) * 1000));
}

double secondsSince(std::chrono::steady_clock::time_point then)
{
    return std::chrono::duration<double>(VLClock::steady() - then).count();
}

QDateTime now()
{
    return QDateTime::fromMSecsSinceEpoch(qint64(VLClock::nowMs()), Qt::UTC);
}

// Runs `work` on the thread of `context` (the main thread), unless the context is gone by then.
void onMain(QObject *context, std::function<void()> work)
{
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

// The problem text of one lab reply: empty for a good one.
QString problem(const VLLoopbackReply &reply)
{
    // The transport failure is tested first, since the status only counts once a reply came. Any
    // status other than 200 is a problem, so 204 reads "ответ 204".
    if (reply.transportFailed)
        return QStringLiteral("Nimbrel не отвечает");
    if (reply.status != 200)
        return QStringLiteral("ответ ") + QString::number(reply.status);
    return {};
}

// What the work step needs of the catalogue, taken on the main thread when a rebuild begins.
struct Registry {
    QStringList dirs;
    QMap<QString, QString> names;
};

// dirs takes the folder of each project, even when an id repeats, while names holds one entry per
// id: the Russian name, else the English one, else the folder.
Registry registryOf(const QList<VLProject> &projects)
{
    Registry registry;
    for (const VLProject &project : projects) {
        registry.dirs.append(project.dir);
        if (registry.names.contains(project.id))
            continue; // the first project of an id names it
        registry.names.insert(project.id,
            !project.nameRu.isEmpty()       ? project.nameRu
                : !project.nameEn.isEmpty() ? project.nameEn
                                            : project.folder);
    }
    return registry;
}

} // namespace

VLSpecsLive &VLSpecsLive::shared()
{
    // Never deleted, so its destructor does not run at exit. The object belongs to the thread of
    // the first caller, which must be the main thread because onMain() posts results there.
    static auto *instance = new VLSpecsLive;
    return *instance;
}

VLSpecsLive::VLSpecsLive(QObject *parent)
    : QObject(parent)
    , chiefDir(Home::account() + QStringLiteral("/.ridide-rudazizi/chief"))
    , m_gate(new VLHiddenGate(120, this))
    , m_scanner(std::make_unique<VLSpecsScanner>())
    , m_work(std::make_unique<QThreadPool>())
    , m_session(std::make_unique<VLLoopbackClient>())
{
    // One worker, so the work runs in the order it was handed over.
    m_work->setMaxThreadCount(1);
    m_work->setThreadPriority(QThread::LowPriority);
}

VLSpecsLive::~VLSpecsLive()
{
    m_timer.cancel();
    m_pending.cancel();
    m_gate->reset();
    // No more replies, then no more work; what either would still post here is dropped with this
    // object.
    m_session.reset();
    // The worker uses this object's lock, scanner and fields, so it must finish before they are
    // destroyed. It posts its result without waiting for the main thread, so this wait cannot
    // deadlock on that.
    m_work->waitForDone();
}

void VLSpecsLive::start()
{
    if (m_started)
        return;
    m_started = true;

    // Cached cards are shown before any source is asked. They count as offline whatever the file
    // says, until a rebuild gets tasks from the lab.
    if (const std::optional<VLSpecsExport> cached = VLSpecsFile::load(VLSpecsFile::path())) {
        setSpecs(cached->specs);
        setUpdated(cached->updated);
        setOnline(false);
    }

    VLQueueLive &queue = VLQueueLive::shared();
    connect(&queue, &VLQueueLive::didChange, this, [this] { event(1.5); });
    queue.start();
    if (useRegistry) {
        VLProjectsLive &projects = VLProjectsLive::shared();
        projects.start();
        connect(&projects, &VLProjectsLive::didChange, this, [this] { event(1.5); });
    }
    watchChief();
    reschedule();
    schedule(0);
}

void VLSpecsLive::watchChief()
{
    // Any entry of the folder written, renamed or deleted; no folder, no watch and no retry.
    m_chiefSource = VLFolderWatch::create(chiefDir + QStringLiteral("/memory.json"), [this] { event(2); });
}

void VLSpecsLive::reschedule()
{
    m_timer.cancel();
    // The tick captures this interval by value, so a change of speed needs a new call of
    // reschedule().
    const double interval = m_fast ? fastInterval : slowInterval;
    // A repeating tick: each one sets the next, then rebuilds (the gate is not involved).
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [this, interval, weak = std::weak_ptr<std::function<void()>>(tick)] {
        if (const auto next = weak.lock())
            m_timer = VLClock::after(millis(interval), this, *next);
        schedule(0);
    };
    m_tick = tick;
    m_timer = VLClock::after(millis(interval), this, *tick);
}

void VLSpecsLive::event(double delay)
{
    if (!m_fast) {
        m_gate->pass([this, delay] { schedule(delay); });
        return;
    }
    const double spacing = m_lastBuild ? fastSpacing - secondsSince(*m_lastBuild) : -1;
    schedule(std::max(delay, spacing));
}

void VLSpecsLive::schedule(double delay)
{
    // A later request replaces one that has not started, even one that was due sooner.
    m_pending.cancel();
    m_pending = VLClock::after(millis(delay), this, [this] { rebuild(); });
}

// May be called before start(): the mode is stored and passed to the queue, and start() picks the
// matching interval through reschedule().
void VLSpecsLive::setFast(bool fast)
{
    if (fast == m_fast)
        return;
    m_fast = fast;
    VLQueueLive::shared().setFast(fast);
    if (!m_started)
        return;
    reschedule();
    // Events bypass the gate in fast mode, so it is reset, and a rebuild follows soon instead of
    // at the first tick. Going slow needs only the new interval.
    if (fast) {
        m_gate->reset();
        schedule(0.2);
    }
}

// Without a token fetchAll() has to request the page first, so a refresh also picks up a token
// that has changed.
void VLSpecsLive::refresh()
{
    {
        QMutexLocker locker(&m_lock);
        m_token.reset();
    }
    schedule(0);
}

// Changes the first card with this id in memory only. Nothing is written to disk here, and a later
// publish() whose cards differ replaces the change. An unknown id does nothing.
void VLSpecsLive::patch(const QString &id, const std::function<void(VLSpec &)> &change)
{
    for (VLSpec &card : m_specs) {
        if (card.id != id)
            continue;
        if (change)
            change(card);
        emit specsChanged();
        // Leaving at once matters: a slot of the signal may replace m_specs, which would
        // invalidate the loop.
        return;
    }
}

// Waits for the worker alone. A fetch still under way has not reached it yet, and a posted
// publish() runs only when the main thread returns to its event loop.
void VLSpecsLive::waitForWork()
{
    m_work->waitForDone();
}

void VLSpecsLive::rebuild()
{
    // However many requests arrive during a rebuild, they fold into one more, which publish()
    // schedules half a second after it ends.
    if (m_running) {
        m_again = true;
        return;
    }
    m_running = true;
    ++m_rebuildsStarted;
    setBuilding(true);
    // The start is recorded, not the end, because event() spaces rebuilds from start to start.
    m_lastBuild = VLClock::steady();

    const bool offline = simulateOffline;
    // Taken here because m_specs belongs to the main thread; the worker gets copies of this, the
    // registry and the chief folder.
    const bool wasEmpty = m_specs.isEmpty();
    const Registry registry = useRegistry ? registryOf(VLProjectsLive::shared().projects()) : Registry {};
    const QString chief = chiefDir;

    fetchAll(offline, port, [this, wasEmpty, registry, chief](const LabData &lab) {
        m_work->start([this, wasEmpty, registry, chief, lab] {
            VLSpecsInput input;
            std::optional<QList<VLSpecTask>> lastTasks;
            std::optional<QList<VLSpecProgram>> lastPrograms;
            {
                QMutexLocker locker(&m_lock);
                lastTasks = m_lastTasks;
                lastPrograms = m_lastPrograms;
            }
            // A present but empty list is an answer and is used as it is. Only a missing one falls
            // back to the last good list, and then to none.
            input.tasks = lab.tasks ? *lab.tasks : lastTasks.value_or(QList<VLSpecTask>());
            input.programs = lab.programs ? *lab.programs : lastPrograms.value_or(QList<VLSpecProgram>());

            // The chief's own memory file wins over the copy the lab sends.
            if (const std::optional<QByteArray> memory = SettingsFile::read(chief + QStringLiteral("/memory.json")))
                VLSpecsParse::memory(*memory, input);
            else if (lab.memory)
                VLSpecsParse::memory(*lab.memory, input);
            if (const std::optional<QByteArray> log = SettingsFile::read(chief + QStringLiteral("/log.json")))
                input.ownerLog = VLSpecsParse::ownerLog(*log);

            // Keyed by the normalised folder; when two programs share one, the later code wins.
            QMap<QString, QString> codes;
            for (const VLSpecProgram &program : std::as_const(input.programs)) {
                if (!program.code.isEmpty())
                    codes.insert(VLQueueLive::norm(program.dir), program.code);
            }
            input.registry = registry.dirs;
            input.registryNames = registry.names;

            // Programs, tasks and registry may name paths deep inside a project. Each is reduced
            // to its folder under the root, so root/A/x and root/A/y give root/A once, in order of
            // first sight; paths outside the root drop out.
            QStringList wanted;
            for (const VLSpecProgram &program : std::as_const(input.programs))
                wanted.append(program.dir);
            for (const VLSpecTask &task : std::as_const(input.tasks))
                wanted.append(task.dir);
            wanted += input.registry;
            QStringList extra;
            QSet<QString> seen;
            for (const QString &dir : std::as_const(wanted)) {
                const std::optional<QString> top = VLSpecsBuilder::projectDir(dir, input.root);
                if (top && !seen.contains(*top)) {
                    seen.insert(*top);
                    extra.append(*top);
                }
            }
            input.files = m_scanner->scan(extra, codes);

            // Cards from the cache are not replaced by cards built without any task data.
            std::optional<QList<VLSpec>> cards;
            // With 12 cached cards and a lab that has not answered since start, all three tests
            // are false and cards stays unset, so publish() keeps the list. With no cards on show,
            // a build from folders and registry alone still goes ahead.
            if (lab.tasks || lastTasks || wasEmpty)
                cards = VLSpecsBuilder::build(input);
            // Posted even without cards, since publish() is what clears m_running; without it no
            // further rebuild could start.
            onMain(this, [this, lab, cards] { publish(lab, cards); });
        });
    });
}

// Each path has to end in a call of done, or the rebuild stays marked as running. When offline,
// done runs before this method returns.
void VLSpecsLive::fetchAll(bool offline, int port, LabDone done)
{
    if (offline) {
        LabData lab;
        lab.error = QStringLiteral("проверка: Nimbrel молчит");
        done(lab);
        return;
    }
    std::optional<QString> token;
    {
        QMutexLocker locker(&m_lock);
        token = m_token;
    }
    if (token) {
        fetchLab(port, *token, std::move(done));
        return;
    }
    const VLLoopbackRequest page = VLQueueLive::pageRequest(port, pageTimeoutMs);
    m_session->send(page, [this, port, done = std::move(done)](const VLLoopbackReply &reply) {
        // Only whether the page holds a token matters, whatever its status.
        const std::optional<QString> found = VLQueueLive::token(VLQueueLive::pageText(reply.body));
        {
            QMutexLocker locker(&m_lock);
            m_token = found;
        }
        if (!found) {
            LabData lab;
            lab.error = QStringLiteral("Nimbrel не запущен (127.0.0.1:") + QString::number(port) + QLatin1Char(')');
            done(lab);
            return;
        }
        fetchLab(port, *found, done);
    });
}

void VLSpecsLive::fetchLab(int port, const QString &token, LabDone done)
{
    const auto request = [port, token](const QString &path) {
        VLLoopbackRequest r;
        r.port = port;
        r.path = path;
        r.headers = { { QByteArrayLiteral("x-token"), token.toUtf8() } };
        r.timeoutMs = requestTimeoutMs;
        return r;
    };
    m_session->send(request(QStringLiteral("/api/queue?action=status")),
        [this, request, done = std::move(done)](const VLLoopbackReply &queue) {
            // Shared because the record must outlive this callback: the second reply fills in the
            // rest before done sees it.
            auto lab = std::make_shared<LabData>();
            const QString text = problem(queue);
            if (text.isEmpty())
                lab->tasks = VLSpecsParse::tasks(queue.body);
            // Reached for a failed request and also for a 200 whose body gives no tasks.
            if (!lab->tasks) {
                // The next rebuild asks for the page again.
                QMutexLocker locker(&m_lock);
                m_token.reset();
            }
            lab->error = lab->tasks ? QString() : !text.isEmpty() ? text : QStringLiteral("очередь не ответила");
            // The chief's programs come in every case; they never change the error.
            m_session->send(request(QStringLiteral("/api/chief")), [lab, done](const VLLoopbackReply &chief) {
                // On failure programs and memory stay unset, so the work step falls back to the
                // last good programs.
                if (problem(chief).isEmpty()) {
                    if (const std::optional<VLSpecsParse::Chief> parsed = VLSpecsParse::chief(chief.body)) {
                        lab->programs = parsed->programs;
                        lab->memory = parsed->memory;
                    }
                }
                done(*lab);
            });
        });
}

void VLSpecsLive::publish(const LabData &lab, const std::optional<QList<VLSpec>> &cards)
{
    {
        QMutexLocker locker(&m_lock);
        // Only a real answer replaces the remembered data, so one failed fetch does not lose it.
        if (lab.tasks)
            m_lastTasks = lab.tasks;
        if (lab.programs)
            m_lastPrograms = lab.programs;
    }
    const bool online = lab.tasks.has_value();
    setOnline(online);
    setError(lab.error);

    if (cards) {
        // Cards may also be rebuilt offline from remembered tasks; the time then stays that of the
        // last online refresh.
        if (online)
            setUpdated(now());
        if (*cards != m_specs) {
            setSpecs(*cards);
            emit didChange();
            if (online)
                writeCache();
        } else if (online && (!m_lastSaved || secondsSince(*m_lastSaved) > cacheSpacing)) {
            // Unchanged cards are rewritten so that the file's time does not fall far behind: on
            // the first online result if nothing was saved yet, then once more than 600 seconds
            // have passed since the last save.
            writeCache();
        }
    }

    m_running = false;
    setBuilding(false);
    // Checked after m_running is cleared, so the follow-up rebuild is free to start.
    if (m_again) {
        m_again = false;
        schedule(againDelay);
    }
}

// Both calls in publish() come from online results, hence the fixed online flag. The time is noted
// when the write is handed over, not when it succeeds.
void VLSpecsLive::writeCache()
{
    m_lastSaved = VLClock::steady();
    VLSpecsExport contents;
    contents.version = 1;
    contents.updated = m_updated;
    contents.online = true;
    contents.specs = m_specs;
    const QString path = VLSpecsFile::path();
    // The lambda holds its own copies, so m_specs may change meanwhile. The single worker keeps
    // saves in order, so an older list cannot overwrite a newer one.
    m_work->start([contents, path] { VLSpecsFile::save(contents, path); });
}

// Signals without comparing, unlike the setters below; publish() makes the comparison itself
// because didChange and the cache write depend on it too.
void VLSpecsLive::setSpecs(const QList<VLSpec> &specs)
{
    m_specs = specs;
    emit specsChanged();
}

void VLSpecsLive::setOnline(bool online)
{
    if (online == m_online)
        return;
    m_online = online;
    emit onlineChanged();
}

void VLSpecsLive::setUpdated(const std::optional<QDateTime> &updated)
{
    if (updated == m_updated)
        return;
    m_updated = updated;
    emit updatedChanged();
}

void VLSpecsLive::setBuilding(bool building)
{
    if (building == m_building)
        return;
    m_building = building;
    emit buildingChanged();
}

void VLSpecsLive::setError(const QString &error)
{
    if (error == m_error)
        return;
    m_error = error;
    emit errorChanged();
}
