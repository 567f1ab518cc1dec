/*
 * Keeps the latest snapshot for the views, polls the file while somebody holds the reader, and
 * stores the choice of figures. retain() and release() count holders and make or drop the timer;
 * each tick runs reload(), which compares the new state with the kept one. Choices pass from
 * toggle() through setItems() to the store.
 */
#include "Velmora/operations/SystemStatsReader.h"

#include "Velmora/core/Clock.h"
#include "Velmora/core/SettingsStore.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include <QDateTime>
#include <QTimer>
#include <QVariant>

namespace {

const QString itemsKey = QStringLiteral("stats.items");
constexpr int pollMs = 5000;

// The stored items in stored order; texts that name no item are dropped, repeats kept. A value
// that is not a list of texts counts as nothing stored.
QList<VLStatItem> storedItems()
{
    UserDefaults *store = VLSystemStatsReader::store();
    if (!store)
        return {};
    const std::optional<QVariantList> stored = store->array(itemsKey);
    if (!stored)
        return {};
    QList<VLStatItem> items;
    for (const QVariant &entry : *stored) {
        if (entry.typeId() != QMetaType::QString)
            return {};
        if (const auto item = VLStatItems::fromRaw(entry.toString()))
            items.append(*item);
    }
    return items;
}

} // namespace

VLSystemStatsReader::VLSystemStatsReader(const QUrl &url, QObject *parent)
    : QObject(parent)
    , m_url(url)
{
    m_items = storedItems();
    // Also the case when the store cannot be opened; the defaults then live in memory only.
    if (m_items.isEmpty()) {
        m_items = VLStatItems::defaults();
        writeItems();
    }
    reload();
}

VLSystemStatsReader &VLSystemStatsReader::shared()
{
    // Never deleted, so no destructor runs for it at exit.
    static auto *reader = new VLSystemStatsReader(VLSystemStats::fileURL());
    return *reader;
}

UserDefaults *VLSystemStatsReader::store()
{
    return VLSettingsStores::openSuite(QStringLiteral("app.orlin.velmora"));
}

QString VLSystemStatsReader::monitorBundle()
{
    return QStringLiteral("app.orlin.gaugen");
}

bool VLSystemStatsReader::monitorInstalled()
{
    return Workspace::shared().applicationPath(monitorBundle()).has_value();
}

void VLSystemStatsReader::openMonitor()
{
    const std::optional<QString> path = Workspace::shared().applicationPath(monitorBundle());
    if (path)
        Workspace::shared().openPath(*path);
}

void VLSystemStatsReader::setItems(const QList<VLStatItem> &items)
{
    // Compared before the assignment below. An equal list is still written, but not announced.
    const bool differs = items != m_items;
    m_items = items;
    writeItems();
    if (differs)
        emit changed();
}

void VLSystemStatsReader::writeItems()
{
    UserDefaults *defaults = store();
    if (!defaults)
        return;
    QStringList raw;
    for (VLStatItem item : std::as_const(m_items))
        raw.append(VLStatItems::rawValue(item));
    defaults->set(itemsKey, raw);
}

void VLSystemStatsReader::reload()
{
    std::optional<VLSystemStats> next = VLSystemStats::read(m_url);
    // Worked out on every reload because it depends on the clock: a file that no longer changes
    // turns stale here although its snapshot compares equal.
    const bool fresh = m_pretend
        ? *m_pretend
        : next && next->isFresh(QDateTime::fromMSecsSinceEpoch(qint64(VLClock::nowMs()), Qt::UTC));
    bool differs = false;
    if (next != m_stats) {
        m_stats = std::move(next);
        differs = true;
    }
    if (fresh != m_fresh) {
        m_fresh = fresh;
        differs = true;
    }
    // Both members are updated by now, so a listener sees a snapshot and freshness that belong
    // together.
    if (differs)
        emit changed();
}

void VLSystemStatsReader::retain()
{
    ++m_users;
    if (m_timer)
        return;
    reload();
    // A child of the reader: the poll never outlives it, and never keeps it alive.
    m_timer = new QTimer(this);
    m_timer->setInterval(pollMs);
    connect(m_timer, &QTimer::timeout, this, &VLSystemStatsReader::reload);
    m_timer->start();
}

void VLSystemStatsReader::release()
{
    const int before = m_users;
    m_users = qMax(0, m_users - 1);
    if (before <= 1 && m_timer) {
        m_timer->stop();
        // release() may run inside the timer's own timeout signal, where deleting it directly
        // would be unsafe. Clearing the pointer lets retain() make a new one at once.
        m_timer->deleteLater();
        m_timer = nullptr;
    }
}

void VLSystemStatsReader::toggle(VLStatItem item)
{
    QList<VLStatItem> next;
    if (m_items.contains(item)) {
        // An empty list would count as nothing stored and bring back the defaults at the next
        // start.
        if (m_items.size() < 2)
            return;
        next = m_items;
        next.removeOne(item);
    } else {
        // Rebuilt from the full list, so a figure shown again returns to its fixed place, not to
        // the end.
        for (VLStatItem one : VLStatItems::allCases()) {
            if (one == item || m_items.contains(one))
                next.append(one);
        }
    }
    setItems(next);
}

void VLSystemStatsReader::pretendFresh(std::optional<bool> fresh)
{
    m_pretend = fresh;
    reload();
}
