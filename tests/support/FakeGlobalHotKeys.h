#pragma once

#include "platform/GlobalHotKeys.h"

#include <QList>

#include <functional>
#include <map>

// Records registrations and lets a test press a registered key.
class FakeGlobalHotKeys : public GlobalHotKeys
{
public:
    struct Registration {
        quint32 keyCode = 0;
        quint32 modifiers = 0;
        std::function<void()> pressed;
    };

    bool refuse = false; // answer like a key taken by another program
    int registerCalls = 0;
    int unregisterCalls = 0;
    std::map<int, Registration> active;

    int registerKey(quint32 keyCode, quint32 modifiers, std::function<void()> pressed) override
    {
        ++registerCalls;
        if (refuse)
            return 0;
        active[++m_next] = Registration { keyCode, modifiers, std::move(pressed) };
        return m_next;
    }

    void unregisterKey(int id) override
    {
        ++unregisterCalls;
        active.erase(id);
    }

    // Presses the key with this code and mask; false when it is not registered.
    bool press(quint32 keyCode, quint32 modifiers)
    {
        for (auto &[id, reg] : active) {
            if (reg.keyCode == keyCode && reg.modifiers == modifiers) {
                auto pressed = reg.pressed;
                pressed();
                return true;
            }
        }
        return false;
    }

private:
    int m_next = 0;
};
