#pragma once

#include <QUrl>

// System Settings, opened at one pane by its address ("x-apple.systempreferences:<pane>").
// Called on the main thread, and never waits for the settings window; where the desktop has no
// such pane, nothing opens and the system log says which pane it was.
class SystemSettings
{
public:
    virtual ~SystemSettings() = default;

    // The process-wide service; tests replace it with a double.
    static SystemSettings &shared();
    static void setForTesting(SystemSettings *settings); // nullptr restores the real one

    // true when a settings window was asked to open.
    virtual bool open(const QUrl &address)
    {
        Q_UNUSED(address)
        return false;
    }
};
