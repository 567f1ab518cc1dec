#pragma once

#include "Velmora/core/Module.h"

#include <QString>

#include <optional>

// What the supervisor and the updater ask of the machine about a suite module, and the few things
// they do with one. Every call is synchronous and may run system tools: call it off the main
// thread. Nothing throws; a failure is false, nothing or the empty text, which is also what this
// base answers for every question, as a machine with no suite modules would.
class VLVelmoraSystem
{
public:
    virtual ~VLVelmoraSystem() = default;

    // The module's installed app bundle.
    virtual std::optional<QString> appPath(const VLModule &) { return std::nullopt; }
    // The module's process runs.
    virtual bool running(const VLModule &) { return false; }
    // Something answers HTTP on that port of 127.0.0.1.
    virtual bool portAlive(int) { return false; }
    // The launch agent is loaded and running.
    virtual bool agentRunning(const QString &) { return false; }
    // The launch agent's property list is installed.
    virtual bool agentKnown(const QString &) { return false; }
    // Loads the agent when needed and starts it; an agent that runs is left running.
    virtual bool start(const QString &) { return false; }
    // Ends the agent when it runs and starts it again.
    virtual bool restart(const QString &) { return false; }
    // Opens the app at the path in the background, hidden.
    virtual bool open(const QString &) { return false; }
    // The app bundle's short version text, or empty.
    virtual QString version(const QString &) { return {}; }
    // A text that changes with every boot of the machine, compared only for equality; empty when
    // it cannot be read.
    virtual QString bootID() { return {}; }
};

// The machine itself, asked through its files and its system tools (looked up in the tool table).
class VLLiveSystem final : public VLVelmoraSystem
{
public:
    std::optional<QString> appPath(const VLModule &module) override;
    bool running(const VLModule &module) override;
    bool portAlive(int port) override;
    bool agentRunning(const QString &label) override;
    bool agentKnown(const QString &label) override;
    bool start(const QString &agent) override;
    bool restart(const QString &agent) override;
    bool open(const QString &path) override;
    QString version(const QString &path) override;
    QString bootID() override;
};
