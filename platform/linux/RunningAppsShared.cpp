#include "platform/RunningApps.h"
#include "platform/linux/LocalRunningApps.h"

#include <QCoreApplication>

namespace {

RunningApps *&testing()
{
    static RunningApps *apps = nullptr;
    return apps;
}

std::function<void()> &quitFunction()
{
    static std::function<void()> quit;
    return quit;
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

void RunningApps::setQuit(std::function<void()> quit)
{
    quitFunction() = std::move(quit);
}

void RunningApps::quitApplication()
{
    // An empty function, the initial state, falls back to ending the event loop; setQuit() with an
    // empty one restores that.
    if (quitFunction())
        quitFunction()();
    else
        QCoreApplication::quit();
}
