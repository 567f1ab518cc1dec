#pragma once

#include <QDBusMessage>
#include <QObject>

#include <optional>

// The desktop's appearance settings as the freedesktop settings portal publishes them on the
// session bus ("org.freedesktop.appearance": "color-scheme", "contrast", "reduced-motion"; and the
// desktop's own animation switch, "org.gnome.desktop.interface": "enable-animations", which the
// portal passes on where the desktop has it). Values are read asynchronously with a short time-out,
// from the first turn of the event loop on, and kept up to date from the portal's change signal;
// without a session bus or a portal every value stays absent.
class AppearanceSettings : public QObject
{
    Q_OBJECT
public:
    static AppearanceSettings &shared();

    // 1 prefers dark, 2 prefers light, 0 no preference.
    std::optional<uint> colorScheme() const { return m_colorScheme; }
    // 1 asks for higher contrast, 0 normal.
    std::optional<uint> contrast() const { return m_contrast; }
    // 1 asks for reduced motion, 0 no preference.
    std::optional<uint> reducedMotion() const { return m_reducedMotion; }
    // Whether the desktop animates at all.
    std::optional<bool> animations() const { return m_animations; }

signals:
    void changed();

public slots:
    // The portal's change signal; D-Bus delivers only to public slots.
    void settingChanged(const QDBusMessage &message);

private:
    AppearanceSettings();
    void join();
    void read(const QString &group, const QString &key);
    void store(const QString &group, const QString &key, const QVariant &value);

    std::optional<uint> m_colorScheme;
    std::optional<uint> m_contrast;
    std::optional<uint> m_reducedMotion;
    std::optional<bool> m_animations;
};
