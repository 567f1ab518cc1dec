#pragma once

#include <QObject>

// Whether the application is the active one, as one shared flag: endless view animations run
// only while it is true.
class VLAppActive final : public QObject
{
    Q_OBJECT
public:
    static VLAppActive &shared();

    bool active() const { return m_active; }
    // Tests stand in for the desktop's activation.
    void setActiveForTesting(bool active) { set(active); }

signals:
    void changed(bool active);

private:
    VLAppActive();
    void set(bool active);

    bool m_active = true;
};
