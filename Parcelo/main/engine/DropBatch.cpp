#include "Parcelo/main/engine/DropBatch.h"

#include "Parcelo/main/engine/Sender.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

constexpr std::chrono::milliseconds defaultDelay { 250 };

struct Batch {
    QList<QUrl> urls;
    // One single-shot timer stands for the batch task: restarting it is cancelling the waiting
    // task and starting a new one, and a stopped timer never fires, so a superseded wait cannot
    // send.
    QTimer *timer = nullptr;
    std::chrono::milliseconds delay = defaultDelay;
    DropBatch::Sink sink;
};

Batch &batch()
{
    static Batch b;
    return b;
}

void flush()
{
    Batch &b = batch();
    const QList<QUrl> taken = std::exchange(b.urls, {});
    if (taken.isEmpty())
        return;
    if (b.sink)
        b.sink(taken);
    else
        Sender::shared().send(taken);
}

QTimer &timer()
{
    Batch &b = batch();
    if (!b.timer) {
        // Parented to the application so it lives on the main thread for the process.
        b.timer = new QTimer(QCoreApplication::instance());
        b.timer->setSingleShot(true);
        b.timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(b.timer, &QTimer::timeout, b.timer, &flush);
    }
    return *b.timer;
}

} // namespace

void DropBatch::add(const QUrl &url)
{
    Batch &b = batch();
    b.urls.append(url);
    timer().start(b.delay);
}

QList<QUrl> DropBatch::urls()
{
    return batch().urls;
}

bool DropBatch::gathering()
{
    return batch().timer && batch().timer->isActive();
}

void DropBatch::setSinkForTesting(Sink sink)
{
    batch().sink = std::move(sink);
}

void DropBatch::setDelayForTesting(std::chrono::milliseconds delay)
{
    batch().delay = delay;
}

void DropBatch::resetForTesting()
{
    Batch &b = batch();
    if (b.timer)
        b.timer->stop();
    b.urls.clear();
    b.delay = defaultDelay;
    b.sink = {};
}
