#include "Parcelo/main/engine/Lang.h"

#include "platform/PreferredLanguages.h"

#include <atomic>

namespace {

// -1: no override; 0 English; 1 Russian.
std::atomic<int> &forced()
{
    static std::atomic<int> value { -1 };
    return value;
}

} // namespace

namespace L {

bool ruFor(const QStringList &preferredLanguages)
{
    return !preferredLanguages.isEmpty() && preferredLanguages.constFirst().startsWith(QLatin1String("ru"));
}

bool ru()
{
    if (const int value = forced().load(); value >= 0)
        return value == 1;
    // A function-local static is initialised once, safely against a concurrent first use.
    static const bool computed = ruFor(PreferredLanguages::list());
    return computed;
}

void setForTesting(std::optional<bool> russian)
{
    forced().store(russian ? (*russian ? 1 : 0) : -1);
}

} // namespace L
