/*
 * Holds the user's look settings and turns them into colours, glass levels and window state. The
 * constructor loads the settings from the defaults store; each setter then updates the member,
 * stores it and emits changed, and theme, design and preset also run apply. apply sets the
 * appearance and styles the window, whereas views pull accent, veil and glass levels when they
 * redraw. Presets are a fixed table looked up by id on each query.
 */
#include "OrlinGlass/GlassLook.h"

#include "OrlinGlass/GlassL10n.h"
#include "OrlinGlass/SystemLook.h"
#include "platform/Appearance.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include <cmath>
#include <limits>

namespace {

const QString systemTheme = QStringLiteral("system");
const QString defaultPreset = QStringLiteral("glass");
constexpr int defaultDesign = 1;
constexpr double defaultHue = 222;
constexpr double accentLightness = 0.58;

QString &prefixSetting()
{
    static QString prefix = QStringLiteral("glass.");
    return prefix;
}

// Returns the pointer by reference, so that shared() can fill it and the test reset can clear it.
GlassLook *&instance()
{
    static GlassLook *look = nullptr;
    return look;
}

// The application's main window: the active one when it is an ordinary window (not a dialog,
// panel or menu), else the first visible ordinary window.
QWidget *mainWindow()
{
    // Widgets need a QApplication; under a plain core or GUI application there is no window to
    // find.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    const auto ordinary = [](const QWidget *w) { return w && w->windowType() == Qt::Window; };
    if (QWidget *active = QApplication::activeWindow(); ordinary(active))
        return active;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (ordinary(w) && w->isVisible())
            return w;
    }
    return nullptr;
}

} // namespace

QString toString(GlassZone zone)
{
    switch (zone) {
    case GlassZone::toolbar:
        return QStringLiteral("toolbar");
    case GlassZone::sidebar:
        return QStringLiteral("sidebar");
    case GlassZone::cards:
        return QStringLiteral("cards");
    case GlassZone::window:
        return QStringLiteral("window");
    }
    return {};
}

std::optional<GlassZone> glassZoneFromString(const QString &text)
{
    // Reverses toString by comparing against its results, so the two cannot drift apart. The match
    // is exact, including case.
    for (GlassZone zone : allGlassZones()) {
        if (toString(zone) == text)
            return zone;
    }
    return std::nullopt;
}

const QList<GlassZone> &allGlassZones()
{
    static const QList<GlassZone> zones { GlassZone::toolbar, GlassZone::sidebar, GlassZone::cards, GlassZone::window };
    return zones;
}

QString GlassLook::keyPrefix()
{
    return prefixSetting();
}

void GlassLook::setKeyPrefix(const QString &prefix)
{
    prefixSetting() = prefix;
}

GlassLook &GlassLook::shared()
{
    // Built on first use, which is the moment the key prefix and the stored settings are read.
    if (!instance())
        instance() = new GlassLook;
    return *instance();
}

void GlassLook::resetSharedForTesting()
{
    delete instance();
    instance() = nullptr;
}

const QHash<GlassZone, double> &GlassLook::glassDefault()
{
    static const QHash<GlassZone, double> levels { { GlassZone::toolbar, 40 }, { GlassZone::sidebar, 32 },
        { GlassZone::cards, 22 }, { GlassZone::window, 35 } };
    return levels;
}

const QList<GlassLook::Preset> &GlassLook::presets()
{
    // The order matters, as the first entry is the fallback for unknown ids. The second preset
    // leaves its level map empty, which glass() reads as 0 in every zone.
    static const QList<Preset> table {
        { QStringLiteral("glass"), GlassL10n::text(QStringLiteral("Стекло")), glassDefault(), 0, std::nullopt, 0.7 },
        { QStringLiteral("opaque"), GlassL10n::text(QStringLiteral("Сплошной")), {}, 0, std::nullopt, 0.7 },
        { QStringLiteral("light"), GlassL10n::text(QStringLiteral("Светлый")),
            { { GlassZone::toolbar, 20 }, { GlassZone::sidebar, 22 }, { GlassZone::cards, 12 },
                { GlassZone::window, 0 } },
            0, std::nullopt, 0.7 },
        { QStringLiteral("warm"), GlassL10n::text(QStringLiteral("Тёплый")), glassDefault(), 40, 22.0, 0.75 },
        { QStringLiteral("cold"), GlassL10n::text(QStringLiteral("Холодный")), glassDefault(), -40, 215.0, 0.7 },
    };
    return table;
}

const GlassLook::Preset &GlassLook::preset(const QString &id)
{
    for (const Preset &p : presets()) {
        if (p.id == id)
            return p;
    }
    return presets().constFirst();
}

QColor GlassLook::accent(const Preset &preset)
{
    // Tests whether a hue is present, not its value, so a hue of 0 would still count as the
    // preset's own.
    if (preset.hue)
        return GlassPalette::fromHsl(*preset.hue, preset.sat, accentLightness);
    return GlassPalette::accent();
}

QColor GlassLook::veil(const Preset &preset)
{
    // The sign of the tone picks the tint and its size the opacity: 40 gives the warm tint at 0.1,
    // -40 the cool one at 0.1, and 0 a fully transparent veil.
    return GlassPalette::fromHex(preset.tone >= 0 ? 0xFFB060u : 0x6FA0FFu, std::abs(preset.tone) * 0.0025);
}

QColor GlassLook::stroke(GlassScheme scheme)
{
    if (SystemLook::shared().increaseContrast())
        return scheme == GlassScheme::dark ? QColor::fromRgbF(1, 1, 1, 0.4f) : QColor::fromRgbF(0, 0, 0, 0.4f);
    return GlassPalette::tokens(scheme).stroke;
}

