/*
 * Copies two accessibility flags from the platform's source, first in the constructor and again at
 * each change signal.
 */
#include "OrlinGlass/SystemLook.h"

#include "OrlinGlass/GlassLook.h"
#include "platform/SystemLook.h"

SystemLook &SystemLook::shared()
{
    static auto *look = new SystemLook;
    return *look;
}

SystemLook::SystemLook()
{
    SystemLookSource &source = SystemLookSource::shared();
    read(source);
    connect(&source, &SystemLookSource::changed, this, [this, &source] { systemChanged(source); });
}

void SystemLook::read(const SystemLookSource &source)
{
    m_reduceTransparency = source.reduceTransparency();
    m_increaseContrast = source.increaseContrast();
}

void SystemLook::systemChanged(const SystemLookSource &source)
{
    // Must come first, so that observers and apply() find the new flags.
    read(source);
    emit changed();
    GlassLook::shared().apply();
}
