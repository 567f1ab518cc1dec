/*
 * Works out which bundles lose their menu-bar icon and publishes the list. hiddenBundles() gathers
 * candidates from the module catalogue and the icon records, then leaves the decision to
 * VLMenuBar::hiddenList(). apply() stores the settings first and recomputes the list from the same
 * values. No state is kept here between calls.
 */
#include "Velmora/core/OneIcon.h"

#include "Velmora/core/Module.h"
#include "Velmora/core/VelmoraHub.h"
#include "Velmora/core/hub/MenuBarHub.h"
#include "platform/Notifications.h"

#include <QSet>

namespace VLOneIcon {

QString hostBundleID()
{
    return VLMenuBar::hostBundle();
}

QStringList neverHidden()
{
    return VLMenuBar::hostBundles();
}

bool hostInstalled()
{
    return VLMenuBar::hostInstalled();
}

QStringList defaultPinned()
{
    QStringList pinned;
    for (const VLModule &module : VLModule::all()) {
        if (!module.fold && !module.bundle.isEmpty() && module.bundle != hostBundleID())
            pinned.append(module.bundle);
    }
    return pinned;
}

// Catalogue bundles come first, then those only the records name: a catalogue of A, B with records
// B, C gives A, B, C.
QStringList known(const QList<VLMenuBarIconRecord> &registered)
{
    QStringList bundles;
    QSet<QString> seen;
    const auto add = [&](const QString &bundle) {
        if (bundle.isEmpty() || seen.contains(bundle))
            return;
        seen.insert(bundle);
        bundles.append(bundle);
    };
    for (const VLModule &module : VLModule::all())
        add(module.bundle);
    for (const VLMenuBarIconRecord &record : registered)
        add(record.bundle);
    return bundles;
}

QStringList hiddenBundles(const VLVelmoraSettings &settings, const std::optional<VLMenuBarSettings> &menubar,
    const std::optional<QList<VLMenuBarIconRecord>> &registered, bool velmoraInstalled)
{
    // A missing argument differs from an empty one: an empty record list is used as given, without
    // asking the hub.
    const VLMenuBarSettings menu = menubar ? *menubar : VLMenuBar::settings(VLHub::root());
    const QList<VLMenuBarIconRecord> records = registered ? *registered : VLMenuBar::registered(VLHub::root());
    // The menu-bar rule already leaves the never-hidden host bundles visible and considers
    // each bundle once, at its first place.
    return VLMenuBar::hiddenList(known(records), menu, settings.oneIcon, velmoraInstalled, defaultPinned());
}

void apply(const VLMenuBarSettings &menubar, const VLVelmoraSettings &velmora, bool velmoraInstalled)
{
    VLMenuBar::writeJSON(menubar, VLMenuBar::settingsFile(VLHub::root()));
    // The new settings are passed in directly, so the list does not depend on the write above
    // having succeeded.
    VLMenuBar::writeJSON(hiddenBundles(velmora, menubar, std::nullopt, velmoraInstalled), VLHub::hiddenIconsFile());
    Notifications::shared().post(VLMenuBar::settingsNotice());
}

} // namespace VLOneIcon
