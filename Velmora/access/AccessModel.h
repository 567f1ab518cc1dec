#pragma once

#include "Velmora/access/AccessKind.h"
#include "Velmora/access/agent/Agent.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// The state behind the permissions panel: every suite app's permission rows and the file agent's
// last known status, refreshed in the background, and the panel's two agent actions, installing
// (building the agent first when its app is nowhere) and restarting.
//
// The model is shared: the panel holds it, and so does each background job until its last hop
// back to the main thread, so a job started before the panel closed still finishes and publishes
// on the orphaned model. Published values change on the main thread only, each change followed by
// `changed()`. A process-wide cache of the last full list and status lets a new model show them
// at once.
class VLAccessModel final : public QObject, public std::enable_shared_from_this<VLAccessModel>
{
    Q_OBJECT
public:
    // A new model on the main thread, starting from the cache when there is one.
    static std::shared_ptr<VLAccessModel> create();

    const QList<VLAccessItem> &items() const { return m_items; }
    const VLAgent::Status &agent() const { return m_agent; }
    bool busy() const { return m_busy; }
    // The error of the last install; empty when there is none.
    const QString &note() const { return m_note; }
    // Rows still to be switched on (Local Network left out).
    int pending() const;

    // Publishing; the operations below are what normally sets these.
    void setItems(const QList<VLAccessItem> &items);
    void setAgent(const VLAgent::Status &agent);
    void setBusy(bool busy);
    void setNote(const QString &note);

    // Pings the agent once, publishes the rows from the reports already in the hub when none are
    // shown yet, re-checks and reports this app's own permissions, then publishes the full rows.
    // Returns at once; busy until the full rows are published.
    void refresh();
    // Installs the agent, building it with the suite's build script when its app is nowhere; the
    // failure becomes the note. Then refreshes. Returns at once.
    void installAgent();
    // Restarts the agent, waits 0.8 s for it to come back, then refreshes. Returns at once.
    void restartAgent();

    // Fills the cache on the calling thread (blocks): ping, this app's report, the full rows.
    static void prime();

    // The install step of a job, on its thread: nothing on success, else the text for the note.
    static std::optional<QString> installWithBuild();

    // Empties the process-wide cache, as at the start of the process.
    static void resetCacheForTesting();

signals:
    void changed();

private:
    VLAccessModel();

    QList<VLAccessItem> m_items;
    VLAgent::Status m_agent;
    bool m_busy = false;
    QString m_note;
};
