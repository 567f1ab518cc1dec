#pragma once

#include "platform/GlobalHotKeys.h"

#include <QAbstractNativeEventFilter>

#include <map>

// Global keys on an X11 display: a passive grab of the key on the root window (once for each
// combination of Caps Lock and Num Lock, which must not change the key), delivered through Qt's
// native event filter. Without an X11 connection (Wayland, offscreen) every registration fails.
class X11GlobalHotKeys final : public GlobalHotKeys, private QAbstractNativeEventFilter
{
public:
    X11GlobalHotKeys() = default;
    ~X11GlobalHotKeys() override;

    int registerKey(quint32 keyCode, quint32 modifiers, std::function<void()> pressed) override;
    void unregisterKey(int id) override;

private:
    struct Grab {
        quint8 keycode = 0;
        quint16 mods = 0;
        std::function<void()> pressed;
    };

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    void ungrab(const Grab &grab);

    std::map<int, Grab> m_grabs;
    int m_next = 0;
    bool m_filterInstalled = false;
};
