#pragma once

#include "platform/BarColors.h"

#include <QByteArray>

#include <memory>
#include <optional>

class TrayColorsWatcher;

// The bar's label colour on a Linux desktop: the foreground that an XEmbed tray publishes for
// its icons wins; otherwise the settings portal's colour scheme decides (a dark scheme, or no
// preference, means a dark panel). Without either the desktop says nothing.
class DesktopBarColors final : public BarColors
{
    Q_OBJECT
public:
    // `display`: the X display whose tray is followed; absent means the application's own when it
    // runs on X (and no tray watch elsewhere).
    explicit DesktopBarColors(std::optional<QByteArray> display = std::nullopt);
    ~DesktopBarColors() override;

    std::optional<QColor> label() const override { return m_label; }

    // The decision itself. `scheme`: 1 prefers dark, 2 prefers light, 0 no preference.
    static std::optional<QColor> labelFrom(std::optional<QColor> trayForeground, std::optional<uint> scheme);

    // Ends the tray watch (its thread) before the application goes.
    void stop();

private:
    void recompute();

    std::unique_ptr<TrayColorsWatcher> m_tray;
    std::optional<QColor> m_label;
};
