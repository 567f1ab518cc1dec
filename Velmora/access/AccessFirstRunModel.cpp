#include "Velmora/access/AccessFirstRunModel.h"

#include "Velmora/access/AccessCheck.h"
#include "Velmora/access/AccessQueue.h"
#include "Velmora/access/AccessReport.h"
#include "platform/Bundle.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

namespace {

// Later on the main thread, with the application as the timer's context.
void later(int ms, std::function<void()> work)
{
    QTimer::singleShot(ms, QCoreApplication::instance(), std::move(work));
}

// Writes an answer into the hub report. A report is written with a flush to disk, which the main
// thread does not wait for: the one worker of the permissions code writes the answers in order.
void rememberLater(VLAccessKind kind, VLAccessState state, const QString &bundle, const QString &app,
    const std::optional<QString> &path)
{
    const QDateTime at = QDateTime::currentDateTimeUtc();
    VLAccessQueue::async([=] { VLAccess::remember(kind, state, bundle, app, path, at); });
}

bool polled(VLAccessKind kind)
{
    return kind == VLAccessKind::fullDisk || kind == VLAccessKind::screen || kind == VLAccessKind::accessibility;
}

} // namespace

std::shared_ptr<VLAccessFirstRunModel> VLAccessFirstRunModel::create(
    const QString &bundle, const QString &app, const QList<Row> &rows, double lanLimit, Request request)
{
    if (!request)
        request = [](VLAccessKind kind, std::function<void(VLAccessState)> done) {
            VLAccess::request(kind, std::move(done));
        };
    return std::shared_ptr<VLAccessFirstRunModel>(
        new VLAccessFirstRunModel(bundle, app, rows, lanLimit, std::move(request)));
}

VLAccessFirstRunModel::VLAccessFirstRunModel(
    QString bundle, QString app, QList<Row> rows, double lanLimit, Request request)
    : m_rows(std::move(rows))
    , m_bundle(std::move(bundle))
    , m_app(std::move(app))
    , m_lanLimit(lanLimit)
    , m_request(std::move(request))
{ }

VLAccessFirstRunModel::~VLAccessFirstRunModel() = default;

bool VLAccessFirstRunModel::allGranted(const QList<Row> &rows)
{
    return std::all_of(rows.cbegin(), rows.cend(), [](const Row &row) {
        return row.state == VLAccessState::granted
            || (row.kind == VLAccessKind::localNetwork && row.state == VLAccessState::unknown && !row.asking);
    });
}

bool VLAccessFirstRunModel::allGranted() const
{
    return allGranted(m_rows);
}

void VLAccessFirstRunModel::setTimingForTesting(int pauseMs, int pollMs)
{
    m_pauseMs = pauseMs;
    m_pollMs = pollMs;
}

std::optional<qsizetype> VLAccessFirstRunModel::indexOf(VLAccessKind kind) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).kind == kind)
            return i;
    }
    return std::nullopt;
}

void VLAccessFirstRunModel::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    emit changed();
}

void VLAccessFirstRunModel::runAll()
{
    setRunning(true);
    QList<VLAccessKind> kinds;
    for (const Row &row : std::as_const(m_rows)) {
        if (row.ask)
            kinds << row.kind;
    }
    step(kinds);
    startPolling();
}

void VLAccessFirstRunModel::step(QList<VLAccessKind> kinds)
{
    if (kinds.isEmpty()) {
        setRunning(false);
        return;
    }
    const VLAccessKind kind = kinds.takeFirst();
    // The pending steps hold the model: the sequence runs to its end even without its window.
    auto self = shared_from_this();
    auto next = [self, kinds] { self->step(kinds); };
    if (kind == VLAccessKind::localNetwork) {
        // Its answer may never come; the next question does not wait for it.
        ask(kind);
        later(m_pauseMs, next);
        return;
    }
    const int pause = m_pauseMs;
    ask(kind, [next, pause](VLAccessState) { later(pause, next); });
}

