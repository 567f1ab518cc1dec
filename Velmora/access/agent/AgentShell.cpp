/*
 * Hands the command to the suite's process runner without input and keeps its code and text.
 */
#include "Velmora/access/agent/AgentShell.h"

#include "Velmora/core/Run.h"

namespace VLAgentShell {

Out run(const QString &program, const QStringList &arguments, double timeout)
{
    const VLRun::Out out = VLRun::run(program, arguments, std::nullopt, timeout);
    return { out.code, out.text };
}

} // namespace VLAgentShell
