#pragma once

#include <QtGlobal>

#include <functional>

// Keys that reach this process wherever the keyboard focus is. Keys and modifiers are given in
// the suite's own terms: a virtual key code of its key table (kVK_ numbers: "K" 40, "F5" 96, …)
// and the modifier mask control 0x1000, option 0x800, shift 0x200, command 0x100.
class GlobalHotKeys
{
public:
    virtual ~GlobalHotKeys() = default;

    // The process-wide service; tests replace it with a double.
    static GlobalHotKeys &shared();
    static void setForTesting(GlobalHotKeys *keys); // nullptr restores the real one

    // Registers the key; `pressed` runs on the main thread each time it is pressed. Gives a
    // registration number above 0, or 0 when the key cannot be registered (no keyboard server,
    // the key is taken by another program, the key is unknown here).
    virtual int registerKey(quint32 keyCode, quint32 modifiers, std::function<void()> pressed)
    {
        Q_UNUSED(keyCode)
        Q_UNUSED(modifiers)
        Q_UNUSED(pressed)
        return 0;
    }

    // Undoes a registration; an unknown number is ignored.
    virtual void unregisterKey(int id) { Q_UNUSED(id) }
};
