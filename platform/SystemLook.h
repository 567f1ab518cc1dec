#pragma once

#include <QObject>

// The system's accessibility display options that change how surfaces may look and move:
// "reduce transparency", "increase contrast" and "reduce motion". Where the desktop says nothing,
// all are off. `changed()` is emitted whenever any option may have changed.
class SystemLookSource : public QObject
{
    Q_OBJECT
public:
    ~SystemLookSource() override = default;

    // The process-wide service; tests replace it with a double before first use.
    static SystemLookSource &shared();
    static void setForTesting(SystemLookSource *source); // nullptr restores the real one

    virtual bool reduceTransparency() const { return false; }
    virtual bool increaseContrast() const { return false; }
    virtual bool reduceMotion() const { return false; }

signals:
    void changed();

protected:
    SystemLookSource() = default;
};
