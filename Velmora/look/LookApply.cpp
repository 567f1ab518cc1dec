#include "Velmora/look/Look.h"

#include "Velmora/look/LookImages.h"
#include "platform/Appearance.h"
#include "platform/UserDefaults.h"

#include <QGuiApplication>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace {

// Removes the whole part and keeps the sign: 1.05 gives 0.05.
double frac(double x)
{
    return std::fmod(x, 1.0);
}

} // namespace

void Look::apply()
{
    if (m_holding)
        return;
    rebuild();
    // Tools and model tests have no GUI application: the appearance is left alone there.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        const QString shown = shownTheme();
        Appearance::Mode mode = Appearance::System;
        if (shown == QLatin1String("light"))
            mode = Appearance::Light;
        else if (shown == QLatin1String("dark"))
            mode = Appearance::Dark;
        Appearance::shared().set(mode);
    }
    if (m_onApply)
        m_onApply();
}

// The second accent made from the first: the OKLCH hue turned by 0.7 radians, same lightness
// and chroma, brought back into sRGB.
VLRGB Look::partner(const VLRGB &a)
{
    const auto lch = VLPaletteCore::to_lch(a.triple());
    return VLRGB::fromTriple(VLPaletteCore::from_lch(lch[0], lch[1], lch[2] + 0.7));
}

void Look::rebuild()
{
    // Plain variables, not structured bindings: clang before 16 cannot capture those in a lambda.
    const std::pair<VLRGB, VLRGB> pair = rgbPair(m_style, m_hue);
    VLRGB a = pair.first;
    VLRGB b = pair.second;
    if (m_ownAccent) {
        a = VLRGB::fromHex(*m_ownAccent);
        b = partner(a);
    }
    // A background picture makes the window at least as see-through as its veil allows.
    const double glass = m_image ? std::max(m_glass, (1 - m_imageVeil) * 0.9) : m_glass;
    std::optional<VLRGB> ownBg;
    if (m_ownBg)
        ownBg = VLRGB::fromHex(*m_ownBg);
    std::optional<VLRGB> ownInk;
    if (m_ownInk)
        ownInk = VLRGB::fromHex(*m_ownInk);
    const bool image = m_image.has_value();
    // Worked out when something first draws with them: a start in the menu bar sets the look
    // field by field and may show no view for a long while.
    VLPaletteBox::shared().setMaker([a, b, glass, tint = m_tint, contrast = m_contrast, ownBg, ownInk, image] {
        return std::make_pair(VLPalette::make(a, b, false, glass, tint, contrast, false, ownBg, ownInk, image),
            VLPalette::make(a, b, true, glass, tint, contrast, false, ownBg, ownInk, image));
    });
}

QString Look::shownTheme() const
{
    if (m_ownBg)
        return VLPaletteCore::own_dark(VLRGB::fromHex(*m_ownBg).triple()) == 1 ? QStringLiteral("dark")
                                                                               : QStringLiteral("light");
    if (m_theme != QLatin1String("auto"))
        return m_theme;
    return m_daylight ? QStringLiteral("light") : QStringLiteral("dark");
}

std::optional<Look::ColorScheme> Look::colorScheme() const
{
    const QString shown = shownTheme();
    if (shown == QLatin1String("light"))
        return ColorScheme::Light;
    if (shown == QLatin1String("dark"))
        return ColorScheme::Dark;
    return std::nullopt;
}

void Look::configure(const QString &app)
{
    const auto &apps = VLTokens::apps();
    const auto row = apps.constFind(app);
    if (row == apps.constEnd())
        return;
    m_defaults = row->defaults;
    m_presets = row->presets;
    m_appName = row->name;
    emit changed();
    // An app that never stored a look starts with its own: each field is written and applied
    // on its own, not as one batch.
    if (!m_d.string(key(Field::Style))) {
        setStyle(m_defaults.style);
        setHue(m_defaults.hue);
        setGlass(m_defaults.glass);
        setTint(m_defaults.tint);
        setTheme(m_defaults.theme);
    }
    pullEnvironment(true);
}

VLRGB Look::hsv(double h, double s, double v)
{
    const auto channel = [&](double n) {
        const double k = std::fmod(n + 6 * h, 6.0);
        return v - v * s * std::max(0.0, std::min({ k, 4 - k, 1.0 }));
    };
    return VLRGB(channel(5), channel(3), channel(1));
}

std::pair<VLRGB, VLRGB> Look::rgbPair(const QString &style, double hue)
{
    if (style == QLatin1String("custom"))
        return { hsv(hue, 0.62, 0.96), hsv(frac(hue + 0.11), 0.55, 0.93) };
    const VLStyle *row = nullptr;
    for (const auto *table : { &VLTokens::styles(), &VLTokens::extra() }) {
        for (const auto &s : *table) {
            if (s.id == style) {
                row = &s;
                break;
            }
        }
        if (row)
            break;
    }
    if (!row)
        row = &VLTokens::styles().front();
    return { VLRGB::fromHex(row->hexA), VLRGB::fromHex(row->hexB) };
}

void Look::loadBackdrop()
{
    m_backdrop = QImage();
    if (!m_image)
        return;
    const auto file = VLLookImages::url(*m_image);
    if (!file)
        return;
    QImageReader reader(*file);
    m_backdrop = reader.read(); // a null image when the file is no picture
}
