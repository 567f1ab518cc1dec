#pragma once

#include <QObject>

// The application's appearance: light, dark, or whatever the system prefers. Setting it switches
// the application's palette; with no GUI application object it only remembers the choice.
// `changed()` is emitted when the chosen mode or the effective darkness changes (the latter also
// when the system's preference changes while the mode is System).
class Appearance : public QObject
{
    Q_OBJECT
public:
    enum Mode { Light, Dark, System };
    Q_ENUM(Mode)

    ~Appearance() override = default;

    // The process-wide service; tests replace it with a double.
    static Appearance &shared();
    static void setForTesting(Appearance *appearance); // nullptr restores the real one

    // Applies the mode every time, also when it is the current one.
    virtual void set(Mode mode) = 0;
    virtual Mode current() const = 0;
    // Whether the application now looks dark: Dark, or System while the system prefers dark.
    virtual bool isDark() const = 0;

signals:
    void changed();

protected:
    Appearance() = default;
};
