#pragma once

#include "platform/BarColors.h"

// A desktop bar whose label colour the test sets; every change notifies like the desktop would.
class FakeBarColors final : public BarColors
{
    Q_OBJECT
public:
    std::optional<QColor> label() const override { return m_label; }

    void setLabel(std::optional<QColor> label)
    {
        m_label = label;
        emit changed();
    }
    void setDarkBar(bool dark) { setLabel(labelOn(dark)); }

private:
    std::optional<QColor> m_label;
};
