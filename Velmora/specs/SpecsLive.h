#pragma once

#include "Velmora/core/Clock.h"
#include "Velmora/specs/Spec.h"
#include "Velmora/specs/SpecsInput.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;
class VLFolderWatch;
class VLHiddenGate;
class VLLoopbackClient;
class VLSpecsScanner;

// The spec cards of all of the user's projects, kept current for the views: each rebuild asks the
// lab server for its queue and chief programs, reads the chief folder's memory and log, scans the
// project folders and builds the cards off the main thread, then publishes them here, announces a
// changed list and keeps a copy in the cache file, so that a fresh process shows cards at once
// and keeps them while the lab server is down. Rebuilds come from a timer (slow or fast), from
// changes of the task queue, the project catalogue and the chief folder, and on request; in slow
// mode those changes pass a 120-s gate, in fast mode rebuild starts stay 10 s apart.
// A main-thread object: every public member is called and every field published on the main
// thread. Requests run on a network thread of their own, file work on one serial worker.
class VLSpecsLive final : public QObject
{
    Q_OBJECT

public:
    static VLSpecsLive &shared();

    // A further instance, for tests; the home folder is read here.
    explicit VLSpecsLive(QObject *parent = nullptr);
    ~VLSpecsLive() override;

    // Loads the cache, follows the queue, the catalogue (with useRegistry) and the chief folder,
    // sets the timer and rebuilds; once, later calls do nothing.
    void start();
    // Fast mode: a shorter timer, no gate; passed on to the live queue.
    void setFast(bool fast);
    // Forgets the page token and rebuilds at once.
    void refresh();
    // Edits the first card with that id in place; no announcement and no cache write follow.
    void patch(const QString &id, const std::function<void(VLSpec &)> &change);

    QList<VLSpec> specs() const { return m_specs; }
    bool online() const { return m_online; }
    std::optional<QDateTime> updated() const { return m_updated; }
    bool building() const { return m_building; }
    QString error() const { return m_error; }
    // Cards shown from an earlier build while the lab server gives no tasks.
    bool stale() const { return !m_online && !m_specs.isEmpty(); }
    bool fast() const { return m_fast; }

    int port = 4747;
    QString chiefDir; // the account's home followed by "/.ridide-rudazizi/chief"
    double fastInterval = 120; // seconds
    double slowInterval = 900; // seconds
    bool simulateOffline = false;
    bool useRegistry = true;

    // For the host's tests: how many rebuilds have started, and a wait until the worker has done
    // everything handed to it so far (the cache writes among it).
    int rebuildsStarted() const { return m_rebuildsStarted; }
    void waitForWork();

signals:
    // `specs` was replaced by a different list.
    void didChange();
    // Each published field on its own.
    void specsChanged();
    void onlineChanged();
    void updatedChanged();
    void buildingChanged();
    void errorChanged();

private:
    using Steady = std::chrono::steady_clock::time_point;

    // What one round of lab requests brought.
    struct LabData {
        std::optional<QList<VLSpecTask>> tasks;
        std::optional<QList<VLSpecProgram>> programs;
        std::optional<QByteArray> memory;
        QString error;
    };
    using LabDone = std::function<void(const LabData &)>;

    void watchChief();
    void reschedule();
    void event(double delay);
    void schedule(double delay);
    void rebuild();
    void fetchAll(bool offline, int port, LabDone done);
    void fetchLab(int port, const QString &token, LabDone done);
    void publish(const LabData &lab, const std::optional<QList<VLSpec>> &cards);
    void writeCache();

    void setSpecs(const QList<VLSpec> &specs);
    void setOnline(bool online);
    void setUpdated(const std::optional<QDateTime> &updated);
    void setBuilding(bool building);
    void setError(const QString &error);

    QList<VLSpec> m_specs;
    bool m_online = false;
    std::optional<QDateTime> m_updated;
    bool m_building = false;
    QString m_error;

    bool m_started = false;
    bool m_fast = false;
    bool m_running = false;
    bool m_again = false;
    int m_rebuildsStarted = 0;
    VLDelayedCall m_timer;
    std::shared_ptr<std::function<void()>> m_tick; // what each tick of m_timer runs
    VLDelayedCall m_pending;
    VLHiddenGate *m_gate;
    std::optional<Steady> m_lastBuild; // absent: the distant past
    std::optional<Steady> m_lastSaved;
    std::unique_ptr<VLFolderWatch> m_chiefSource;

    // Shared by the network thread, the worker and the main thread.
    QMutex m_lock;
    std::optional<QString> m_token;
    std::optional<QList<VLSpecTask>> m_lastTasks;
    std::optional<QList<VLSpecProgram>> m_lastPrograms;

    // Touched only on the worker.
    std::unique_ptr<VLSpecsScanner> m_scanner;
    std::unique_ptr<QThreadPool> m_work;
    std::unique_ptr<VLLoopbackClient> m_session;
};
