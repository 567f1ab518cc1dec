#pragma once

#include <QObject>

class SystemLookSource;

// The system's accessibility display options as the glass look reads them. Created on first use
// and kept for the process; when the system changes either option it stores the new values,
// notifies its observers and re-applies the glass look, so the window's opacity follows at once.
class SystemLook final : public QObject
{
    Q_OBJECT
public:
    static SystemLook &shared();

    bool reduceTransparency() const { return m_reduceTransparency; }
    bool increaseContrast() const { return m_increaseContrast; }

signals:
    void changed();

private:
    SystemLook();
    void read(const SystemLookSource &source);
    void systemChanged(const SystemLookSource &source);

    bool m_reduceTransparency = false;
    bool m_increaseContrast = false;
};