void VLAccessFirstRunModel::ask(VLAccessKind kind, std::function<void(VLAccessState)> done)
{
    if (!done)
        done = [](VLAccessState) {};
    const std::optional<qsizetype> index = indexOf(kind);
    if (!index) {
        done(VLAccessState::unknown);
        return;
    }
    Row &row = m_rows[*index];

    if (kind == VLAccessKind::fullDisk) {
        // No question exists: the path goes on the clipboard and the poll sees the switch.
        VLAccess::openFullDisk(Bundle::main().path);
        row.asking = true;
        const VLAccessState state = row.state;
        emit changed();
        record(kind, state, true);
        done(state);
        return;
    }
    if (row.state == VLAccessState::denied) {
        // A refused kind is never asked again by the system: only its settings pane helps.
        VLAccess::open(kind, m_bundle);
        record(kind, VLAccessState::denied, true);
        done(VLAccessState::denied);
        return;
    }

    row.asking = true;
    emit changed();
    if (kind == VLAccessKind::localNetwork)
        limitLanWait();
    std::weak_ptr<VLAccessFirstRunModel> weak = weak_from_this();
    const QString bundle = m_bundle;
    const QString app = m_app;
    m_request(kind, [weak, kind, bundle, app, done](VLAccessState state) {
        const auto self = weak.lock();
        const std::optional<qsizetype> at = self ? self->indexOf(kind) : std::nullopt;
        if (!self || !at) {
            // The wizard is gone; the answer still belongs in the report.
            rememberLater(kind, state, bundle, app, Bundle::main().path);
            done(state);
            return;
        }
        Row &answered = self->m_rows[*at];
        // Screen recording and control of the computer are switched on in Settings, not in the
        // question: the row waits for the poll to see the switch.
        answered.asking
            = state != VLAccessState::granted && (kind == VLAccessKind::accessibility || kind == VLAccessKind::screen);
        answered.state = state;
        emit self->changed();
        self->record(kind, state, true);
        self->checkDone();
        done(state);
    });
}

void VLAccessFirstRunModel::limitLanWait()
{
    std::weak_ptr<VLAccessFirstRunModel> weak = weak_from_this();
    later(int(m_lanLimit * 1000), [weak] {
        const auto self = weak.lock();
        if (!self)
            return;
        const std::optional<qsizetype> at = self->indexOf(VLAccessKind::localNetwork);
        if (!at || !self->m_rows.at(*at).asking)
            return;
        self->m_rows[*at].asking = false;
        emit self->changed();
        self->record(VLAccessKind::localNetwork, self->m_rows.at(*at).state, true);
        self->checkDone();
    });
}

bool VLAccessFirstRunModel::polling() const
{
    return m_poll != nullptr;
}

void VLAccessFirstRunModel::stopPolling()
{
    if (!m_poll)
        return;
    m_poll->stop();
    m_poll->deleteLater();
    m_poll = nullptr;
}

void VLAccessFirstRunModel::startPolling()
{
    stopPolling();
    m_poll = new QTimer(this);
    m_poll->setInterval(m_pollMs);
    // The timer is the model's child: it never outlives it.
    connect(m_poll, &QTimer::timeout, this, [this] {
        bool seen = false;
        for (Row &row : m_rows) {
            if (!polled(row.kind) || row.state == VLAccessState::granted)
                continue;
            if (VLAccess::check(row.kind) == VLAccessState::granted) {
                row.state = VLAccessState::granted;
                row.asking = false;
                seen = true;
                record(row.kind, VLAccessState::granted, false);
            }
        }
        if (seen)
            emit changed();
        checkDone();
    });
    m_poll->start();
}

void VLAccessFirstRunModel::checkDone()
{
    if (!allGranted())
        return;
    stopPolling();
    if (onAllGranted)
        onAllGranted();
}

void VLAccessFirstRunModel::record(VLAccessKind kind, VLAccessState state, bool withPath) const
{
    rememberLater(kind, state, m_bundle, m_app, withPath ? std::optional<QString>(Bundle::main().path) : std::nullopt);
}
