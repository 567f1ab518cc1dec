#include "Velmora/look/Look.h"

#include "Velmora/core/FolderWatch.h"
#include "Velmora/look/EnvironmentLook.h"

#include <QThread>
#include <QTimer>

void Look::joinEnvironment()
{
    pullEnvironment(true);
    const auto path = VLEnvironmentLook::path();
    if (!path)
        return;
    // Once a minute: the file's date, then the day/night rule. A coarse timer lets the system
    // bundle the wake-ups, as the 10 s tolerance allows. Both actions are owned by the look and
    // end with it.
    m_watcher = new QTimer(this);
    m_watcher->setInterval(60 * 1000);
    m_watcher->setTimerType(Qt::CoarseTimer);
    connect(m_watcher, &QTimer::timeout, this, [this] {
        Q_ASSERT(QThread::currentThread() == thread());
        pullEnvironment(false);
        tickDaylight();
    });
    m_watcher->start();
    m_fileWatch = VLFolderWatch::create(*path, [this] {
        Q_ASSERT(QThread::currentThread() == thread());
        pullEnvironment(false);
    });
}

void Look::pullEnvironment(bool force)
{
    if (!m_together)
        return;
    // Our own write is still on its way: the file holds nothing newer than this look, and reading
    // it now would wait for the disk.
    if (VLEnvironmentLook::writing())
        return;
    const auto date = VLEnvironmentLook::modified();
    if (!date)
        return;
    // Unchanged since this look last took or wrote it: one attribute read and nothing more.
    if (!force && m_lastSeen == date)
        return;
    const auto choice = VLEnvironmentLook::read();
    if (!choice)
        return; // tried again on the next event or minute
    m_lastSeen = date;
    if (choice->isValid() && !(*choice == snapshotChoice()))
        use(*choice);
}

void Look::publishEnvironment()
{
    if (!m_together)
        return;
    // Our own write must not come back as somebody else's change: its date is remembered once it
    // is on disk.
    VLEnvironmentLook::write(snapshotChoice(), this, [this](std::optional<qint64> date) { m_lastSeen = date; });
}
