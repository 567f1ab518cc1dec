#include "Parcelo/main/engine/Shell.h"

#include "Velmora/core/Run.h"
#include "platform/UserDefaults.h"

namespace Shell {

QString run(const QString &path, const QStringList &arguments, std::chrono::milliseconds timeout)
{
    // The tools work on the same preference files as the app: what the app wrote must be on disk
    // before one starts.
    UserDefaults::synchronizeAll();

    const VLRun::Out out = VLRun::run(path, arguments, std::nullopt, double(timeout.count()) / 1000.0, keptOutput);
    // A tool that did not start, or was ended at the deadline, has nothing the app can trust.
    if (!out.started || out.timedOut)
        return {};
    return out.text;
}

} // namespace Shell
