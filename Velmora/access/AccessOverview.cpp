#include "Velmora/access/AccessOverview.h"

#include "Velmora/access/AccessCheck.h"
#include "Velmora/access/AccessNeeds.h"
#include "Velmora/access/AccessTexts.h"
#include "platform/Bundle.h"

namespace {

// How long the overview waits for the agent when nobody gives it the agent's status.
constexpr double agentPingTimeout = 2;

QString note(const char *key)
{
    return VLAccess::t(QLatin1String(key));
}

// The state and note of one kind of one app.
std::pair<VLAccessState, QString> rowState(VLAccessKind kind, const QString &bundle,
    const QHash<QString, VLAccessReport> &reports, const VLAgent::Status &agent,
    const std::optional<QString> &selfBundle, const VLAccess::Check &check)
{
    const auto found = reports.constFind(bundle);
    const VLAccessReport *report = found == reports.constEnd() ? nullptr : &*found;
    // The stored word as a state; only the three answers count, anything else is unknown.
    const std::optional<VLAccessState> stored = [&]() -> std::optional<VLAccessState> {
        if (!report)
            return std::nullopt;
        const auto state = VLAccess::stateFromRaw(report->states.value(VLAccess::rawValue(kind)));
        if (!state || *state == VLAccessState::unknown)
            return std::nullopt;
        return state;
    }();

    // The system has no status call for the local network: only an answer the suite asked for
    // and recorded counts, even for the calling app.
    if (kind == VLAccessKind::localNetwork) {
        if (report && report->wasAsked(kind) && stored)
            return { *stored, *stored == VLAccessState::denied ? note("access.denied.note") : QString() };
        return { VLAccessState::unknown, note("access.lan.note") };
    }
    if (kind == VLAccessKind::fullDisk && bundle == QLatin1String(VLAccess::agentBundle))
        return { VLAccess::agentState(agent), VLAccess::agentNote(agent) };
    if (selfBundle && *selfBundle == bundle)
        return { check ? check(kind) : VLAccess::check(kind), QString() };
    if (!stored)
        return { VLAccessState::unknown, note("access.noreport") };
    // A refusal note only where the suite asked and recorded the question.
    if (*stored == VLAccessState::denied && report->wasAsked(kind))
        return { *stored, note("access.denied.note") };
    return { *stored, QString() };
}

} // namespace

namespace VLAccess {

std::optional<QString> ownBundle()
{
    const QString identifier = Bundle::main().identifier;
    if (identifier.isEmpty())
        return std::nullopt;
    return identifier;
}

VLAccessState agentState(const VLAgent::Status &agent)
{
    if (!agent.running)
        return VLAccessState::unknown;
    return agent.fullDisk ? VLAccessState::granted : VLAccessState::notDetermined;
}

QString agentNote(const VLAgent::Status &agent)
{
    if (!agent.installed)
        return note("access.agent.none");
    if (!agent.running)
        return note("access.agent.down");
    if (!agent.fullDisk)
        return note("access.agent.nofda");
    return {};
}

QList<VLAccessItem> overview(const std::optional<VLAgent::Status> &agent,
    const std::optional<QHash<QString, VLAccessReport>> &reports, const std::optional<QString> &selfBundle,
    const Check &check)
{
    const VLAgent::Status status = agent ? *agent : VLAgent::ping(agentPingTimeout);
    const QHash<QString, VLAccessReport> stored = reports ? *reports : VLAccess::reports();
    QList<VLAccessItem> items;
    for (const VLAccessNeed &need : macNeeds()) {
        for (const VLAccessKind kind : need.kinds) {
            const auto [state, detail] = rowState(kind, need.bundle, stored, status, selfBundle, check);
            items << VLAccessItem { kind, need.bundle, need.app, state, detail };
        }
    }
    return items;
}

int pending(const QList<VLAccessItem> &items)
{
    return int(std::count_if(items.cbegin(), items.cend(), [](const VLAccessItem &item) {
        return item.kind != VLAccessKind::localNetwork && item.state != VLAccessState::granted;
    }));
}

} // namespace VLAccess
