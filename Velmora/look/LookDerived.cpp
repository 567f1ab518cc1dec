/*
 * Derives what views draw with from the look's fields: scaled sizes, fonts, role colours,
 * gradients and palettes. Colours come by two routes. Role colours, gradient() and palette(dark)
 * go through a built palette, whose maker rebuild() hands to the shared box, while pair() and
 * vivid() take the style's or own accent's colours directly. The static palette() computes one for
 * a preset from its arguments and leaves the shared box alone.
 */
#include "Velmora/look/Look.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

// Rounds to whole units after scaling: 13 at a scale of 1.1 is 14.3 and gives 14.
double Look::size(double x) const
{
    return std::round(x * m_textScale);
}

namespace {

// A font's pixel size from a scaled size. The text scale comes from stored settings, so the
// scaled size may be huge, negative or not a number: it is kept within what a font can be
// before it becomes an int, and a size that is not a number falls back to the unscaled one
// (or to the body size when that is none either).
int pixelSize(double scaled, double unscaled)
{
    constexpr double largest = 1024;
    double px = std::isnan(scaled) ? std::round(unscaled) : scaled;
    // Has to come before the clamp, which lets a NaN through, and converting that to int is
    // undefined. An infinite size needs no such step: it is clamped to 1024.
    if (std::isnan(px))
        px = 13;
    return int(std::clamp(px, 1.0, largest));
}

} // namespace

// The match is exact and case-sensitive; any other word gives the default design.
Look::FontDesign Look::fontDesign(const QString &designWord)
{
    if (designWord == QLatin1String("rounded"))
        return FontDesign::Rounded;
    if (designWord == QLatin1String("serif"))
        return FontDesign::Serif;
    if (designWord == QLatin1String("monospaced"))
        return FontDesign::Monospaced;
    return FontDesign::Default;
}

QFont Look::font(double size, QFont::Weight weight, FontDesign design) const
{
    // Default means "whatever the look has chosen", so a caller cannot use it to force the general
    // font while the look is set to serif.
    if (design == FontDesign::Default)
        design = fontDesign();
    // The font database needs a GUI application; without one the plain default font stands in.
    const bool gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    const auto system
        = [gui](QFontDatabase::SystemFont which) { return gui ? QFontDatabase::systemFont(which) : QFont(); };
    QFont f;
    switch (design) {
    case FontDesign::Default:
        f = system(QFontDatabase::GeneralFont);
        f.setStyleHint(QFont::SansSerif);
        break;
    case FontDesign::Rounded:
        // No rounded family is on every desktop: a rounded face where one is installed, else the
        // general font.
        f = system(QFontDatabase::GeneralFont);
        // The general font's own family is read before the list replaces it and goes last, as the
        // fallback when none of the named faces is installed.
        f.setFamilies(
            { QStringLiteral("Nunito"), QStringLiteral("Varela Round"), QStringLiteral("Comfortaa"), f.family() });
        f.setStyleHint(QFont::SansSerif);
        break;
    case FontDesign::Serif:
        f = QFont(QStringLiteral("serif"));
        f.setStyleHint(QFont::Serif);
        break;
    case FontDesign::Monospaced:
        f = system(QFontDatabase::FixedFont);
        f.setFamilies({ f.family(), QStringLiteral("monospace") });
        f.setStyleHint(QFont::Monospace);
        f.setFixedPitch(true);
        break;
    }
    // The parameter hides the method of the same name, hence `this->`. The unscaled size goes
    // along as the fallback for a text scale that is not a number.
    f.setPixelSize(pixelSize(this->size(size), size));
    f.setWeight(weight);
    return f;
}

double Look::backdropOpacity() const
{
    // The same lower bound that rebuild() puts on the glass when there is a picture. Up to it the
    // picture stays opaque, and above it fades: a veil of 0.5 gives 0.45, so a glass of 0.675
    // gives 0.6 and one of 0.9 gives 0.2. With a veil of 0 the bound is 0.9 itself, and the early
    // return avoids a division by zero.
    const double a = (1 - m_imageVeil) * 0.9;
    if (a >= 0.9 || m_glass <= a)
        return 1;
    return 1 - 0.8 * (m_glass - a) / (0.9 - a);
}

// A stored font id that is not in the table falls back to the default design.
Look::FontDesign Look::fontDesign() const
{
    for (const auto &row : VLTokens::fonts()) {
        if (row.id == m_fontID)
            return fontDesign(row.design);
    }
    return FontDesign::Default;
}

namespace {

// Keeps which member to read, not a colour, so the result follows whichever palette the lambda is
// handed.
VLLiveColor role(VLRGB VLPalette::*member)
{
    return vlLive([member](const VLPalette &p) { return p.*member; });
}

} // namespace

const VLLiveColor &Look::textColor()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; the other role colours here work the same way.
    static const VLLiveColor c = role(&VLPalette::text);
    return c;
}

