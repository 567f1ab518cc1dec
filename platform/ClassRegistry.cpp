/*
 * Keeps start functions by name in one process-wide table, with a single lock around each access.
 */
#include "platform/ClassRegistry.h"

#include <QHash>
#include <QMutex>

namespace {

struct Registry {
    QMutex lock;
    QHash<QString, ClassRegistry::Start> classes;
};

Registry &registry()
{
    static Registry r;
    return r;
}

} // namespace

namespace ClassRegistry {

void add(const QString &name, Start start)
{
    QMutexLocker locker(&registry().lock);
    // A second add under the same name replaces the first.
    registry().classes.insert(name, std::move(start));
}

std::optional<Start> find(const QString &name)
{
    QMutexLocker locker(&registry().lock);
    const auto it = registry().classes.constFind(name);
    if (it == registry().classes.constEnd())
        return std::nullopt;
    // Hands out a copy, so the caller runs it with the lock released and it may itself call add or
    // find.
    return *it;
}

void removeForTesting(const QString &name)
{
    QMutexLocker locker(&registry().lock);
    registry().classes.remove(name);
}

} // namespace ClassRegistry
