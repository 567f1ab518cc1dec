#pragma once

#include "platform/SystemLook.h"

// The accessibility display options from the desktop's settings portal. The portal knows a
// high-contrast request but no transparency option of its own; as on the system this suite was
// made for, asking for more contrast also reduces transparency.
class PortalSystemLook final : public SystemLookSource
{
    Q_OBJECT
public:
    PortalSystemLook();

    bool reduceTransparency() const override;
    bool increaseContrast() const override;
    bool reduceMotion() const override;
};
