#pragma once

#include <QDateTime>
#include <QException>
#include <QFuture>
#include <QNetworkReply>
#include <QPromise>
#include <QString>
#include <QThreadPool>
#include <QVariantMap>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

// When a wait counts as slow and when as stuck, in seconds from its start.
struct VLBusyLimits {
    double slow = 0;
    double stuck = 0;
};

// How a limited run ends without the job's own result: its limit ran out (carrying that limit, as
// given), or it was called off.
class VLBusyError final : public QException
{
public:
    enum class Kind { timeout, cancelled };

    static VLBusyError timeout(double seconds) { return VLBusyError(Kind::timeout, seconds); }
    static VLBusyError cancelled() { return VLBusyError(Kind::cancelled, 0); }

    Kind kind() const { return m_kind; }
    // The limit that ran out; 0 for a cancellation.
    double seconds() const { return m_seconds; }

    const char *what() const noexcept override;
    void raise() const override { throw *this; }
    VLBusyError *clone() const override { return new VLBusyError(*this); }

    // Exact: the same kind and the same limit.
    friend bool operator==(const VLBusyError &a, const VLBusyError &b)
    {
        return a.m_kind == b.m_kind && a.m_seconds == b.m_seconds;
    }

private:
    VLBusyError(Kind kind, double seconds)
        : m_kind(kind)
        , m_seconds(seconds)
    { }

    Kind m_kind;
    double m_seconds;
};

// A failed network load in the platform's URL-error terms: one of its codes, the failure's own
// description, and extra values by key (the limit that ran out of a time-out under "VLBusyTimeout").
class VLURLError final : public QException
{
public:
    // The codes that the short user texts tell apart; any other code is an ordinary error.
    enum Code : int {
        unknown = -1,
        cancelledCode = -999,
        timedOut = -1001,
        cannotFindHost = -1003,
        cannotConnectToHost = -1004,
        networkConnectionLost = -1005,
        dnsLookupFailed = -1006,
        notConnectedToInternet = -1009,
        internationalRoamingOff = -1018,
        dataNotAllowed = -1020,
        secureConnectionFailed = -1200,
    };

    // The user-info key of the limit, a number of seconds, that a time-out ran into.
    static inline const QString timeoutKey = QStringLiteral("VLBusyTimeout");

    explicit VLURLError(int code, const QString &description = {}, const QVariantMap &userInfo = {});

    // A failed reply of Qt's network access in these terms (see code()); a time-out carries
    // `limit` under timeoutKey when given.
    static VLURLError fromReply(
        QNetworkReply::NetworkError error, const QString &description, std::optional<double> limit = std::nullopt);

    // Qt's network errors as URL error codes: a failed TLS handshake is a failed secure connection;
    // an unknown host (or proxy) cannot be found; a refused connection (or proxy connection)
    // cannot connect; a closed remote host, a closed proxy connection and a temporary network
    // failure lose the connection; a failed network session means no connection to the Internet;
    // Qt's and the proxy's time-outs time out; an aborted request is cancelled. Everything else,
    // and no error at all, is `unknown`.
    static int code(QNetworkReply::NetworkError error);

    int code() const { return m_code; }
    QString description() const { return m_description; }
    QVariantMap userInfo() const { return m_userInfo; }

    const char *what() const noexcept override { return m_what.constData(); }
    void raise() const override { throw *this; }
    VLURLError *clone() const override { return new VLURLError(*this); }

private:
    int m_code;
    QString m_description;
    QVariantMap m_userInfo;
    QByteArray m_what;
};

// One vocabulary for waiting on slow work: the limits of a wait, the words for its state, one short
// user text for any error, and running a job against a time limit.
namespace VLBusy {

// Ordinary interface work, and waits on AI answers.
inline constexpr VLBusyLimits ui { 8, 60 };
inline constexpr VLBusyLimits ai { 20, 120 };

// True when the texts are Russian: fixed on first use from the user's preferred languages
// (VLName::prefersRussian), apart from the interface language; changed only by setRussian.
bool russian();
void setRussian(bool value);
void resetRussianForTesting();

// The text of a key in the language of russian(); an unknown key gives itself.
QString t(const QString &key);

// "stuck" once the wait reached its stuck limit, "slow" once it reached its slow limit, else
// nothing. Each limit counts from the moment it is reached.
std::optional<QString> level(const QDateTime &since, const QDateTime &now, VLBusyLimits limits);

// The word of the level (or "working"), " · " and the time elapsed: "taking long… · 12 s".
QString text(const QDateTime &since, const QDateTime &now, VLBusyLimits limits);

// Whole seconds as "7 s", "1:15" or "1:02:05"; a negative or undefined (NaN) number counts as 0,
// and a number beyond about 9e18 as that.
QString fmtDur(double seconds);

// "Server did not answer", followed by " in " and the duration when the seconds are positive.
QString timeoutText(std::optional<double> seconds);

// One short user text for an error: a time-out with its limit, a cancellation, the network
// failures that the user can act on, else "Error: " and the failure's own description. An
// error wrapped by Qt's concurrency (QUnhandledException) speaks as what it wraps; a null pointer
// is an error without a description.
QString message(const std::exception_ptr &error);
QString message(const std::exception &error);

namespace detail {

// The shared state of one limited run: who ended it first, and the stop request for the job.
class Race
{
public:
    std::stop_source stop;

    // The job ended, with an error or (null) its value. True when it came first; otherwise the
    // error that ended the run before it (the time-out).
    bool jobEnded(std::exception_ptr *earlier);
    // The limit ran out: the time-out wins unless the job ended first; the job is asked to stop.
    void limitReached(double seconds);
    // The caller called the run off: the job is asked to stop.
    void calledOff();

private:
    std::mutex m_lock;
    bool m_decided = false;
    std::exception_ptr m_error;
};

// Starts the limit of a run on the limit thread: after max(seconds, 1 ms) it tells the race,
// unless the run's future finished first; a cancelled future makes the race call the job off.
void armLimit(const std::shared_ptr<Race> &race, double seconds, const QFuture<void> &future);

} // namespace detail

// Runs `job` on the thread pool against a limit of `seconds` and gives its value, or its error, in
// a future. When the limit runs out first (never before 1 ms), the job's stop token is asked to
// stop and the future holds VLBusyError::timeout carrying `seconds` as given. Cancelling the future
// stops the job the same way. Either way the future finishes only once the job has returned, so a
// job that watches its token ends the run promptly and one that ignores it holds the end back. A
// limit that is not a number counts as 1 ms; one beyond the largest wait (about 1.8e10 s) as that.
// Callers take the result in their own thread through QFutureWatcher or QFuture::then; nothing
// here blocks the caller.
template<typename T>
QFuture<T> run(double seconds, std::function<T(std::stop_token)> job, QThreadPool *pool = QThreadPool::globalInstance())
{
    auto race = std::make_shared<detail::Race>();
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    detail::armLimit(race, seconds, QFuture<void>(future));
    pool->start([race, promise, job = std::move(job)]() mutable {
        std::exception_ptr error;
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
        try {
            if constexpr (std::is_void_v<T>) {
                job(race->stop.get_token());
                value.emplace(true);
            } else {
                value.emplace(job(race->stop.get_token()));
            }
        } catch (...) {
            error = std::current_exception();
        }
        std::exception_ptr earlier;
        if (!race->jobEnded(&earlier))
            promise->setException(earlier);
        else if (error)
            promise->setException(error);
        else if constexpr (!std::is_void_v<T>)
            promise->addResult(std::move(*value));
        promise->finish();
    });
    return future;
}

} // namespace VLBusy
