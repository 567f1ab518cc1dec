/*
 * Turns a live look at the machine into one status per module and, when told to act, into starts
 * and openings of what is down. A pass in tick loads the settings and the saved memory, drops that
 * memory if the boot changed, and sends each non-part module through step, which gathers a probe,
 * lets the rules decide and carries the decision out. Part modules are judged afterwards from the
 * statuses already gathered. The memory is changed in place by step and written back at the end of
 * an acting pass, which carries the count of tries from one pass to the next.
 */
#include "Velmora/core/VelmoraSupervisor.h"

#include "Velmora/core/OneIcon.h"
#include "Velmora/core/Run.h"
#include "Velmora/core/SupervisorRules.h"
#include "Velmora/core/VelmoraHub.h"
#include "Velmora/core/hub/MenuBarHub.h"
#include "platform/ToolTable.h"

#include <QCborArray>
#include <QJsonArray>

#include <algorithm>

namespace {

// The comparison is strict: with now at 1000, a try at 401 is 599 seconds old and counts, one at
// 400 is exactly 600 old and does not. A time later than now gives a negative age and counts as
// recent.
bool inWindow(double time, double now)
{
    return now - time < VLSupervisorMemory::window;
}

// Errors of the pass's own writes are dropped: the statuses are returned all the same.
void saveQuietly(const QCborValue &value, const QString &path)
{
    // Only the hub's own error is swallowed here; an exception of another type still leaves the
    // pass.
    try {
        VLHub::saveJSON(value, path);
    } catch (const VLHub::Error &) { }
}

} // namespace

// Counts without pruning the stored list. With tries at 100, 500 and 650 all three are recent at
// 699, so none is left; at 700 the first has aged out and one more is allowed.
bool VLSupervisorMemory::triesLeft(const QString &id, double now) const
{
    const QList<double> times = tries.value(id);
    const auto recent = std::count_if(times.cbegin(), times.cend(), [now](double t) { return inWindow(t, now); });
    return recent < limit;
}

// Old times are dropped as the new one is added, so a module's list holds only what triesLeft
// could still count. The limit is not enforced here: it reaches the rules through the probe.
void VLSupervisorMemory::tried(const QString &id, double now)
{
    QList<double> kept;
    for (const double time : tries.value(id)) {
        if (inWindow(time, now))
            kept.append(time);
    }
    kept.append(now);
    tries.insert(id, kept);
}

// All three keys are written even when empty, because fromJson refuses an object that lacks one of
// them.
QJsonObject VLSupervisorMemory::toJson() const
{
    QJsonObject times;
    for (auto it = tries.cbegin(); it != tries.cend(); ++it) {
        QJsonArray list;
        for (const double time : it.value())
            list.append(time);
        times.insert(it.key(), list);
    }
    return {
        { QStringLiteral("boot"), boot },
        { QStringLiteral("opened"), QJsonArray::fromStringList(opened) },
        { QStringLiteral("tries"), times },
    };
}

// All or nothing: one element of the wrong type rejects the whole memory, and a missing key fails
// its type test like a wrong one. Further keys are ignored.
std::optional<VLSupervisorMemory> VLSupervisorMemory::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue boot = object.value(QLatin1String("boot"));
    const QJsonValue opened = object.value(QLatin1String("opened"));
    const QJsonValue tries = object.value(QLatin1String("tries"));
    if (!boot.isString() || !opened.isArray() || !tries.isObject())
        return std::nullopt;
    VLSupervisorMemory memory;
    memory.boot = boot.toString();
    for (const QJsonValue &id : opened.toArray()) {
        if (!id.isString())
            return std::nullopt;
        memory.opened.append(id.toString());
    }
    const QJsonObject times = tries.toObject();
    for (auto it = times.constBegin(); it != times.constEnd(); ++it) {
        if (!it.value().isArray())
            return std::nullopt;
        QList<double> list;
        for (const QJsonValue &time : it.value().toArray()) {
            if (!time.isDouble())
                return std::nullopt;
            list.append(time.toDouble());
        }
        memory.tries.insert(it.key(), list);
    }
    return memory;
}

