#pragma once

#include <optional>

// The computer's Bluetooth controller. Asking may wait for the system (up to about half a second),
// so the app asks off its main thread.
class Bluetooth
{
public:
    virtual ~Bluetooth() = default;

    // The process-wide service; tests replace it with a double.
    static Bluetooth &shared();
    static void setForTesting(Bluetooth *bluetooth); // nullptr restores the real one

    // Whether the default controller is powered on; nothing when the app may not ask, or there
    // is no usable controller.
    virtual std::optional<bool> powered() { return std::nullopt; }
};
