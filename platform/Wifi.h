#pragma once

#include <QString>

#include <optional>

// The computer's default Wi-Fi interface: whether there is one, whether its radio is on, and
// switching it on. Every call may come from any thread and answers within a short time; a
// system without Wi-Fi, or without a service to ask, has no interface.
class Wifi
{
public:
    virtual ~Wifi() = default;

    // The process-wide service; tests replace it with a double.
    static Wifi &shared();
    static void setForTesting(Wifi *wifi); // nullptr restores the real one

    // Power of the default interface; nothing when there is no interface.
    virtual std::optional<bool> powerOn() { return std::nullopt; }

    // Switches the default interface's power. Nothing when there is no interface; else the
    // system's description of the failure, empty on success.
    virtual std::optional<QString> setPower(bool on)
    {
        Q_UNUSED(on)
        return std::nullopt;
    }
};
