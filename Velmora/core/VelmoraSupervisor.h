#pragma once

#include "Velmora/core/Module.h"
#include "Velmora/core/ModuleStatus.h"
#include "Velmora/core/VelmoraSettings.h"
#include "Velmora/core/VelmoraSystem.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// What the supervisor remembers between passes within one boot, as the hub's "supervisor.json":
// which apps it opened and when it last tried to start or open each module.
struct VLSupervisorMemory {
    static constexpr int limit = 3; // tries allowed per window
    static constexpr double window = 600; // seconds

    QString boot; // the boot identity the memory belongs to
    QStringList opened; // modules whose app was opened this boot, each once, in the order opened
    QMap<QString, QList<double>> tries; // per module, the times of its recent tries (seconds)

    bool triesLeft(const QString &id, double now) const;
    void tried(const QString &id, double now);

    QJsonObject toJson() const;
    // All three keys are required, with their types; the times may be any JSON number.
    static std::optional<VLSupervisorMemory> fromJson(const QJsonValue &value);

    friend bool operator==(const VLSupervisorMemory &, const VLSupervisorMemory &) = default;
};

// Keeps the suite's modules up: probes each, judges it, starts or opens it when asked to act,
// and publishes the statuses in the hub. Every call blocks while system tools run: call them off
// the main thread.
namespace VLSupervisor {

QString memoryFile(); // the hub's "supervisor.json"

// One pass over the catalogue, part modules last. With act, steps are carried out and the pass
// ends by writing the memory, the statuses and the hidden-icon list; without, nothing is
// written. `now` is in seconds, on one clock for every pass within a boot.
QList<VLModuleStatus> tick(VLVelmoraSystem &system, double now, bool act);

// One module: probe, judgement and, with act, the step; the memory notes each try.
VLModuleStatus step(const VLModule &module, VLVelmoraSystem &system, const VLVelmoraSettings &settings,
    VLSupervisorMemory &memory, double now, bool act);

// Brings the module's app to the front; false when the module or its app is not found or the
// app did not open.
bool show(const QString &id, VLVelmoraSystem &system);

} // namespace VLSupervisor
