#pragma once

#include "Velmora/core/VelmoraSystem.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// A machine the test describes: which apps are installed where, what runs, which ports answer,
// which launch agents are installed and running, which starts and opens fail. Every question and
// action is noted in `calls`, in order, as "question argument".
class ScriptedSystem final : public VLVelmoraSystem
{
public:
    QMap<QString, QString> apps; // module id → app path
    QSet<QString> runningModules; // module ids whose process runs
    QSet<int> alivePorts;
    QSet<QString> knownAgents;
    QSet<QString> runningAgents;
    QSet<QString> failingStarts; // agent labels whose start fails
    QSet<QString> failingOpens; // app paths that do not open
    bool startRunsAgent = true; // a started agent runs from then on
    QMap<QString, QString> versions; // app path → short version
    QString boot = QStringLiteral("boot-1");
    QStringList calls;

    std::optional<QString> appPath(const VLModule &module) override
    {
        calls << QStringLiteral("appPath ") + module.id;
        const auto it = apps.constFind(module.id);
        return it == apps.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    bool running(const VLModule &module) override
    {
        calls << QStringLiteral("running ") + module.id;
        return runningModules.contains(module.id);
    }
    bool portAlive(int port) override
    {
        calls << QStringLiteral("portAlive ") + QString::number(port);
        return alivePorts.contains(port);
    }
    bool agentRunning(const QString &label) override
    {
        calls << QStringLiteral("agentRunning ") + label;
        return runningAgents.contains(label);
    }
    bool agentKnown(const QString &label) override
    {
        calls << QStringLiteral("agentKnown ") + label;
        return knownAgents.contains(label);
    }
    bool start(const QString &agent) override
    {
        calls << QStringLiteral("start ") + agent;
        if (failingStarts.contains(agent))
            return false;
        if (startRunsAgent)
            runningAgents.insert(agent);
        return true;
    }
    bool restart(const QString &agent) override
    {
        calls << QStringLiteral("restart ") + agent;
        return !failingStarts.contains(agent);
    }
    bool open(const QString &path) override
    {
        calls << QStringLiteral("open ") + path;
        return !failingOpens.contains(path);
    }
    QString version(const QString &path) override
    {
        calls << QStringLiteral("version ") + path;
        return versions.value(path);
    }
    QString bootID() override
    {
        calls << QStringLiteral("bootID");
        return boot;
    }

    // The calls of one kind ("open", "start", …), with their arguments.
    QStringList callsOf(const QString &kind) const
    {
        QStringList found;
        for (const QString &call : calls) {
            if (call.startsWith(kind + QLatin1Char(' ')) || call == kind)
                found << call;
        }
        return found;
    }
};
