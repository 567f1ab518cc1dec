/*
 * Answers the accessibility questions straight from the shared portal settings, keeping no copy,
 * and forwards their change signal as its own. Listeners therefore have to ask again after each
 * signal.
 */
#include "platform/linux/PortalSystemLook.h"
#include "platform/linux/AppearanceSettings.h"

namespace {

SystemLookSource *&testing()
{
    static SystemLookSource *source = nullptr;
    return source;
}

} // namespace

SystemLookSource &SystemLookSource::shared()
{
    if (testing())
        return *testing();
    static auto *source = new PortalSystemLook;
    return *source;
}

void SystemLookSource::setForTesting(SystemLookSource *source)
{
    testing() = source;
}

PortalSystemLook::PortalSystemLook()
{
    connect(&AppearanceSettings::shared(), &AppearanceSettings::changed, this, &SystemLookSource::changed);
}

bool PortalSystemLook::reduceTransparency() const
{
    return increaseContrast();
}

bool PortalSystemLook::increaseContrast() const
{
    return AppearanceSettings::shared().contrast().value_or(0) == 1;
}

bool PortalSystemLook::reduceMotion() const
{
    const AppearanceSettings &settings = AppearanceSettings::shared();
    // Either signal is enough: disabled animations reduce motion even when the reduced-motion
    // value is 0 or absent.
    return settings.reducedMotion().value_or(0) == 1 || !settings.animations().value_or(true);
}
