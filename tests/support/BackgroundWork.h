#pragma once

#include "Velmora/core/ToolPool.h"

#include <QMetaObject>
#include <QObject>
#include <QTest>
#include <QThreadPool>

// Lets the background work of earlier steps end and hand its results over, so that nothing of
// them lands in the next test case: waits for the shared thread pool and the tools' pool to
// run dry, then until the main loop has delivered everything that was queued for `receiver` before.
inline bool finishBackgroundWork(QObject *receiver)
{
    VLToolPool::shared().waitForDone();
    QThreadPool::globalInstance()->waitForDone();
    bool reached = false;
    QMetaObject::invokeMethod(
        receiver, [&reached] { reached = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&reached] { return reached; });
}
