/*
 * Builds the pool inside a static's initialiser, which C++ runs once even when threads race.
 */
#include "Velmora/core/ToolPool.h"

#include <QThreadPool>

QThreadPool &VLToolPool::shared()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(threads);
        made->setObjectName(QStringLiteral("tools"));
        return made;
    }();
    return *pool;
}
