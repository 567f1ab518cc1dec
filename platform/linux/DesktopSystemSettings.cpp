// System Settings panes on a Linux desktop: each pane the app opens is mapped to the nearest
// panel of a settings program that is installed (found through PATH), preferring the running
// desktop's own. The program is started detached and never waited for. When no program fits,
// the system log gets one line naming the pane.
#include "platform/SystemSettings.h"

#include "platform/SystemLog.h"

#include <QHash>
#include <QList>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

namespace {

const QString scheme = QStringLiteral("x-apple.systempreferences");

struct Program {
    QString desktop; // the XDG_CURRENT_DESKTOP name it belongs to; empty for any desktop
    QString name;
    QStringList arguments;
};

// Candidates for each pane, most fitting first.
QList<Program> bluetooth()
{
    return {
        { QStringLiteral("GNOME"), QStringLiteral("gnome-control-center"), { QStringLiteral("bluetooth") } },
        { QStringLiteral("KDE"), QStringLiteral("systemsettings"), { QStringLiteral("kcm_bluetooth") } },
        { QStringLiteral("KDE"), QStringLiteral("kcmshell6"), { QStringLiteral("kcm_bluetooth") } },
        { QStringLiteral("KDE"), QStringLiteral("kcmshell5"), { QStringLiteral("kcm_bluetooth") } },
        { QString(), QStringLiteral("blueman-manager"), {} },
        { QStringLiteral("XFCE"), QStringLiteral("xfce4-settings-manager"), {} },
    };
}

QList<Program> firewall()
{
    return {
        { QStringLiteral("KDE"), QStringLiteral("systemsettings"), { QStringLiteral("kcm_firewall") } },
        { QStringLiteral("KDE"), QStringLiteral("kcmshell6"), { QStringLiteral("kcm_firewall") } },
        { QStringLiteral("KDE"), QStringLiteral("kcmshell5"), { QStringLiteral("kcm_firewall") } },
        { QString(), QStringLiteral("firewall-config"), {} },
        { QString(), QStringLiteral("gufw"), {} },
        // GNOME has no firewall panel; its network panel is the nearest.
        { QStringLiteral("GNOME"), QStringLiteral("gnome-control-center"), { QStringLiteral("network") } },
        { QStringLiteral("XFCE"), QStringLiteral("xfce4-settings-manager"), {} },
    };
}

// Internet Sharing is a Wi-Fi hotspot or a shared connection on Linux.
QList<Program> sharing()
{
    return {
        { QStringLiteral("GNOME"), QStringLiteral("gnome-control-center"), { QStringLiteral("wifi") } },
        { QStringLiteral("KDE"), QStringLiteral("systemsettings"), { QStringLiteral("kcm_networkmanagement") } },
        { QStringLiteral("KDE"), QStringLiteral("kcmshell6"), { QStringLiteral("kcm_networkmanagement") } },
        { QStringLiteral("KDE"), QStringLiteral("kcmshell5"), { QStringLiteral("kcm_networkmanagement") } },
        { QString(), QStringLiteral("nm-connection-editor"), {} },
        { QStringLiteral("XFCE"), QStringLiteral("xfce4-settings-manager"), {} },
    };
}

// Focus is the desktop's do-not-disturb, which lives with its notification settings.
QList<Program> focus()
{
    return {
        { QStringLiteral("GNOME"), QStringLiteral("gnome-control-center"), { QStringLiteral("notifications") } },
        { QStringLiteral("KDE"), QStringLiteral("systemsettings"), { QStringLiteral("kcm_notifications") } },
        { QStringLiteral("KDE"), QStringLiteral("kcmshell6"), { QStringLiteral("kcm_notifications") } },
        { QStringLiteral("KDE"), QStringLiteral("kcmshell5"), { QStringLiteral("kcm_notifications") } },
        { QStringLiteral("XFCE"), QStringLiteral("xfce4-notifyd-config"), {} },
        { QStringLiteral("X-Cinnamon"), QStringLiteral("cinnamon-settings"), { QStringLiteral("notifications") } },
        { QStringLiteral("MATE"), QStringLiteral("mate-notification-properties"), {} },
        { QStringLiteral("XFCE"), QStringLiteral("xfce4-settings-manager"), {} },
    };
}

// A privacy pane: GNOME's control-centre panel and KDE's settings module of that name, where the
// desktop has one (an empty name: it has none).
QList<Program> privacy(const QString &gnome, const QString &kde)
{
    QList<Program> programs;
    if (!gnome.isEmpty())
        programs.append({ QStringLiteral("GNOME"), QStringLiteral("gnome-control-center"), { gnome } });
    if (!kde.isEmpty()) {
        for (const QString &name : { QStringLiteral("systemsettings"), QStringLiteral("kcmshell6"),
                 QStringLiteral("kcmshell5") })
            programs.append({ QStringLiteral("KDE"), name, { kde } });
    }
    return programs;
}

QList<Program> candidates(const QString &pane)
{
    static const QHash<QString, QList<Program>> privacyPanes = {
        { QStringLiteral("com.apple.preference.security?Privacy_Accessibility"),
            privacy(QStringLiteral("universal-access"), QStringLiteral("kcm_access")) },
        { QStringLiteral("com.apple.preference.security?Privacy_Microphone"),
            privacy(QStringLiteral("microphone"), QStringLiteral("kcm_pulseaudio")) },
        { QStringLiteral("com.apple.preference.security?Privacy_Camera"), privacy(QStringLiteral("camera"), {}) },
        { QStringLiteral("com.apple.preference.security?Privacy_LocalNetwork"),
            privacy(QStringLiteral("network"), QStringLiteral("kcm_networkmanagement")) },
        { QStringLiteral("com.apple.preference.security?Privacy_ScreenCapture"),
            privacy(QStringLiteral("sharing"), {}) },
        { QStringLiteral("com.apple.preference.security?Privacy_AllFiles"),
            privacy(QStringLiteral("applications"), {}) },
    };
    if (const auto it = privacyPanes.constFind(pane); it != privacyPanes.constEnd())
        return *it;
    static const QHash<QString, QList<Program> (*)()> table = {
        { QStringLiteral("com.apple.BluetoothSettings"), bluetooth },
        // The desktop has no Bluetooth privacy setting of its own: the Bluetooth panel is nearest.
        { QStringLiteral("com.apple.preference.security?Privacy_Bluetooth"), bluetooth },
        { QStringLiteral("com.apple.Network-Settings.extension"), firewall },
        { QStringLiteral("com.apple.Sharing-Settings.extension"), sharing },
        { QStringLiteral("com.apple.Focus-Settings.extension"), focus },
        // The desktop's notification settings, as for Focus.
        { QStringLiteral("com.apple.Notifications-Settings.extension"), focus },
    };
    const auto it = table.constFind(pane);
    return it == table.constEnd() ? QList<Program> {} : (*it)();
}

// The running desktop's names ("ubuntu:GNOME" is Ubuntu's GNOME); empty when unknown.
QStringList currentDesktops()
{
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

// The candidates in the order they are tried: when the desktop is known, programs of other
// desktops go after the running desktop's and the desktop-neutral ones.
QList<Program> ordered(QList<Program> programs)
{
    const QStringList desktops = currentDesktops();
    if (desktops.isEmpty())
        return programs;
    const auto foreign = [&desktops](const Program &p) {
        return !p.desktop.isEmpty() && !desktops.contains(p.desktop, Qt::CaseInsensitive);
    };
    std::stable_partition(programs.begin(), programs.end(), [&](const Program &p) { return !foreign(p); });
    return programs;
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
        for (const Program &program : ordered(candidates(pane))) {
            const QString path = QStandardPaths::findExecutable(program.name);
            if (!path.isEmpty() && QProcess::startDetached(path, program.arguments))
                return true;
        }
        SystemLog::write(QStringLiteral("SystemSettings: no settings program on this desktop opens the pane ") + pane);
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
