#pragma once

#include "Velmora/core/Module.h"
#include "Velmora/core/ModuleStatus.h"
#include "Velmora/core/VelmoraSettings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The one thing the supervisor should do for a module on this pass.
struct VLSupervisorStep {
    enum class Kind { startAgents, none, open };

    Kind kind = Kind::none;
    QStringList agents; // the launch agents to start; only with startAgents

    static VLSupervisorStep none() { return {}; }
    static VLSupervisorStep open() { return { Kind::open, {} }; }
    static VLSupervisorStep startAgents(const QStringList &labels) { return { Kind::startAgents, labels }; }

    friend bool operator==(const VLSupervisorStep &, const VLSupervisorStep &) = default;
};

// The supervisor's judgement, apart from its probing and acting: pure, stateless, safe on any
// thread.
namespace VLSupervisorRules {

struct Decision {
    VLModuleState state = VLModuleState::ok;
    QString detail; // a short Russian phrase for people
    VLSupervisorStep step;

    friend bool operator==(const Decision &, const Decision &) = default;
};

// The module's state, detail and step from what this pass found out about it. partOf is, for a
// part module, the status of the module it belongs to as judged earlier on the same pass.
Decision decide(const VLModule &module, const VLModuleProbe &probe, const VLVelmoraSettings &settings,
    const std::optional<VLModuleStatus> &partOf);

// One state for a summary: failed over waiting over missing; everything else counts as ok.
VLModuleState worst(const QList<VLModuleStatus> &statuses);

} // namespace VLSupervisorRules
