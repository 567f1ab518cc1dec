/*
 * Passes closures to the event loop of the worker or of the main thread as queued calls, so the
 * caller neither waits for the work nor runs it inline, even when it is already on that thread.
 */
#include "Velmora/access/AccessQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace {

// The worker and its context object are never destroyed: the thread stops with the process.
QObject *worker()
{
    // The initialiser runs once even if several threads make the first call, so a single thread is
    // started, on first use.
    static QObject *context = [] {
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("VLAccessQueue"));
        auto *object = new QObject;
        object->moveToThread(thread);
        thread->start();
        return object;
    }();
    return context;
}

} // namespace

namespace VLAccessQueue {

void async(std::function<void()> work)
{
    QMetaObject::invokeMethod(worker(), std::move(work), Qt::QueuedConnection);
}

void after(int ms, std::function<void()> work)
{
    // The delay starts when the worker reaches this call, so work still queued ahead of it
    // lengthens the wait.
    QObject *context = worker();
    QMetaObject::invokeMethod(
        context, [context, ms, work = std::move(work)] { QTimer::singleShot(ms, context, work); },
        Qt::QueuedConnection);
}

void main(std::function<void()> work)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

} // namespace VLAccessQueue
