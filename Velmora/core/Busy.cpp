/*
 * Puts waiting and failure into short user texts, and supplies the time limit for jobs started
 * with VLBusy::run. A Race shared by the job and its Limit records which of them ended first.
 * armLimit creates the Limit on a separate thread, where it either reports the time-out to the
 * Race or goes away when the run's future finishes or is cancelled. The resulting exceptions come
 * back through message, which picks a text by exception type and takes its words from one table
 * through t.
 */
#include "Velmora/core/Busy.h"

#include "Velmora/core/Names.h"

#include <QDeadlineTimer>
#include <QFutureWatcher>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

VLRussianFlag &textsRussian()
{
    static VLRussianFlag flag;
    return flag;
}

const VLTextTable &texts()
{
    static const VLTextTable table {
        { QStringLiteral("working"), { "работаю", "working" } },
        { QStringLiteral("slow"), { "долго…", "taking long…" } },
        { QStringLiteral("stuck"), { "похоже, зависло", "looks stuck" } },
        { QStringLiteral("retry"), { "Повторить", "Retry" } },
        { QStringLiteral("cancel"), { "Отмена", "Cancel" } },
        { QStringLiteral("offline"), { "Нет интернета", "No internet" } },
        { QStringLiteral("timeout"), { "Сервер не ответил", "Server did not answer" } },
        { QStringLiteral("in"), { "за", "in" } },
        { QStringLiteral("host"), { "Сервер недоступен", "Server unreachable" } },
        { QStringLiteral("cancelled"), { "Отменено", "Cancelled" } },
        { QStringLiteral("error"), { "Ошибка", "Error" } },
        { QStringLiteral("sec"), { "с", "s" } },
    };
    return table;
}

// The largest whole number of seconds a duration is written with: well inside a 64-bit integer,
// so that the conversion from a double is always defined.
constexpr double longestDuration = 9.0e18;

// The largest wait a limit can stand for: the whole nanoseconds of an unsigned 64-bit count.
constexpr double longestLimit = 18446744073.709551615;

// The wait of a limit in whole milliseconds, never below one and never early.
qint64 limitMilliseconds(double seconds)
{
    // NaN has to be caught first: clamp would pass it through, and converting it to an integer is
    // undefined.
    if (std::isnan(seconds))
        return 1;
    // Rounding up keeps the wait from ending early: 0.0015 s becomes 2 ms. Zero and negative
    // limits become 1 ms.
    const double clamped = std::clamp(seconds, 0.001, longestLimit);
    return std::max<qint64>(1, qint64(std::ceil(clamped * 1000)));
}

// Gives a number only for the numeric types listed, so a string such as "12" is not converted and
// a missing key, which arrives as an invalid QVariant, gives nothing.
std::optional<double> numberValue(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

// A description that is blank after trimming gives the bare word, so no colon is left dangling.
QString errorWithDescription(const QString &description)
{
    const QString trimmed = description.trimmed();
    if (trimmed.isEmpty())
        return VLBusy::t(QStringLiteral("error"));
    return VLBusy::t(QStringLiteral("error")) + QStringLiteral(": ") + trimmed;
}

QString urlMessage(const VLURLError &error)
{
    switch (error.code()) {
    case VLURLError::secureConnectionFailed:
    case VLURLError::dnsLookupFailed:
    case VLURLError::cannotConnectToHost:
    case VLURLError::cannotFindHost:
        return VLBusy::t(QStringLiteral("host"));
    case VLURLError::dataNotAllowed:
    case VLURLError::internationalRoamingOff:
    case VLURLError::notConnectedToInternet:
    case VLURLError::networkConnectionLost:
        return VLBusy::t(QStringLiteral("offline"));
    case VLURLError::timedOut:
        // Without a usable number under timeoutKey the text simply leaves the duration out.
        return VLBusy::timeoutText(numberValue(error.userInfo().value(VLURLError::timeoutKey)));
    case VLURLError::cancelledCode:
        return VLBusy::t(QStringLiteral("cancelled"));
    default:
        return errorWithDescription(error.description());
    }
}

// The thread on which the limits of all runs count down: one event loop for the process, so that
// a limit runs out even while the caller's own thread is busy or has no event loop. Limits are
// made there through an object that lives on it. Both stay for the process.
QObject *limitContext()
{
    // The object has no parent, as moveToThread requires, and is moved before the thread starts.
    // Calls queued before the event loop runs wait for it.
    static QObject *context = [] {
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("velmora.busy"));
        auto *object = new QObject;
        object->moveToThread(thread);
        thread->start();
        return object;
    }();
    return context;
}

