// The tray host on a Linux desktop: on X, the owner of the system tray selection, followed by a
// tray watch of its own; elsewhere it is not known.
#include "platform/TrayHost.h"

#include "platform/linux/TrayColorsWatcher.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <memory>

namespace {

class DesktopTrayHost final : public TrayHost
{
public:
    DesktopTrayHost()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        m_tray = TrayColorsWatcher::shared();
        connect(m_tray.get(), &TrayColorsWatcher::hostChanged, this, &TrayHost::changed);
        connect(m_tray.get(), &TrayColorsWatcher::settledChanged, this, &TrayHost::changed);
    }

    std::optional<bool> present() const override
    {
        if (!m_tray || !m_tray->settled())
            return std::nullopt;
        return m_tray->hasHost();
    }

    // Ends the watch (its thread) before the application goes.
    void stop() { m_tray.reset(); }

private:
    std::shared_ptr<TrayColorsWatcher> m_tray;
};

TrayHost *&testing()
{
    static TrayHost *host = nullptr;
    return host;
}

} // namespace

TrayHost &TrayHost::shared()
{
    if (testing())
        return *testing();
    static DesktopTrayHost *host = [] {
        auto *made = new DesktopTrayHost;
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, made, &DesktopTrayHost::stop);
        return made;
    }();
    return *host;
}

void TrayHost::setForTesting(TrayHost *host)
{
    testing() = host;
}
