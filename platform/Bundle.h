#pragma once

#include <QString>
#include <QVariantMap>

// What the platform knows of an application bundle: its identifier and information entries
// ("CFBundleShortVersionString", "CFBundleDisplayName", "CFBundleName", …). The app describes
// its own bundle once at start-up; tests describe whatever bundle they need.
struct Bundle {
    QString identifier;
    QString path;
    QVariantMap info; // plain information entries
    QVariantMap localizedInfo; // entries localised for the running language
    // true only for an installed application (set by the app itself); tools and tests are none,
    // whatever their identifier.
    bool app = false;

    static const Bundle &main();
    static void setMain(Bundle bundle);
};