const VLLiveColor &Look::accentColor()
{
    static const VLLiveColor c = role(&VLPalette::accent);
    return c;
}

const VLLiveColor &Look::accent2Color()
{
    static const VLLiveColor c = role(&VLPalette::accent);
    return c;
}

const VLLiveColor &Look::fillColor()
{
    static const VLLiveColor c = role(&VLPalette::fillA);
    return c;
}

const VLLiveColor &Look::fill2Color()
{
    static const VLLiveColor c = role(&VLPalette::fillA);
    return c;
}

const VLLiveColor &Look::surfaceColor()
{
    static const VLLiveColor c = role(&VLPalette::bg);
    return c;
}

const VLLiveColor &Look::raisedColor()
{
    static const VLLiveColor c = role(&VLPalette::bg);
    return c;
}

const VLLiveColor &Look::lineColor()
{
    static const VLLiveColor c = role(&VLPalette::bg);
    return c;
}

const VLLiveColor &Look::dimColor()
{
    return vlDim();
}

const VLLiveColor &Look::faintColor()
{
    return vlFaint();
}

std::pair<QColor, QColor> Look::pair(const std::optional<QString> &style) const
{
    // A style named by the caller wins over the own accent; the accent counts only when the
    // current look is asked for.
    if (style)
        return pair(*style, m_hue);
    if (m_ownAccent) {
        const VLRGB a = VLRGB::fromHex(*m_ownAccent);
        return { a.color(), partner(a).color() };
    }
    return pair(m_style, m_hue);
}

std::pair<QColor, QColor> Look::pair(const QString &style, double hue)
{
    // Only this style uses the hue. At 0.95 the second colour's hue is 1.06, which wraps to 0.06.
    if (style == QLatin1String("custom")) {
        const auto [a, b] = rgbPair(style, hue);
        return { a.color(), b.color() };
    }
    // The extra styles first, then the main ones, else the first main style.
    for (const auto *table : { &VLTokens::extra(), &VLTokens::styles() }) {
        for (const auto &row : *table) {
            if (row.id == style)
                return { row.a, row.b };
        }
    }
    // Relies on the main style table having at least one row.
    const auto &first = VLTokens::styles().front();
    return { first.a, first.b };
}

namespace {

// Top-leading to bottom-trailing corner of whatever it fills.
QLinearGradient diagonal(const QColor &from, const QColor &to)
{
    QLinearGradient g(0, 0, 1, 1);
    // Makes the corners 0 and 1 mean fractions of the filled shape; without it the gradient would
    // span a single unit.
    g.setCoordinateMode(QGradient::ObjectBoundingMode);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    return g;
}

} // namespace

QLinearGradient Look::gradient(bool dark) const
{
    return diagonal(fillColor().resolve(dark), fill2Color().resolve(dark));
}

// Needs no dark flag because the pair does not depend on light or dark.
QLinearGradient Look::vivid() const
{
    const auto [a, b] = pair();
    return diagonal(a, b);
}

VLLiveColor Look::readable(const QColor &background, double soft) const
{
    return vlReadable(VLRGB::fromColor(background), soft);
}

// While m_holding is set, apply() returns before rebuild(), so field changes do not reach this
// palette yet.
VLPalette Look::palette(bool dark) const
{
    return VLPaletteBox::shared().palette(dark);
}

VLPalette Look::palette(
    const VLPreset &preset, bool dark, const QString &style, double hue, double glass, double tint, double contrast)
{
    // A preset without a style borrows the style, hue, glass and tint passed in; its own accent,
    // background, ink and contrast count either way.
    const bool own = !preset.style.isEmpty();
    auto [a, b] = own ? rgbPair(preset.style, preset.hue) : rgbPair(style, hue);
    if (preset.accent) {
        a = VLRGB::fromHex(*preset.accent);
        b = partner(a);
    }
    const bool image = preset.image && !preset.image->isEmpty();
    double g = own ? preset.glass : glass;
    const double t = own ? preset.tint : tint;
    if (image) {
        // A picture sets a minimum glass: a preset glass of 0.2 with a veil of 0.6 is raised to
        // 0.36. Without a veil the 0.45 equals a veil of 0.5.
        const double v = preset.veil ? (1 - *preset.veil) * 0.9 : 0.45;
        g = std::max(preset.glass, v);
    }
    std::optional<VLRGB> ownBg;
    if (preset.bg)
        ownBg = VLRGB::fromHex(*preset.bg);
    std::optional<VLRGB> ownInk;
    if (preset.ink)
        ownInk = VLRGB::fromHex(*preset.ink);
    return VLPalette::make(a, b, dark, g, t, preset.contrast.value_or(contrast), false, ownBg, ownInk, image);
}

// Taken from the shared box's scrim rather than from m_glass: a scrim of 0.7 gives 0.3.
double Look::glassOn() const
{
    return 1 - VLPaletteBox::shared().l().scrim;
}