// One run's limit on the limit thread. It ends itself when the limit is reached, when the run is
// called off, or when the run finishes first.
class Limit final : public QObject
{
public:
    // Runs on the limit thread, so the timer and the watcher belong to that thread's event loop.
    // The countdown begins here. The shared pointer keeps the Race alive for as long as this
    // object may still report to it.
    Limit(std::shared_ptr<VLBusy::detail::Race> race, double seconds, const QFuture<void> &future)
        : m_race(std::move(race))
        , m_seconds(seconds)
        , m_deadline(limitMilliseconds(seconds), Qt::PreciseTimer)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &Limit::tick);
        connect(&m_watcher, &QFutureWatcher<void>::canceled, this, [this] {
            m_race->calledOff();
            end();
        });
        connect(&m_watcher, &QFutureWatcher<void>::finished, this, &Limit::end);
        // Set only after the signals are connected, so that a future already finished or cancelled
        // is still noticed.
        m_watcher.setFuture(future);
        arm();
    }

private:
    // A timer waits at most INT_MAX milliseconds: longer limits wait again for what is left.
    void arm()
    {
        // Thirty days are 2592000000 ms: the first wait takes 2147483647 of them, and tick then
        // arms again for the remaining 444516353.
        const qint64 left = std::max<qint64>(0, m_deadline.remainingTime());
        m_timer.start(int(std::min<qint64>(left, INT_MAX)));
    }

    void tick()
    {
        if (!m_deadline.hasExpired()) {
            arm();
            return;
        }
        // Passes on the limit as the caller gave it, not the clamped wait, so that the error
        // carries the caller's number.
        m_race->limitReached(m_seconds);
        end();
    }

    void end()
    {
        // A cancelled run can report both its cancellation and its finish before deleteLater takes
        // effect; the second call does nothing.
        if (m_ended)
            return;
        m_ended = true;
        m_timer.stop();
        deleteLater();
    }

    std::shared_ptr<VLBusy::detail::Race> m_race;
    double m_seconds;
    QDeadlineTimer m_deadline;
    QTimer m_timer;
    QFutureWatcher<void> m_watcher;
    bool m_ended = false;
};

} // namespace

const char *VLBusyError::what() const noexcept
{
    return m_kind == Kind::timeout ? "VLBusyError.timeout" : "VLBusyError.cancelled";
}

// The UTF-8 bytes are kept in m_what because what() returns a pointer into them, which must stay
// valid as long as the error does.
VLURLError::VLURLError(int code, const QString &description, const QVariantMap &userInfo)
    : m_code(code)
    , m_description(description)
    , m_userInfo(userInfo)
    , m_what(description.toUtf8())
{ }

VLURLError VLURLError::fromReply(
    QNetworkReply::NetworkError error, const QString &description, std::optional<double> limit)
{
    const int c = code(error);
    QVariantMap info;
    // The limit is recorded for time-outs alone; with other codes it is ignored even when given.
    if (c == timedOut && limit)
        info.insert(timeoutKey, *limit);
    return VLURLError(c, description, info);
}

int VLURLError::code(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::SslHandshakeFailedError:
        return secureConnectionFailed;
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError:
        return cannotFindHost;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
        return cannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return networkConnectionLost;
    case QNetworkReply::NetworkSessionFailedError:
        return notConnectedToInternet;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return timedOut;
    case QNetworkReply::OperationCanceledError:
        return cancelledCode;
    default:
        return unknown;
    }
}

