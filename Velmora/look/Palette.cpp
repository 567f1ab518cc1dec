#include "Velmora/look/Palette.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using VLPaletteCore::from_lch;
using VLPaletteCore::to_lch;

VLRGB fromLch(double L, double C, double h)
{
    return VLRGB::fromTriple(from_lch(L, C, h));
}

// Glass, tint and contrast are levels from 0 to 1. They may come from stored settings, so a
// value out of range is brought into it, and one that is not a number counts as 0.
double level(double value)
{
    return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

// Opacity rises to 1 in about 25 steps and tint falls to 0 in at most 50; the cap only guards
// against a rounding surprise.
constexpr int kMostPasses = 100;

} // namespace

VLPalette VLPalette::make(const VLRGB &a, const VLRGB &b, bool dark, double glass, double tint, double contrast,
    bool flat, const std::optional<VLRGB> &ownBg, const std::optional<VLRGB> &ownText, bool image)
{
    const VLPaletteRules rules;
    glass = level(glass);
    tint = level(tint);
    contrast = level(contrast);

    // An own background decides the appearance by itself.
    const bool D = ownBg ? ownBg->luminance() < 0.179 : dark;

    const std::array<VLRGB, 6> statusBase {
        VLRGB::fromHex(u"#34C759"),
        VLRGB::fromHex(u"#FFCC00"),
        VLRGB::fromHex(u"#FF3B30"),
        VLRGB::fromHex(u"#8E8E93"),
        VLRGB::fromHex(u"#0A84FF"),
        VLRGB::fromHex(u"#AF52DE"),
    };

    const VLPaletteRules::Tone &tone = D ? rules.dark : rules.light;
    const VLRGB darkExtreme = image ? VLRGB(0, 0, 0) : VLRGB::fromHex(tone.lo);
    const VLRGB lightExtreme = image ? VLRGB::white() : VLRGB::fromHex(tone.hi);

    // Neutrals carry a faint cast of the first style colour's hue; an almost grey style colour
    // gets less of it.
    const auto lchA = to_lch(a.triple());
    const double ha = lchA[2];
    const double k = lchA[1] <= 0.06 ? tone.chroma * 0.4 : tone.chroma;

    VLRGB bg = fromLch(tone.bg, k, ha);
    VLRGB surface = fromLch(tone.surface, k, ha);
    VLRGB raised = fromLch(tone.raised, k, ha);
    VLRGB textStart = fromLch(tone.text, 0.6 * k, ha);
    VLRGB dimStart = fromLch(tone.dim, k, ha);
    VLRGB faintStart = fromLch(tone.faint, k, ha);

    if (ownBg) {
        // Keep the own background's hue and chroma, dark enough for a dark palette or light
        // enough for a light one; surface and raised keep their usual distance from it.
        const auto o = to_lch(ownBg->triple());
        const double L = D ? std::min(o[0], 0.39) : std::max(o[0], 0.832);
        bg = fromLch(L, o[1], o[2]);
        surface = fromLch(tone.surface + L - tone.bg, o[1], o[2]);
        raised = fromLch(tone.raised + L - tone.bg, o[1], o[2]);
    }
    if (ownText) {
        const auto t = to_lch(ownText->triple());
        textStart = *ownText;
        dimStart = fromLch(tone.dim + t[0] - tone.text, t[1], t[2]);
        faintStart = fromLch(tone.faint + t[0] - tone.text, t[1], t[2]);
    }

    const double c = contrast;
    const double base = rules.text + (rules.textMax - rules.text) * c;
    const double textNeed = rules.ink + (rules.inkMax - rules.ink) * c;
    const double dimNeed = base + 2 * rules.margin;
    const double faintNeed = base + rules.margin;
    const double accentNeed = base + rules.soft;

    double g = std::min(glass / 0.9, 1.0);
    VLRGBList backdrop;
    if (flat && !image) {
        g = rules.flatBase + (1 - rules.flatBase) * g;
        backdrop = { bg, a.over(bg, 0.42), b.over(bg, 0.38) };
    } else {
        backdrop = { darkExtreme, lightExtreme };
    }

    double op = 1 - (0.5 - 0.35 * c) * g;
    double t = tint;
    const bool up = D;

    VLRGBList samples;
    VLFound text, dim, faint, accent;
    for (int pass = 1;; ++pass) {
        // Samples: the page over each backdrop colour, tinted towards each style colour; then
        // cards (surface) and controls (raised) over each of those.
        VLRGBList baseSamples;
        baseSamples.reserve(backdrop.size() * 2);
        for (const VLRGB &e : backdrop) {
            const VLRGB p = bg.over(e, op);
            baseSamples.push_back(a.over(p, t));
            baseSamples.push_back(b.over(p, t));
        }
        samples.clear();
        samples.reserve(baseSamples.size() * 3);
        samples.insert(samples.end(), baseSamples.begin(), baseSamples.end());
        for (const VLRGB &s : baseSamples)
            samples.push_back(surface.over(s, rules.panel));
        for (const VLRGB &s : baseSamples)
            samples.push_back(raised.over(s, rules.panel));

        text = textStart.ensure(samples, textNeed, up);
        dim = dimStart.ensure(samples, dimNeed, up);
        faint = faintStart.ensure(samples, faintNeed, up);
        accent = a.ensure(samples, accentNeed, up);
        if ((text.met && dim.met && faint.met && accent.met) || pass == kMostPasses)
            break;
        // Unreachable targets: make the panels more opaque first, then take tint away.
        if (op < 0.999)
            op = std::min(op + 0.02, 1.0);
        else if (t > 0)
            t = std::max(t - 0.02, 0.0);
        else
            break;
    }

    VLPalette p;
    p.bg = bg;
    p.surface = surface;
    p.raised = raised;
    p.text = text.color;
    p.dim = dim.color;
    p.faint = faint.color;
    p.accent = accent.color;
    p.accent2 = b.ensure(samples, accentNeed, up).color;
    // Fills sit under white text whatever the appearance, so they only ever darken.
    p.fillA = a.ensureWhite(rules.onFill);
    p.fillB = b.ensureWhite(rules.onFill);
    p.line = bg.ensure(samples, rules.control, up).color;
    p.good = statusBase[0].ensure(samples, accentNeed, up).color;
    p.warn = statusBase[1].ensure(samples, accentNeed, up).color;
    p.bad = statusBase[2].ensure(samples, accentNeed, up).color;
    p.idle = statusBase[3].ensure(samples, accentNeed, up).color;
    p.info = statusBase[4].ensure(samples, accentNeed, up).color;
    p.busy = statusBase[5].ensure(samples, accentNeed, up).color;
    p.scrim = op;
    p.tintOn = t;
    p.samples = std::move(samples);
    return p;
}

double VLPalette::worst(const VLRGB &c) const
{
    if (samples.empty())
        return 21;
    double lowest = c.contrast(samples.front());
    for (const VLRGB &s : samples)
        lowest = std::min(lowest, c.contrast(s));
    return lowest;
}
