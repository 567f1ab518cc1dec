/*
 * Turns one pass's findings about a module into a state, a phrase and a step, touching nothing
 * outside its arguments. decide first settles the cases that never need a start, then hands login
 * and service modules to helpers of their own. A step other than none comes only with the waiting
 * state and only while probe.triesLeft holds; with the tries spent, the same findings read as
 * failed. worst folds a list of judged modules into one state.
 */
#include "Velmora/core/SupervisorRules.h"

#include <algorithm>

namespace {

using Decision = VLSupervisorRules::Decision;
using Start = VLModule::Start;
using State = VLModuleState;

const QString starting = QStringLiteral("запускаю");
const QString willTryLater = QStringLiteral("не поднялся, попробую позже");

// The step defaults to none, so an outcome asks for action only where it says so.
Decision judged(State state, const QString &detail, VLSupervisorStep step = VLSupervisorStep::none())
{
    return { state, detail, std::move(step) };
}

// A part mirrors its owner: unless the owner is ok, its state and detail are copied. The owner's
// step is not, so an owner being started is not started a second time for its part.
Decision partDecision(const VLModule &module, const std::optional<VLModuleStatus> &partOf)
{
    if (!partOf)
        return judged(State::idle, QString());
    if (partOf->state != State::ok)
        return judged(partOf->state, partOf->detail);
    QString name;
    if (module.parent) {
        const std::optional<VLModule> parent = VLModule::find(*module.parent);
        // A parent id that the catalogue does not know still yields a readable phrase.
        name = parent ? parent->ru : QStringLiteral("основным модулем");
    }
    return judged(State::ok, QStringLiteral("работает вместе с ") + name);
}

Decision loginDecision(const VLModuleProbe &probe)
{
    if (probe.running)
        return judged(State::ok, QStringLiteral("работает"));
    // Tested before triesLeft: a module that was opened this boot and no longer runs counts as
    // closed by the user, and remaining tries must not reopen it.
    if (probe.openedThisBoot)
        return judged(State::idle, QStringLiteral("закрыт вручную — откроется при следующем входе"));
    if (probe.triesLeft)
        return judged(State::waiting, starting, VLSupervisorStep::open());
    return judged(State::failed, willTryLater);
}

Decision serviceDecision(const VLModuleProbe &probe)
{
    // Known agents that stopped come first, whether or not the module itself runs.
    if (!probe.agentsMissing.isEmpty()) {
        // All stopped agents go into one step. A running module with one stopped agent and tries
        // left is therefore waiting, not ok.
        if (probe.triesLeft)
            return judged(State::waiting, starting, VLSupervisorStep::startAgents(probe.agentsMissing));
        return judged(State::failed, willTryLater);
    }
    if (probe.running)
        return judged(State::ok, QStringLiteral("работает"));
    // Reached only when the module is not running. Opening is not tried without the agent, even
    // with tries left; the phrase names just the first absent one.
    if (!probe.agentsAbsent.isEmpty())
        return judged(State::failed,
            QStringLiteral("нет службы ") + probe.agentsAbsent.constFirst() + QStringLiteral(" — поставит Семмик"));
    if (probe.triesLeft)
        return judged(State::waiting, starting, VLSupervisorStep::open());
    return judged(State::failed, willTryLater);
}

} // namespace

namespace VLSupervisorRules {

Decision decide(const VLModule &module, const VLModuleProbe &probe, const VLVelmoraSettings &settings,
    const std::optional<VLModuleStatus> &partOf)
{
    // The order is the judgement: the core and part modules are never off or elsewhere, a module
    // of another role is elsewhere even when switched off, and a switched-off one is never started.
    if (module.start == Start::core)
        return judged(State::ok, QStringLiteral("ядро"));
    if (module.start == Start::part)
        return partDecision(module, partOf);
    if (!module.roles.contains(settings.role))
        return judged(State::elsewhere, QStringLiteral("работает на основном Маке"));
    // Switching off does not stop a running module; only the phrase tells the two cases apart.
    if (settings.disabled.contains(module.id))
        return judged(State::off,
            probe.running ? QStringLiteral("работает, но Вельмора его не поднимает")
                          : QStringLiteral("выключен: Вельмора его не поднимает"));
    if (module.start == Start::timer) {
        // A scheduled job is judged by its agents alone.
        if (probe.agentsAbsent.isEmpty())
            return judged(State::ok, QStringLiteral("обновляется по расписанию"));
        return judged(State::missing, QStringLiteral("не установлен"));
    }
    // Stopped agents keep an uninstalled module in play: a service then goes on to
    // serviceDecision, which asks for them to be started.
    if (!probe.installed && probe.agentsMissing.isEmpty())
        return judged(State::missing, QStringLiteral("не установлен"));
    switch (module.start) {
    case Start::login:
        return loginDecision(probe);
    case Start::demand:
        if (probe.running)
            return judged(State::ok, QStringLiteral("открыт"));
        return judged(State::idle, QStringLiteral("откроется, когда понадобится"));
    case Start::service:
        return serviceDecision(probe);
    // Already answered above. Without a default label, a compiler can warn when a start kind is
    // added and not handled here.
    case Start::core:
    case Start::part:
    case Start::timer:
        break;
    }
    return judged(State::ok, QString());
}

VLModuleState worst(const QList<VLModuleStatus> &statuses)
{
    const auto any = [&statuses](State state) {
        return std::any_of(statuses.cbegin(), statuses.cend(),
            [state](const VLModuleStatus &status) { return status.state == state; });
    };
    // The list order is the severity order: ok, missing and waiting together give waiting. An
    // empty list gives ok.
    for (const State state : { State::failed, State::waiting, State::missing }) {
        if (any(state))
            return state;
    }
    return State::ok;
}

} // namespace VLSupervisorRules
