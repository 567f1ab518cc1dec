#pragma once

#include "platform/Appearance.h"

#include <QList>

// An application appearance that records every mode it was given; `systemDark` plays the
// desktop's preference for the System mode.
class FakeAppearance final : public Appearance
{
    Q_OBJECT
public:
    void set(Mode mode) override
    {
        const bool before = isDark();
        const bool modeChanged = mode != m_mode;
        m_mode = mode;
        calls << mode;
        if (modeChanged || before != isDark())
            emit changed();
    }
    Mode current() const override { return m_mode; }
    bool isDark() const override { return m_mode == Dark || (m_mode == System && systemDark); }

    QList<Mode> calls;
    bool systemDark = false;

private:
    Mode m_mode = System;
};
