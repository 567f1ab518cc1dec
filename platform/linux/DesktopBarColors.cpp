#include "platform/linux/DesktopBarColors.h"

#include "platform/linux/AppearanceSettings.h"
#include "platform/linux/TrayColorsWatcher.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

namespace {

BarColors *&testing()
{
    static BarColors *colors = nullptr;
    return colors;
}

} // namespace

BarColors &BarColors::shared()
{
    if (testing())
        return *testing();
    static DesktopBarColors *colors = [] {
        auto *made = new DesktopBarColors;
        // The watch's thread ends with the application, not after it.
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, made, &DesktopBarColors::stop);
        return made;
    }();
    return *colors;
}

void BarColors::setForTesting(BarColors *colors)
{
    testing() = colors;
}

DesktopBarColors::DesktopBarColors(std::optional<QByteArray> display)
{
    connect(&AppearanceSettings::shared(), &AppearanceSettings::changed, this, &DesktopBarColors::recompute);
    // The application's own display is watched once for the tray host and for these colours.
    if (display)
        m_tray = std::make_shared<TrayColorsWatcher>(*display);
    else if (QGuiApplication::platformName() == QLatin1String("xcb"))
        m_tray = TrayColorsWatcher::shared();
    if (m_tray) {
        connect(m_tray.get(), &TrayColorsWatcher::foregroundChanged, this, &DesktopBarColors::recompute);
        connect(m_tray.get(), &TrayColorsWatcher::backgroundChanged, this, &DesktopBarColors::recompute);
    }
    // A shared watch may have answered already.
    m_label = labelFrom(m_tray ? m_tray->foreground() : std::nullopt, AppearanceSettings::shared().colorScheme(),
        m_tray ? m_tray->background() : std::nullopt);
}

DesktopBarColors::~DesktopBarColors() = default;

void DesktopBarColors::stop()
{
    m_tray.reset();
}

void DesktopBarColors::lookBehind(QWindow *icon)
{
    // Only a window the tray has really got: asking a bare QWindow for its id would make one.
    if (m_tray)
        m_tray->lookBehind(icon && icon->handle() ? quint32(icon->winId()) : 0);
}

std::optional<QColor> DesktopBarColors::labelFrom(
    std::optional<QColor> trayForeground, std::optional<uint> scheme, std::optional<double> panel)
{
    // The tray knows its own background best.
    if (trayForeground)
        return trayForeground;
    if (scheme == 1u || scheme == 2u)
        return labelOn(*scheme == 1u);
    // Nothing stated: what the panel looks like behind the icon. A luminance below 0.179 reads
    // better under white than under black.
    if (panel)
        return labelOn(*panel < 0.179);
    if (!scheme)
        return std::nullopt;
    // The desktops that leave the preference open (GNOME's default mode, Xfce, Cinnamon) mostly
    // draw dark panels.
    return labelOn(true);
}

void DesktopBarColors::recompute()
{
    const std::optional<QColor> next = labelFrom(m_tray ? m_tray->foreground() : std::nullopt,
        AppearanceSettings::shared().colorScheme(), m_tray ? m_tray->background() : std::nullopt);
    if (next == m_label)
        return;
    m_label = next;
    emit changed();
}
