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
        const QString pane = address.toString().mid(scheme.size() + 1);
        const auto it = panels().constFind(pane);
        if (it == panels().constEnd())
            return false;
        if (const QString gnome = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
            !gnome.isEmpty())
            return QProcess::startDetached(gnome, { it->gnome });
        if (const QString kde = QStandardPaths::findExecutable(QStringLiteral("systemsettings")); !kde.isEmpty())
            return QProcess::startDetached(kde, { it->kde });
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
