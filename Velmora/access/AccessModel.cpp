#include "Velmora/access/AccessModel.h"

#include "Velmora/access/AccessOverview.h"
#include "Velmora/access/AccessReport.h"
#include "Velmora/access/agent/AgentShell.h"

#include <QFileInfo>
#include <QMutex>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

namespace {

// The panel waits at most this long for the agent before it shows anything.
constexpr double pingTimeout = 1;
// A restarted agent gets this long before the refresh asks after it.
constexpr int restartWaitMs = 800;
// The agent's build may take long, but not for ever.
constexpr double buildTimeout = 900;

struct Snapshot {
    QList<VLAccessItem> items;
    VLAgent::Status agent;
};

QMutex &cacheLock()
{
    static QMutex lock;
    return lock;
}

std::optional<Snapshot> &cache()
{
    static std::optional<Snapshot> pair;
    return pair;
}

std::optional<Snapshot> readCache()
{
    QMutexLocker locker(&cacheLock());
    return cache();
}

void storeCache(Snapshot snapshot)
{
    QMutexLocker locker(&cacheLock());
    cache() = std::move(snapshot);
}

// Runs `work` with the model on the main thread, where the model lives. The hop holds the model:
// a job's last hop may be what keeps an orphaned model alive until it has published.
void onMain(std::shared_ptr<VLAccessModel> model, std::function<void(VLAccessModel &)> work)
{
    VLAccessModel *context = model.get();
    QMetaObject::invokeMethod(
        context, [model = std::move(model), work = std::move(work)] { work(*model); }, Qt::QueuedConnection);
}

// The last lines of a build's output, blank lines left out.
QStringList lastLines(const QString &text, int count)
{
    QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.mid(std::max<qsizetype>(0, lines.size() - count));
}

// The report step and the full rows, as both a refresh and the priming do them.
Snapshot fullSnapshot(const VLAgent::Status &status)
{
    VLAccess::report(std::nullopt, std::nullopt, std::nullopt, true);
    Snapshot snapshot { VLAccess::overview(status), status };
    storeCache(snapshot);
    return snapshot;
}

void refreshJob(std::shared_ptr<VLAccessModel> model)
{
    const VLAgent::Status status = VLAgent::ping(pingTimeout);
    const QList<VLAccessItem> quick = VLAccess::overview(status);
    onMain(model, [status, quick](VLAccessModel &m) {
        m.setAgent(status);
        // Rows already shown stay until the full list arrives.
        if (m.items().isEmpty())
            m.setItems(quick);
    });
    const Snapshot full = fullSnapshot(status);
    onMain(std::move(model), [full](VLAccessModel &m) {
        m.setAgent(full.agent);
        m.setItems(full.items);
        m.setBusy(false);
    });
}

} // namespace

VLAccessModel::VLAccessModel()
{
    if (const std::optional<Snapshot> last = readCache()) {
        setItems(last->items);
        setAgent(last->agent);
    }
}

std::shared_ptr<VLAccessModel> VLAccessModel::create()
{
    return std::shared_ptr<VLAccessModel>(new VLAccessModel);
}

int VLAccessModel::pending() const
{
    return VLAccess::pending(m_items);
}

void VLAccessModel::setItems(const QList<VLAccessItem> &items)
{
    if (m_items == items)
        return;
    m_items = items;
    emit changed();
}

void VLAccessModel::setAgent(const VLAgent::Status &agent)
{
    if (m_agent == agent)
        return;
    m_agent = agent;
    emit changed();
}

void VLAccessModel::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit changed();
}

void VLAccessModel::setNote(const QString &note)
{
    if (m_note == note)
        return;
    m_note = note;
    emit changed();
}

void VLAccessModel::refresh()
{
    setBusy(true);
    (void)QtConcurrent::run([model = shared_from_this()]() mutable { refreshJob(std::move(model)); });
}

void VLAccessModel::installAgent()
{
    setBusy(true);
    setNote(QString());
    (void)QtConcurrent::run([model = shared_from_this()]() mutable {
        const std::optional<QString> error = installWithBuild();
        onMain(std::move(model), [error](VLAccessModel &m) {
            m.setNote(error.value_or(QString()));
            m.refresh();
        });
    });
}

void VLAccessModel::restartAgent()
{
    setBusy(true);
    setNote(QString());
    (void)QtConcurrent::run([model = shared_from_this()]() mutable {
        VLAgent::restart();
        QThread::msleep(restartWaitMs);
        onMain(std::move(model), [](VLAccessModel &m) { m.refresh(); });
    });
}

void VLAccessModel::prime()
{
    fullSnapshot(VLAgent::ping(pingTimeout));
}

std::optional<QString> VLAccessModel::installWithBuild()
{
    std::optional<QString> error = VLAgent::install();
    // Only when the agent's app is nowhere can a build help.
    if (!error || VLAgent::appPath())
        return error;
    const QString script = VLAgent::home() + QStringLiteral("/Projects/velmora/tools/agent-install.sh");
    if (!QFileInfo::exists(script))
        return error;
    const VLAgentShell::Out built = VLAgentShell::run(QStringLiteral("/bin/bash"), { script }, buildTimeout);
    if (built.code != 0)
        return QStringLiteral("сборка агента не удалась: ") + lastLines(built.text, 3).join(QStringLiteral(" · "));
    return VLAgent::install();
}

void VLAccessModel::resetCacheForTesting()
{
    QMutexLocker locker(&cacheLock());
    cache().reset();
}
