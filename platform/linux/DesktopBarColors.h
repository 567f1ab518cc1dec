#pragma once

#include "platform/BarColors.h"

#include <QByteArray>

#include <memory>
#include <optional>

class TrayColorsWatcher;

// The bar's label colour on a Linux desktop: the foreground that an XEmbed tray publishes for
// its icons wins; then the settings portal's stated colour scheme; then how light the panel is
// behind our icon, read from the screen; then "no preference" of the portal, taken as a dark
// panel. Without any of them the desktop says nothing.
class DesktopBarColors final : public BarColors
{
    Q_OBJECT
public:
    // `display`: the X display whose tray is followed; absent means the application's own when it
    // runs on X (and no tray watch elsewhere).
    explicit DesktopBarColors(std::optional<QByteArray> display = std::nullopt);
    ~DesktopBarColors() override;

    std::optional<QColor> label() const override { return m_label; }
    void lookBehind(QWindow *icon) override;

    // The decision itself. `scheme`: 1 prefers dark, 2 prefers light, 0 no preference.
    // `panel`: the relative luminance of the panel behind our icon (0 black … 1 white).
    static std::optional<QColor> labelFrom(
        std::optional<QColor> trayForeground, std::optional<uint> scheme, std::optional<double> panel = std::nullopt);

    // Ends the tray watch (its thread) before the application goes.
    void stop();

private:
    void recompute();

    std::shared_ptr<TrayColorsWatcher> m_tray;
    std::optional<QColor> m_label;
};
