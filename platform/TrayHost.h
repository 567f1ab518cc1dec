#pragma once

#include <QObject>

#include <optional>

// Whether the desktop has a tray host now (the panel that shows status icons). A host that goes
// away (the panel ends or crashes) or comes back is followed: `changed()` is emitted then.
class TrayHost : public QObject
{
    Q_OBJECT
public:
    ~TrayHost() override = default;

    // The process-wide service; tests replace it with a double.
    static TrayHost &shared();
    static void setForTesting(TrayHost *host); // nullptr restores the real one

    // Whether a tray host is there; absent while it is not known (yet, or on this desktop).
    virtual std::optional<bool> present() const { return std::nullopt; }

signals:
    void changed();

protected:
    TrayHost() = default;
};
