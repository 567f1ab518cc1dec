#pragma once

#include "OrlinGlass/GlassPalette.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QWidget;
class UserDefaults;

// The four zones of a window, each with its own glass level.
enum class GlassZone { toolbar, sidebar, cards, window };

QString toString(GlassZone zone);
std::optional<GlassZone> glassZoneFromString(const QString &text);
const QList<GlassZone> &allGlassZones();

// An app's own small glass look: theme, card design, a named preset of per-zone translucency and
// an optional own accent hue. One instance for the process, persisted in the standard user
// defaults under the app's key prefix; `apply()` sets the application's appearance and makes the
// window translucent or opaque by the glass level of its zone.
class GlassLook final : public QObject
{
    Q_OBJECT
public:
    struct Preset {
        QString id;
        QString name;
        QHash<GlassZone, double> glass; // percent; a missing zone is 0
        double tone = 0; // veil warmth: above 0 warm, below 0 cool
        std::optional<double> hue; // own accent hue; absent: the palette's accent
        double sat = 0.7;
    };
    using WindowProvider = std::function<QWidget *()>;

    // The prefix of every defaults key ("glass." unless the app says otherwise). It must be set
    // before the first use of shared(); later changes do not reach the existing instance.
    static QString keyPrefix();
    static void setKeyPrefix(const QString &prefix);

    static GlassLook &shared();
    // Drops the instance so that the next shared() reads the store again (tests only).
    static void resetSharedForTesting();

    static const QHash<GlassZone, double> &glassDefault();
    static const QList<Preset> &presets(); // names fixed in the module's language of first use
    // The first preset with this id, else the first preset ("glass").
    static const Preset &preset(const QString &id);
    static QColor accent(const Preset &preset);
    static QColor veil(const Preset &preset);
    // The hairline border for a colour scheme; stronger while the system asks for more contrast.
    static QColor stroke(GlassScheme scheme);

    QString prefix() const { return m_prefix; }

    // Which window apply() styles: by default the application's active window. The app replaces it
    // once its own window exists.
    WindowProvider window() const { return m_window; }
    void setWindow(WindowProvider provider) { m_window = std::move(provider); }

    // Off: changes are applied but not written to user defaults.
    bool persist() const { return m_persist; }
    void setPersist(bool on) { m_persist = on; }

    QString theme() const { return m_theme; }
    int design() const { return m_design; }
    QString preset() const { return m_preset; }
    bool customAccent() const { return m_customAccent; }
    double hue() const { return m_hue; }

    // Theme, design and preset are stored and applied at once; the accent switch and the hue are
    // stored only (views redraw on changed()). Every call writes, also an unchanged value.
    void setTheme(const QString &theme);
    void setDesign(int design);
    void setPreset(const QString &id);
    void setCustomAccent(bool on);
    void setHue(double hue); // a non-finite hue is refused

    void apply();

    double glass(GlassZone zone) const; // 0 to 1
    QColor accent() const;
    QColor veil() const;
    const Preset &current() const;

    bool isDefault() const;
    void reset(); // theme, design, preset and the accent switch back to their defaults; hue stays

signals:
    void changed();

private:
    GlassLook();
    void store(const QString &suffix, const QVariant &value);
    void styleWindow();

    const QString m_prefix;
    WindowProvider m_window;
    UserDefaults *m_defaults;
    bool m_persist = true;
    QString m_theme;
    int m_design = 1;
    QString m_preset;
    bool m_customAccent = false;
    double m_hue = 222;
};
