#include "platform/RunningApps.h"
#include "platform/linux/LocalRunningApps.h"

namespace {

RunningApps *&testing()
{
    static RunningApps *apps = nullptr;
    return apps;
}

} // namespace

RunningApps &RunningApps::shared()
{
    if (testing())
        return *testing();
    // Kept for the process: its socket closes when the process ends.
    static auto *apps = new LocalRunningApps;
    return *apps;
}

void RunningApps::setForTesting(RunningApps *apps)
{
    testing() = apps;
}
