#pragma once

#include "platform/SystemLook.h"

// A system look the test turns on and off; every toggle notifies like the desktop would.
class FakeSystemLook final : public SystemLookSource
{
    Q_OBJECT
public:
    bool reduceTransparency() const override { return m_reduceTransparency; }
    bool increaseContrast() const override { return m_increaseContrast; }
    bool reduceMotion() const override { return m_reduceMotion; }

    void setReduceTransparency(bool on)
    {
        m_reduceTransparency = on;
        emit changed();
    }
    void setIncreaseContrast(bool on)
    {
        m_increaseContrast = on;
        emit changed();
    }
    void setReduceMotion(bool on)
    {
        m_reduceMotion = on;
        emit changed();
    }

private:
    bool m_reduceTransparency = false;
    bool m_increaseContrast = false;
    bool m_reduceMotion = false;
};
