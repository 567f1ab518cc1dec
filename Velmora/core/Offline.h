#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Where reports on the current network path come from.
class VLPathMonitor
{
public:
    virtual ~VLPathMonitor() = default;

    // Starts the reports, once: `update` gets true while the path is satisfied, false while it is
    // not, on whatever thread the monitor reports on. Dropping the monitor ends the reports.
    virtual void start(std::function<void(bool up)> update) = 0;

    // The system's monitor: Qt's network information with a backend that tells reachability,
    // loaded and followed on the thread "velmora.network". Online reachability is a satisfied
    // path; disconnected, local-only and site-only are not; an unknown reachability reports
    // nothing. Without such a backend it reports nothing at all.
    static std::unique_ptr<VLPathMonitor> system();
};

// Whether the Mac is online, for views that keep showing a saved copy of fetched data while it is
// not. Lives on the main thread; `changed` is emitted only when `online` really changes.
class VLNetwork final : public QObject
{
    Q_OBJECT
public:
    // The process-wide state, made on first use (on the main thread) with the system's monitor,
    // which then runs for the process.
    static VLNetwork &shared();

    // Online until the monitor's first report; the monitor starts at once. Its reports reach this
    // object on its own thread; a report that arrives after the object is gone is dropped.
    explicit VLNetwork(std::unique_ptr<VLPathMonitor> monitor, QObject *parent = nullptr);
    ~VLNetwork() override;

    bool online() const { return m_online; }

signals:
    void changed();

private:
    void apply(bool up);

    bool m_online = true;
    std::unique_ptr<VLPathMonitor> m_monitor;
};

// The words of a saved copy shown while offline: how old it is, and whether it is stale.
namespace VLOffline {

// True when the texts are Russian: fixed on first use from the user's preferred languages
// (VLName::prefersRussian), apart from the interface language; changed only by setRussian.
bool russian();
void setRussian(bool value);
void resetRussianForTesting();

// The text of a key in the language of russian(); an unknown key gives itself.
QString t(const QString &key);

// The time of `date` ("14:05") when it falls on the same local calendar day as `now`, else with
// day and month ("16 Dec 14:05"), in the Russian or the US English locale.
QString stamp(const QDateTime &date, const QDateTime &now);

// "data from 14:05, will refresh when back online"; without a date (or with an invalid one) the
// tail alone.
QString line(const std::optional<QDateTime> &since, const QString &tail, const QDateTime &now);

// True without a date (or with an invalid one), else when more than `after` seconds passed from
// the date to `now`: a copy exactly `after` seconds old is not yet stale.
bool stale(const std::optional<QDateTime> &date, double after, const QDateTime &now);

} // namespace VLOffline
