#pragma once

#include "Velmora/devices/Device.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// What the user's other devices are and what can be installed on them: the other Macs as the node
// app on this machine knows them, the phones as the installer app knows them, the readiness of a
// project's builds per kind of device, and the installs under way. One instance per process;
// its published fields change only on the main thread, each change announced by its signal.
class VLElsewhere final : public QObject
{
    Q_OBJECT

public:
    using Readiness = QHash<VLDevice::Kind, VLReady>;

    // What a job installs, recorded when the job is made.
    struct Meta {
        QString project;
        QString name;
        VLDevice device;
    };

    // A device query's result: the devices and a hint for the user, when there is one.
    struct Found {
        QList<VLDevice> devices;
        std::optional<QString> note;
    };

    static VLElsewhere &shared(); // made on first use from any thread; lives for the process

    // The user's home folder (the account's, not HOME), without a trailing "/".
    static QString home();
    // The installer app's tool: the first executable of the candidates (the one under
    // /Applications, then the one under the home folder's Applications); nothing when none is.
    static std::optional<QString> korBin();
    // Replaces the candidate paths; an empty list goes back to the real ones.
    static void setKorBinCandidatesForTesting(const QStringList &paths);
    // How long the installer's listing of reachable phones may take before it counts as empty.
    static void setListingTimeoutForTesting(double seconds);

    static int talvoPort(); // the node app's port, shared with VLMacs
    static void setTalvoPort(int port);

    // The key of one install: the project, "|", the device id.
    static QString key(const QString &project, const VLDevice &device);
    // Whether a project name may reach a path or a command line: one path component that does not
    // begin with "-".
    static bool usableProject(const QString &project);

    // The other Macs, from the node app's node list; the note says why there are none.
    static QFuture<Found> macs();
    static QList<VLDevice> parseNodes(const QByteArray &bytes, double now);
    // The phones known to the installer app merged with those it reaches now. Blocks while the
    // installer's tool runs: never on the main thread.
    static Found phones();
    static QList<VLDevice> parseKnown(const QByteArray &bytes);
    static QList<VLDevice> parseLive(const QString &listing);
    static QList<VLDevice> mergePhones(const QList<VLDevice> &known, const QList<VLDevice> &live);
    // Readiness of the project's phone builds, from the installer's readiness file.
    static Readiness parseReadiness(const QByteArray &bytes, const QString &project);
    // A short Russian phrase for an age in milliseconds: "5 мин назад", "3 ч назад", "2 дн назад".
    static QString ago(double ms);

    const QList<VLDevice> &devices() const { return m_devices; }
    const QStringList &notes() const { return m_notes; }
    const QHash<QString, Readiness> &ready() const { return m_ready; }
    bool loading() const { return m_loading; }
    const QSet<QString> &open() const { return m_open; }
    const QHash<QString, VLInstallJob> &jobs() const { return m_jobs; }

    QHash<QString, qint64> procs; // process ids of the installer runs under way, by job key
    QHash<QString, Meta> meta; // by job key; entries stay
    // Called when a job leaves running.
    std::function<void(const QString &project, const QString &name, const VLDevice &device, const VLInstallJob &job)>
        onFinish;

    // Starts a refresh of the devices and of the project's readiness and returns at once; dropped
    // while one runs. On the main thread.
    void refresh(const QString &project);
    // Fills the model with sample devices, readiness and jobs for the project.
    void demo(const QString &project);
    // Opens or closes the send panels of a key (a project, or an app without one).
    void setOpen(const QString &key, bool open);

    // Back to the empty model of a fresh start (a refresh under way still lands).
    void resetForTesting();
    // Published fields set as a refresh or an install would set them, each change announced: for
    // tests of the views. A job set here calls no finish callback.
    void setDevicesForTesting(const QList<VLDevice> &devices, const QStringList &notes = {});
    void setReadyForTesting(const QString &project, const Readiness &readiness);
    void setJobForTesting(const QString &key, const VLInstallJob &job);
    void setLoadingForTesting(bool loading) { setLoading(loading); }

    // Installing on another Mac: hands the build task to the node app and follows its ticket,
    // writing the job under the key. Returns at once; on the main thread.
    void installMac(
        const QString &project, const QString &name, const VLDevice &device, const QString &key, const QString &via);
    // The line shown for a ticket's state word; an unknown word is shown as it is.
    static QString ticketText(const QString &state);
    // The pause before each look at the node app's state and the number of looks before giving up.
    static void setWatchLimitsForTesting(int pauseMs, int looks); // 0, 0: back to 3 s and 1900

    // Installing on a phone: runs the installer's tool, showing its output in the job as it comes,
    // and ends the job by the tool's exit. Returns at once; on the main thread.
    void installPhone(const QString &project, const VLDevice &device, bool build, const QString &key);

    // Installs one project on one device after the owner's consent; ignored while that device's
    // job runs. Phones may build first when `build` is set. On the main thread. Here and in every
    // install below, a project that is no usable folder name or holds "|", and a device id that
    // begins with "-", fail the device's job at once, before the owner is asked or a tool runs.
    void install(const QString &project, const QString &name, const VLDevice &device, bool build, const QString &via);
    // Installs on every device whose job does not run, with one consent: the Macs in parallel,
    // the phones one after another.
    void installMany(const QString &project, const QString &name, const QList<VLDevice> &devices, const QString &via);
    // Stops the install: the running tool of a phone, or a phone still waiting; a Mac goes on.
    void cancel(const QString &project, const VLDevice &device);

private:
    // Gives each target the request's token and the waiting line; the answer touches only the
    // targets that still hold the token and a running job.
    quint64 openRequest(const QString &project, const QString &name, const QList<VLDevice> &targets);
    QList<VLDevice> stillWaiting(quint64 token, const QString &project, const QList<VLDevice> &targets) const;
    void runPhoneQueue(quint64 token, const QString &project, QList<VLDevice> phones);
    // Stores the job and, when it leaves running for a job with its meta entry, calls onFinish.
    void setJob(const QString &key, const VLInstallJob &job);
    void watchTicket(const QString &ticket, const QString &key, const QString &device);
    void look(const std::shared_ptr<struct TicketWatch> &watch);

public:
signals:
    void devicesChanged();
    void notesChanged();
    void readyChanged();
    void loadingChanged();
    void openChanged();
    void jobsChanged();

private:
    VLElsewhere() = default;
    void setLoading(bool loading);

    QList<VLDevice> m_devices;
    QStringList m_notes;
    QHash<QString, Readiness> m_ready;
    bool m_loading = false;
    QSet<QString> m_open;
    QHash<QString, VLInstallJob> m_jobs;
    QHash<QString, class QProcess *> m_processes; // the installer runs of procs, by job key
    QHash<QString, quint64> m_requests; // the token of the request each waiting key belongs to
    quint64 m_lastRequest = 0;
};