namespace VLBusy {

bool russian()
{
    return textsRussian().get();
}

void setRussian(bool value)
{
    textsRussian().set(value);
}

void resetRussianForTesting()
{
    textsRussian().reset();
}

QString t(const QString &key)
{
    return textsRussian().text(texts(), key);
}

std::optional<QString> level(const QDateTime &since, const QDateTime &now, VLBusyLimits limits)
{
    const double elapsed = double(since.msecsTo(now)) / 1000;
    // The stuck limit is tested first, since a wait that long has normally passed the slow one
    // too. With the ui limits 9 s is slow, 60 s is stuck, and 7.9 s gives nothing.
    if (elapsed >= limits.stuck)
        return QStringLiteral("stuck");
    if (elapsed >= limits.slow)
        return QStringLiteral("slow");
    return std::nullopt;
}

QString text(const QDateTime &since, const QDateTime &now, VLBusyLimits limits)
{
    // With the ui limits, 75 s in English gives "looks stuck · 1:15".
    const double elapsed = double(since.msecsTo(now)) / 1000;
    return t(level(since, now, limits).value_or(QStringLiteral("working"))) + QStringLiteral(" · ") + fmtDur(elapsed);
}

QString fmtDur(double seconds)
{
    const double clamped = std::isnan(seconds) ? 0 : std::clamp(seconds, 0.0, longestDuration);
    // The fraction is dropped, not rounded: 59.9 still shows as 59 seconds. 3725 gives 1 hour, 62
    // % 60 = 2 minutes and 5 seconds, written 1:02:05.
    const qint64 whole = qint64(clamped);
    if (whole < 60)
        return QString::number(whole) + u' ' + t(QStringLiteral("sec"));
    if (whole < 3600)
        return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
    return QString::asprintf("%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
}

QString timeoutText(std::optional<double> seconds)
{
    // Written as a negated comparison so that NaN, for which every ordering test is false, also
    // gives the text without a duration.
    if (!seconds || !(*seconds > 0))
        return t(QStringLiteral("timeout"));
    return t(QStringLiteral("timeout")) + u' ' + t(QStringLiteral("in")) + u' ' + fmtDur(*seconds);
}

QString message(const std::exception &error)
{
    if (const auto *busy = dynamic_cast<const VLBusyError *>(&error)) {
        if (busy->kind() == VLBusyError::Kind::timeout)
            return timeoutText(busy->seconds());
        return t(QStringLiteral("cancelled"));
    }
    if (const auto *url = dynamic_cast<const VLURLError *>(&error))
        return urlMessage(*url);
    // Goes through the pointer overload, which rethrows what is wrapped and returns here with its
    // real type, so nested wrappers are opened one by one.
    if (const auto *wrapped = dynamic_cast<const QUnhandledException *>(&error)) {
        if (wrapped->exception())
            return message(wrapped->exception());
        return t(QStringLiteral("error"));
    }
    return errorWithDescription(QString::fromUtf8(error.what()));
}

QString message(const std::exception_ptr &error)
{
    if (!error)
        return t(QStringLiteral("error"));
    // Rethrowing gives access to the object behind the pointer. Anything not derived from
    // std::exception has no description to show.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return message(e);
    } catch (...) {
        return t(QStringLiteral("error"));
    }
}

namespace detail {

// Called by the pool task in VLBusy::run once the job has returned or thrown. False means that
// limitReached came first, so m_error holds its time-out and the task reports that, dropping the
// job's own value or error.
bool Race::jobEnded(std::exception_ptr *earlier)
{
    std::lock_guard locker(m_lock);
    if (m_decided) {
        *earlier = m_error;
        return false;
    }
    m_decided = true;
    return true;
}

void Race::limitReached(double seconds)
{
    {
        std::lock_guard locker(m_lock);
        if (m_decided)
            return;
        m_decided = true;
        m_error = std::make_exception_ptr(VLBusyError::timeout(seconds));
    }
    // Requested after the lock is released, because stop callbacks registered by the job run
    // inside this call and should not hold up the Race. If the job ended first, the early return
    // means no stop is requested.
    stop.request_stop();
}

// Leaves the race undecided: the job still reports its end through jobEnded, and the pool task
// then finishes the promise.
void Race::calledOff()
{
    stop.request_stop();
}

// VLBusy::run calls this before it hands the job to the pool, so time spent queued there can use
// up the limit too. The Limit is built by a queued call because its timer must be created on the
// thread where it runs.
void armLimit(const std::shared_ptr<Race> &race, double seconds, const QFuture<void> &future)
{
    // The limit deletes itself once it is done.
    QMetaObject::invokeMethod(
        limitContext(), [race, seconds, future] { new Limit(race, seconds, future); }, Qt::QueuedConnection);
}

} // namespace detail

} // namespace VLBusy
