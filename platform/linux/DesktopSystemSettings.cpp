// System Settings panes on a Linux desktop: each pane the app opens is mapped to the nearest
// panel of GNOME's or KDE's settings program, whichever is installed; without one nothing opens.
#include "platform/SystemSettings.h"

#include <QHash>
#include <QProcess>
#include <QStandardPaths>

namespace {

const QString scheme = QStringLiteral("x-apple.systempreferences");

struct Panels {
    QString gnome;
    QString kde;
};

const QHash<QString, Panels> &panels()
{
    static const QHash<QString, Panels> table = {
        { QStringLiteral("com.apple.BluetoothSettings"),
            { QStringLiteral("bluetooth"), QStringLiteral("kcm_bluetooth") } },
        { QStringLiteral("com.apple.preference.security?Privacy_Bluetooth"),
            { QStringLiteral("bluetooth"), QStringLiteral("kcm_bluetooth") } },
        { QStringLiteral("com.apple.Network-Settings.extension"),
            { QStringLiteral("network"), QStringLiteral("kcm_firewall") } },
        { QStringLiteral("com.apple.Sharing-Settings.extension"),
            { QStringLiteral("sharing"), QStringLiteral("kcm_networkmanagement") } },
        { QStringLiteral("com.apple.Focus-Settings.extension"),
            { QStringLiteral("notifications"), QStringLiteral("kcm_notifications") } },
        // The privacy panes of the permissions hub; an empty name: that desktop has no such panel.
        { QStringLiteral("com.apple.Notifications-Settings.extension"),
            { QStringLiteral("notifications"), QStringLiteral("kcm_notifications") } },
        { QStringLiteral("com.apple.preference.security?Privacy_Accessibility"),
            { QStringLiteral("universal-access"), QStringLiteral("kcm_access") } },
        { QStringLiteral("com.apple.preference.security?Privacy_Microphone"),
            { QStringLiteral("microphone"), QStringLiteral("kcm_pulseaudio") } },
        { QStringLiteral("com.apple.preference.security?Privacy_Camera"), { QStringLiteral("camera"), QString() } },
        { QStringLiteral("com.apple.preference.security?Privacy_LocalNetwork"),
            { QStringLiteral("network"), QStringLiteral("kcm_networkmanagement") } },
        { QStringLiteral("com.apple.preference.security?Privacy_ScreenCapture"),
            { QStringLiteral("sharing"), QString() } },
        { QStringLiteral("com.apple.preference.security?Privacy_AllFiles"),
            { QStringLiteral("applications"), QString() } },
    };
    return table;
}

class DesktopSystemSettings final : public SystemSettings
{
public:
    bool open(const QUrl &address) override
    {
        if (address.scheme() != scheme)
            return false;
        QString pane = address.toString().mid(scheme.size() + 1);
        // One app's notification settings open the desktop's notifications panel.
        if (const qsizetype app = pane.indexOf(QLatin1String("?id=")); app >= 0)
            pane.truncate(app);
        const auto it = panels().constFind(pane);
        if (it == panels().constEnd())
            return false;
        if (const QString gnome = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
            !gnome.isEmpty())
            return !it->gnome.isEmpty() && QProcess::startDetached(gnome, { it->gnome });
        if (const QString kde = QStandardPaths::findExecutable(QStringLiteral("systemsettings")); !kde.isEmpty())
            return !it->kde.isEmpty() && QProcess::startDetached(kde, { it->kde });
        return false;
    }
};

SystemSettings *&testing()
{
    static SystemSettings *settings = nullptr;
    return settings;
}

} // namespace

SystemSettings &SystemSettings::shared()
{
    if (testing())
        return *testing();
    static auto *settings = new DesktopSystemSettings;
    return *settings;
}

void SystemSettings::setForTesting(SystemSettings *settings)
{
    testing() = settings;
}
