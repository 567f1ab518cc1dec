#include "Velmora/devices/PairModel.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>

namespace {

constexpr int tickMs = 1500;

// Runs `work` on the thread pool and hands its future to `done` on the owner's thread, in the order
// the works finish. A watcher owned by the model ends with it, so a host operation that finishes
// after the model is gone calls nothing.
template<typename Work, typename Done> void runThen(QObject *owner, const Work &work, Done done)
{
    using Result = std::invoke_result_t<Work>;
    auto *watcher = new QFutureWatcher<Result>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        done(watcher->future());
    });
    watcher->setFuture(QtConcurrent::run(work));
}

} // namespace

VLPairModel::VLPairModel(
    const QString &lang, const QColor &accent, Load load, Action allow, Action newCode, Now now, QObject *parent)
    : QObject(parent)
    , m_text(VLPairText::of(lang))
    , m_accent(accent)
    , m_load(std::move(load))
    , m_allow(std::move(allow))
    , m_newCode(std::move(newCode))
    , m_now(now ? std::move(now) : Now([] { return QDateTime::currentDateTimeUtc(); }))
    , m_opened(m_now())
{ }

void VLPairModel::start()
{
    m_opened = m_now();
    m_known.reset();
    if (m_connected) {
        m_connected.reset();
        emit connectedChanged();
    }
    if (m_slow) {
        m_slow = false;
        emit slowChanged();
    }
    refresh();
    dropTimer();
    m_timer = new QTimer(this);
    m_timer->setInterval(tickMs);
    // A tick does not wait for an earlier load: a slow host gets several loads at once.
    connect(m_timer, &QTimer::timeout, [self = QPointer(this)] {
        if (self)
            self->refresh();
    });
    m_timer->start();
}

void VLPairModel::stop()
{
    dropTimer();
}

void VLPairModel::dropTimer()
{
    if (!m_timer)
        return;
    delete m_timer; // never from its own tick: only loads' results and the user stop it
    m_timer = nullptr;
}

void VLPairModel::refresh()
{
    runThen(this, m_load, [this](const QFuture<std::optional<VLPairData>> &load) {
        // A load that threw counts as one that could not tell.
        apply(load.resultCount() > 0 ? load.result() : std::nullopt);
    });
}

void VLPairModel::apply(const std::optional<VLPairData> &d)
{
    if (!m_connected && d) {
        if (const auto p = VLPair::fresh(m_known, d->phones)) {
            m_connected = p->name;
            emit connectedChanged();
            m_data = d;
            emit dataChanged();
            dropTimer();
            if (onConnected)
                onConnected();
            return;
        }
        if (!m_known) {
            QSet<QString> ids;
            for (const VLPairPhone &phone : d->phones)
                ids.insert(phone.id);
            m_known = ids;
        }
        if (m_data != d) {
            m_data = d;
            emit dataChanged();
        }
        const bool s = double(m_opened.msecsTo(m_now())) / 1000.0 > 60.0;
        if (m_slow != s) {
            m_slow = s;
            emit slowChanged();
        }
        return;
    }
    // A load that yields nothing never clears what is shown, and a found phone keeps its screen.
    if (!m_data && d) {
        m_data = d;
        emit dataChanged();
    }
}

void VLPairModel::tapAllow()
{
    if (m_allowing)
        return;
    m_allowing = true;
    emit allowingChanged();
    runThen(this, m_allow, [this](const QFuture<void> &) {
        m_allowing = false;
        emit allowingChanged();
        refresh();
    });
}

void VLPairModel::tapNew()
{
    runThen(this, m_newCode, [this](const QFuture<void> &) { refresh(); });
}