namespace VLSupervisor {

QString memoryFile()
{
    return VLHub::root() + QStringLiteral("/supervisor.json");
}

// Without act the judgement is the same, but nothing is started and the memory stays untouched.
// The returned state is the one judged before the step ran; only a failed step overwrites it, so a
// successful start shows up in the probe of a later pass.
VLModuleStatus step(const VLModule &module, VLVelmoraSystem &system, const VLVelmoraSettings &settings,
    VLSupervisorMemory &memory, double now, bool act)
{
    // The questions go in this order: a module answering on its port needs no agent asked.
    const std::optional<QString> path = system.appPath(module);
    VLModuleProbe probe;
    probe.installed = path.has_value();
    if (module.port && system.portAlive(*module.port)) {
        probe.running = true;
    } else {
        // An agent counts as missing when its property list is installed but it does not run. With
        // a silent port, a stopped agent that has its file goes here, and one without a file goes
        // to agentsAbsent below. An answering port leaves this list empty even if an agent is
        // stopped.
        for (const QString &label : module.agents) {
            if (system.agentKnown(label) && !system.agentRunning(label))
                probe.agentsMissing.append(label);
        }
    }
    for (const QString &label : module.agents) {
        if (!system.agentKnown(label))
            probe.agentsAbsent.append(label);
    }
    // Reached with running still false when the module has no port or the port was silent. The
    // process is asked first, then the agents until one runs; a single running agent is enough,
    // even while others stand in agentsMissing.
    if (!probe.running) {
        probe.running = system.running(module);
        for (int i = 0; !probe.running && i < module.agents.size(); ++i)
            probe.running = system.agentRunning(module.agents.at(i));
    }
    // Read before this pass records its own try, so the rules see only the earlier ones.
    probe.triesLeft = memory.triesLeft(module.id, now);
    probe.openedThisBoot = memory.opened.contains(module.id);

    VLSupervisorRules::Decision decision = VLSupervisorRules::decide(module, probe, settings, std::nullopt);
    if (act && decision.step.kind != VLSupervisorStep::Kind::none) {
        // The try counts before the attempt, whatever comes of it.
        memory.tried(module.id, now);
        if (decision.step.kind == VLSupervisorStep::Kind::open) {
            // Only a successful opening is noted in opened. After a failed one the try has been
            // spent, but openedThisBoot is not set by it.
            if (path && system.open(*path)) {
                if (!memory.opened.contains(module.id))
                    memory.opened.append(module.id);
            } else {
                decision.state = VLModuleState::failed;
                decision.detail = QStringLiteral("не открылся");
            }
        } else {
            // Any step other than none and open is carried out as a start of the agents it lists.
            bool allStarted = true;
            for (const QString &label : std::as_const(decision.step.agents))
                allStarted = system.start(label) && allStarted; // every agent is tried, even after a failure
            if (!allStarted) {
                decision.state = VLModuleState::failed;
                decision.detail = QStringLiteral("служба не запустилась");
            }
        }
    }
    return { module.id, decision.state, decision.detail, path ? system.version(*path) : QString() };
}

QList<VLModuleStatus> tick(VLVelmoraSystem &system, double now, bool act)
{
    const VLVelmoraSettings settings = VLHub::settings();
    // With no memory to read, the pass begins with an empty one. Its boot text is empty too, so a
    // boot identity that can be read differs from it and is stored just below.
    VLSupervisorMemory memory = VLMenuBar::readJSON<VLSupervisorMemory>(memoryFile()).value_or(VLSupervisorMemory {});
    // A new boot starts the memory afresh. A boot that cannot be told keeps the memory as it is:
    // an unreadable identity is no reason to give every module its tries back.
    const QString boot = system.bootID();
    if (!boot.isEmpty() && boot != memory.boot)
        memory = VLSupervisorMemory { boot, {}, {} };

    QList<VLModuleStatus> statuses;
    const QList<VLModule> &modules = VLModule::all();
    for (const VLModule &module : modules) {
        if (module.start != VLModule::Start::part)
            statuses.append(step(module, system, settings, memory, now, act));
    }
    // Part modules follow the module they belong to, judged above or earlier in this loop.
    for (const VLModule &module : modules) {
        if (module.start != VLModule::Start::part)
            continue;
        // The parent stays absent when the module names none or when no status with that id exists
        // yet. A part belonging to another part must therefore come after it in the catalogue.
        std::optional<VLModuleStatus> parent;
        if (module.parent) {
            const auto found = std::find_if(statuses.cbegin(), statuses.cend(),
                [&module](const VLModuleStatus &status) { return status.id == *module.parent; });
            if (found != statuses.cend())
                parent = *found;
        }
        // Fixed answers take the place of a probe: the system is asked nothing about a part, no
        // step is carried out for it, and its status has no version.
        const VLModuleProbe assumed { true, false, {}, {}, true, false };
        const VLSupervisorRules::Decision decision = VLSupervisorRules::decide(module, assumed, settings, parent);
        statuses.append({ module.id, decision.state, decision.detail, QString() });
    }

    // The three files are written independently, so a hub error in one does not keep the next from
    // being written.
    if (act) {
        saveQuietly(QCborValue::fromJsonValue(memory.toJson()), memoryFile());
        QCborArray list;
        for (const VLModuleStatus &status : std::as_const(statuses))
            list.append(QCborValue::fromJsonValue(status.toJson()));
        saveQuietly(list, VLHub::statusFile());
        // The menu-bar settings and icon records are those the hub holds.
        const QStringList hidden
            = VLOneIcon::hiddenBundles(settings, std::nullopt, std::nullopt, VLOneIcon::hostInstalled());
        saveQuietly(QCborArray::fromStringList(hidden), VLHub::hiddenIconsFile());
    }
    return statuses;
}

// Unlike an opening in step, this neither consults nor changes the memory, so it uses up no try.
// It runs the tool directly because system.open is meant for the background, while a plain "-a"
// brings the app forward.
bool show(const QString &id, VLVelmoraSystem &system)
{
    const std::optional<VLModule> module = VLModule::find(id);
    if (!module)
        return false;
    const std::optional<QString> path = system.appPath(*module);
    if (!path)
        return false;
    const VLRun::Out out = VLRun::run(
        ToolTable::path(QStringLiteral("/usr/bin/open")), { QStringLiteral("-a"), *path }, std::nullopt, 15);
    return out.started && out.code == 0;
}

} // namespace VLSupervisor
