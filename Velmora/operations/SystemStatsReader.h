#pragma once

#include "Velmora/operations/StatItem.h"
#include "Velmora/operations/SystemStats.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class QTimer;
class UserDefaults;

// The health views' shared reader of the system monitor's stats file, on the main thread. It reads
// the file when made and, while at least one view holds it, every 5 seconds; it publishes the
// snapshot and its freshness only when they change, and keeps the user's choice of figures for
// the compact view in the suite's shared defaults.
class VLSystemStatsReader final : public QObject
{
    Q_OBJECT

public:
    // Reads the stored choice of items (seeding the defaults when none is left) and the file.
    explicit VLSystemStatsReader(const QUrl &url, QObject *parent = nullptr);

    // The process's reader of VLSystemStats::fileURL().
    static VLSystemStatsReader &shared();
    // The shared defaults suite "app.orlin.velmora", or nothing when it cannot be opened; the
    // choice of items then lasts only for the process.
    static UserDefaults *store();
    static QString monitorBundle(); // "app.orlin.gaugen"
    // Whether the workspace knows the monitor app, and opening it when it does.
    static bool monitorInstalled();
    static void openMonitor();

    const std::optional<VLSystemStats> &stats() const { return m_stats; }
    bool fresh() const { return m_fresh; }
    QList<VLStatItem> items() const { return m_items; }
    // Writes the whole list to the store.
    void setItems(const QList<VLStatItem> &items);
    QUrl url() const { return m_url; }
    int users() const { return m_users; }
    bool polling() const { return m_timer != nullptr; }

    // Reads the file now.
    void reload();
    // A view that shows the figures holds the reader; the first holder reads at once and starts
    // the poll, the last one to let go stops it. More releases than holds count as none.
    void retain();
    void release();
    // Shows or hides one figure: shown ones keep the fixed order, and the last one stays.
    void toggle(VLStatItem item);
    // Overrides the freshness (nothing: follow the file again) and reads the file.
    void pretendFresh(std::optional<bool> fresh);

signals:
    // Once per change of the snapshot, the freshness or the items.
    void changed();

private:
    void writeItems();

    std::optional<VLSystemStats> m_stats;
    bool m_fresh = false;
    QList<VLStatItem> m_items;
    QTimer *m_timer = nullptr;
    int m_users = 0;
    QUrl m_url;
    std::optional<bool> m_pretend;
};
