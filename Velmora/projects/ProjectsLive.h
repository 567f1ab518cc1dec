#pragma once

#include "Velmora/core/Clock.h"
#include "Velmora/projects/Project.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class VLFolderWatch;
class VLHiddenGate;

// The user's projects, kept current for the life of the process: the projects file's list at
// first, then a scan at start, every `rescanInterval` seconds, 2 s after the names in the projects
// folder change, and when the task queue names a project folder not seen before. Other queue
// changes only re-apply queue and spec status (at most once per 120 s outside the queue's fast
// mode). Every change of the list is announced and written to the projects file.
// A main-thread object; scans and file writes run on worker threads.
class VLProjectsLive final : public QObject
{
    Q_OBJECT

public:
    static VLProjectsLive &shared();

    // A further instance, for tests.
    explicit VLProjectsLive(QObject *parent = nullptr);
    ~VLProjectsLive() override;

    QList<VLProject> projects() const { return m_projects; }
    // When the list was last published (at first: the loaded file's build time).
    std::optional<QDateTime> updated() const { return m_updated; }

    // Seconds between timed rescans; counts only when set before start.
    double rescanInterval = 300;
    // The projects folder: watched from start's moment, scanned and written as of each scan.
    QString root;
    bool writeFile = true;

    // Loads the projects file, starts the live queue, follows it and the projects folder, sets
    // the timer and scans; once, later calls do nothing.
    void start();
    // Asks for a scan: one runs at a time, and any number of asks during it give one more.
    void rescan();
    // The project whose folder key is the text's, else the first the text names.
    std::optional<VLProject> find(const QString &text) const;

    // Whether a scan runs now, and how many have started: for the host's tests.
    bool scanning() const { return m_scanning; }
    int scansStarted() const { return m_scansStarted; }
    // Waits until every list published so far is in the projects file: for the host's tests.
    static void waitForFileWrites();
    // The names in the projects folder at the watch's last look.
    QSet<QString> knownDirs() const { return m_knownDirs; }

signals:
    // `projects` changed.
    void didChange();

private:
    void queueChanged();
    void onQueueChange();
    void onFastChange();
    void watchRoot();
    void onRootEvent();
    void armTimer();
    void publish(const QList<VLProject> &list);
    friend class TestProjectsLive;

    QList<VLProject> m_projects;
    std::optional<QDateTime> m_updated;
    QList<VLProject> m_scanned;
    bool m_started = false;
    VLDelayedCall m_timer;
    std::unique_ptr<VLFolderWatch> m_watch;
    QString m_watchedRoot;
    VLDelayedCall m_pending;
    bool m_scanning = false;
    bool m_again = false;
    int m_scansStarted = 0;
    QSet<QString> m_knownDirs;
    VLHiddenGate *m_gate;
    QSet<QString> m_askedDirs;
};