GlassLook::GlassLook()
    : m_prefix(keyPrefix())
    , m_window(mainWindow)
    , m_defaults(&UserDefaults::standard())
{
    const UserDefaults &d = *m_defaults;
    m_theme = d.string(m_prefix + QLatin1String("theme")).value_or(systemTheme);
    const std::optional<qint64> design = d.integer(m_prefix + QLatin1String("design"));
    // The store holds 64-bit integers. A value that does not fit an int falls back to the default
    // design, as a missing one does, instead of being cut down to some other number.
    m_design = design && *design >= std::numeric_limits<int>::min() && *design <= std::numeric_limits<int>::max()
        ? int(*design)
        : defaultDesign;
    m_preset = d.string(m_prefix + QLatin1String("preset")).value_or(defaultPreset);
    m_customAccent = d.boolValue(m_prefix + QLatin1String("customAccent"));
    m_hue = d.number(m_prefix + QLatin1String("hue")).value_or(defaultHue);

    // The window's opaque background is the application's window colour, which follows the
    // appearance: restyle when it changes.
    connect(&Appearance::shared(), &Appearance::changed, this, &GlassLook::styleWindow);
}

void GlassLook::store(const QString &suffix, const QVariant &value)
{
    // With persist off only the write is skipped; the setter has already changed the member and
    // still emits its signal.
    if (m_persist)
        m_defaults->set(m_prefix + suffix, value);
}

void GlassLook::setTheme(const QString &theme)
{
    // The member changes before the signal, so slots read the new theme.
    m_theme = theme;
    store(QStringLiteral("theme"), theme);
    emit changed();
    apply();
}

void GlassLook::setDesign(int design)
{
    m_design = design;
    store(QStringLiteral("design"), qint64(design));
    emit changed();
    apply();
}

void GlassLook::setPreset(const QString &id)
{
    m_preset = id;
    store(QStringLiteral("preset"), id);
    emit changed();
    apply();
}

// Does not call apply, because the accent affects neither the appearance nor the window's
// translucency.
void GlassLook::setCustomAccent(bool on)
{
    m_customAccent = on;
    store(QStringLiteral("customAccent"), on);
    emit changed();
}

void GlassLook::setHue(double hue)
{
    // The defaults store refuses non-finite reals by removing the key; keep the hue as it was.
    if (!std::isfinite(hue))
        return;
    m_hue = hue;
    store(QStringLiteral("hue"), hue);
    emit changed();
}

void GlassLook::apply()
{
    // Any theme text other than "light" or "dark" follows the system, including an unknown one
    // read from the store.
    Appearance::Mode mode = Appearance::System;
    if (m_theme == QLatin1String("light"))
        mode = Appearance::Light;
    else if (m_theme == QLatin1String("dark"))
        mode = Appearance::Dark;
    Appearance::shared().set(mode);
    // Called directly, because a new preset can change the window's glass level while the
    // appearance mode stays the same.
    styleWindow();
}

void GlassLook::styleWindow()
{
    QWidget *window = m_window ? m_window() : nullptr;
    if (!window)
        return;
    // The provider may return a widget inside the window; the attributes and palette belong on its
    // top-level window.
    window = window->window();
    // A window can only become translucent before its native window exists; make it capable
    // once and paint an opaque background while its glass level is 0.
    if (!window->testAttribute(Qt::WA_WState_Created))
        window->setAttribute(Qt::WA_TranslucentBackground);
    // A window whose native window came first cannot let the desktop through: it stays opaque.
    const bool opaque = !(glass(GlassZone::window) > 0) || !window->testAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = window->palette();
    // Only the Window role is replaced and the rest of the palette is kept. The opaque colour
    // comes from the application's palette, since the window's own may still be transparent from
    // an earlier call.
    palette.setColor(
        QPalette::Window, opaque ? QGuiApplication::palette().color(QPalette::Window) : QColor(Qt::transparent));
    window->setPalette(palette);
    // Qt fills the window with its palette colour only while this is on; a translucent window
    // leaves the background to its content.
    window->setAutoFillBackground(opaque);
    window->update();
}

double GlassLook::glass(GlassZone zone) const
{
    // The system setting overrides every preset, so all zones turn opaque while it is on.
    if (SystemLook::shared().reduceTransparency())
        return 0;
    // Turns percent into a fraction, so the cards level of 22 becomes 0.22.
    return preset(m_preset).glass.value(zone, 0) / 100.0;
}

QColor GlassLook::accent() const
{
    // The user's hue wins over the preset's and uses a fixed saturation of 0.7, not the preset's.
    if (m_customAccent)
        return GlassPalette::fromHsl(m_hue, 0.7, accentLightness);
    return accent(current());
}

QColor GlassLook::veil() const
{
    return veil(current());
}

const GlassLook::Preset &GlassLook::current() const
{
    return preset(m_preset);
}

bool GlassLook::isDefault() const
{
    // The hue is left out, as accent() does not use it while the custom accent is off.
    return m_theme == systemTheme && m_design == defaultDesign && m_preset == defaultPreset && !m_customAccent;
}

void GlassLook::reset()
{
    // Goes through the setters, so the defaults are written to the store like any other choice,
    // and changed is emitted once per setter, four times in all.
    setTheme(systemTheme);
    setDesign(defaultDesign);
    setPreset(defaultPreset);
    setCustomAccent(false);
}
