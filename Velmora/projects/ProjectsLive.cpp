/*
 * Keeps one list of projects current and announces each change of it. start() seeds the list from
 * the stored file, hooks up the queue, the folder watch and the timer, and asks for the first
 * scan. Those sources lead either to rescan(), which works on a pool thread and posts its result
 * back, or to queueChanged(), which redoes only the status. Both end in publish(), which drops
 * equal lists, emits and queues the save. m_scanned is the base that status is applied to, while
 * m_projects is what was last published; workers get copies and touch neither.
 */
#include "Velmora/projects/ProjectsLive.h"

#include "Velmora/core/FolderWatch.h"
#include "Velmora/core/HiddenGate.h"
#include "Velmora/lab/QueueLive.h"
#include "Velmora/projects/ProjectsScan.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent>

using namespace std::chrono_literals;

namespace {

QDateTime now()
{
    return QDateTime::fromMSecsSinceEpoch(qint64(VLClock::nowMs()), Qt::UTC);
}

// Every entry of the folder, hidden ones included; none when it cannot be listed.
QSet<QString> namesIn(const QString &folder)
{
    const QStringList names
        = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return QSet<QString>(names.begin(), names.end());
}

} // namespace

VLProjectsLive &VLProjectsLive::shared()
{
    // Never deleted, so the destructor does not run during static teardown at exit.
    static auto *instance = new VLProjectsLive;
    return *instance;
}

VLProjectsLive::VLProjectsLive(QObject *parent)
    : QObject(parent)
    , root(VLProjectsScan::root())
    , m_gate(new VLHiddenGate(120, this))
{ }

VLProjectsLive::~VLProjectsLive()
{
    m_timer.cancel();
    m_pending.cancel();
}

void VLProjectsLive::start()
{
    if (m_started)
        return;
    m_started = true;

    if (const std::optional<VLProjectsExport> stored = VLProjectsFile::load(VLProjectsFile::path())) {
        m_projects = stored->projects;
        // Seeded as well, so that a queue change before the first scan ends has projects to put
        // status on.
        m_scanned = stored->projects;
        m_updated = stored->built;
    }

    VLQueueLive &queue = VLQueueLive::shared();
    connect(&queue, &VLQueueLive::didChange, this, &VLProjectsLive::onQueueChange);
    connect(&queue, &VLQueueLive::fastChanged, this, &VLProjectsLive::onFastChange);
    // Started after the connects, so that a change it signals while starting is not missed.
    queue.start();

    watchRoot();
    armTimer();
    rescan();
}

void VLProjectsLive::armTimer()
{
    // The interval has a floor of one second: 0.2 gives 1000 ms, 300 gives 300000 ms.
    const auto every = std::chrono::milliseconds(qint64(std::max(1.0, rescanInterval) * 1000.0));
    m_timer = VLClock::after(every, this, [this] {
        armTimer();
        rescan();
    });
}

void VLProjectsLive::onQueueChange()
{
    if (VLQueueLive::shared().fast()) {
        queueChanged();
        return;
    }
    const QPointer<VLProjectsLive> self(this);
    m_gate->pass([self] {
        if (self)
            self->queueChanged();
    });
}

void VLProjectsLive::onFastChange()
{
    // The test order matters: while the queue is not fast, the gate is not reset and keeps its
    // spacing.
    if (VLQueueLive::shared().fast() && m_gate->reset())
        queueChanged();
}

void VLProjectsLive::queueChanged()
{
    const QList<VLQueueItem> items = VLQueueLive::shared().snapshot().items;
    QSet<QString> known;
    for (const VLProject &project : std::as_const(m_scanned))
        known.insert(project.id);
    const QSet<QString> fresh = VLProjectsScan::newDirs(items, known, root);
    // A folder already asked about does not cause another scan, or one that scans never list would
    // start a scan on every queue change. With a asked before, a fresh {a, b} rescans; the next
    // {a, b} only redoes the status.
    if (fresh.isEmpty() || m_askedDirs.contains(fresh)) {
        QList<VLProject> copy = m_scanned;
        VLProjectsScan::applyStatus(copy, items, VLProjectsScan::specs(VLProjectsScan::specsFile()));
        publish(copy);
    } else {
        rescan();
    }
    m_askedDirs.unite(fresh);
}

void VLProjectsLive::watchRoot()
{
    m_watchedRoot = root;
    // The watch is on the folder that holds the path given, so name a path inside the root.
    const QPointer<VLProjectsLive> self(this);
    m_watch = VLFolderWatch::create(m_watchedRoot + QStringLiteral("/.watch"), [self] {
        if (self)
            self->onRootEvent();
    });
    if (!m_watch)
        return;
    m_knownDirs = namesIn(m_watchedRoot);
}

void VLProjectsLive::onRootEvent()
{
    const QSet<QString> names = namesIn(m_watchedRoot);
    if (names == m_knownDirs)
        return;
    m_knownDirs = names;
    // Each change of names restarts the wait: changes at 0 s, 1 s and 1.5 s give one scan, at 3.5
    // s.
    m_pending.cancel();
    m_pending = VLClock::after(2s, this, [this] { rescan(); });
}

void VLProjectsLive::rescan()
{
    if (m_scanning) {
        m_again = true;
        return;
    }
    m_scanning = true;
    ++m_scansStarted;
    const QString folder = root;
    const QList<VLQueueItem> items = VLQueueLive::shared().snapshot().items;
    const std::optional<QList<VLQueueItem>> queue = items.isEmpty() ? std::nullopt : std::make_optional(items);
    const QPointer<VLProjectsLive> self(this);
    (void)QtConcurrent::run([self, folder, queue] {
        QList<VLProject> found = VLProjectsScan::scan(folder, queue);
        // Posted to qApp, since this object may be gone by then; self is tested only on the main
        // thread, where the object lives.
        QMetaObject::invokeMethod(
            qApp,
            [self, found = std::move(found)] {
                if (!self)
                    return;
                // Cleared before publishing, so that a rescan asked for in a didChange slot starts
                // at once.
                self->m_scanning = false;
                self->m_scanned = found;
                self->publish(found);
                if (self->m_again) {
                    self->m_again = false;
                    self->rescan();
                }
            },
            Qt::QueuedConnection);
    });
}

namespace {

QThreadPool &fileWriter()
{
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    return pool;
}

} // namespace

void VLProjectsLive::publish(const QList<VLProject> &list)
{
    m_updated = now();
    if (list == m_projects)
        return;
    // Stored before the signal, so that slots calling projects() see the new list.
    m_projects = list;
    emit didChange();
    if (!writeFile)
        return;
    const VLProjectsExport data(list, root, m_updated);
    const QString path = VLProjectsFile::path();
    // One writer thread takes the saves in publish order, so an older list never lands after a
    // newer one.
    (void)QtConcurrent::run(&fileWriter(), [data, path] { VLProjectsFile::save(data, path); });
}

void VLProjectsLive::waitForFileWrites()
{
    fileWriter().waitForDone();
}

std::optional<VLProject> VLProjectsLive::find(const QString &text) const
{
    const QString key = VLQueueLive::norm(text);
    for (const VLProject &project : m_projects) {
        if (project.id == key)
            return project;
    }
    for (const VLProject &project : m_projects) {
        if (project.matches(text))
            return project;
    }
    return std::nullopt;
}
