#pragma once

#include "platform/Appearance.h"

class QPalette;

// The application's appearance on a Linux desktop: a light or a dark application palette.
// "System" follows the settings portal's colour-scheme preference and is light without one.
class PortalAppearance final : public Appearance
{
    Q_OBJECT
public:
    PortalAppearance();

    void set(Mode mode) override;
    Mode current() const override { return m_mode; }
    bool isDark() const override;

    static QPalette lightPalette();
    static QPalette darkPalette();

private:
    void applyPalette();
    void systemChanged();

    Mode m_mode = System;
    bool m_applied = false; // the palette is ours only once someone chose a mode
    bool m_wasDark = false;
};
