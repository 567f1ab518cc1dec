#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// The one-word verdict on how a catalogue module is doing.
enum class VLModuleState { ok, waiting, idle, off, elsewhere, missing, failed };

QString rawValue(VLModuleState state);
std::optional<VLModuleState> moduleStateFromRaw(const QString &raw); // exact texts only

// What the suite publishes about one module in the hub's "status.json".
struct VLModuleStatus {
    QString id;
    VLModuleState state = VLModuleState::ok;
    QString detail; // a short Russian phrase explaining the verdict; may be empty
    QString version; // the installed app's version text; empty when unknown

    // All four keys are written and all four are required.
    QJsonObject toJson() const;
    static std::optional<VLModuleStatus> fromJson(const QJsonValue &value);

    friend bool operator==(const VLModuleStatus &, const VLModuleStatus &) = default;
};

// What the supervisor found out about one module on the current pass; never stored.
struct VLModuleProbe {
    bool installed = false;
    bool running = false;
    QStringList agentsMissing; // known to the launch system but not running, in catalogue order
    QStringList agentsAbsent; // not known to the launch system, in catalogue order
    bool triesLeft = false;
    bool openedThisBoot = false;

    friend bool operator==(const VLModuleProbe &, const VLModuleProbe &) = default;
};
