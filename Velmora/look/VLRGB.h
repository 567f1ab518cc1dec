#pragma once

#include "Velmora/look/PaletteCore.h"

#include <QAnyStringView>
#include <QColor>
#include <QString>

#include <span>
#include <vector>

struct VLFound;

// A plain sRGB colour (gamma encoded, not linear light) with three double channels, each
// nominally 0...1. Channels are never clamped on assignment; `hex` and `color` clamp or pass
// them on as documented. Equality is exact, channel by channel.
struct VLRGB {
    double r = 0;
    double g = 0;
    double b = 0;

    VLRGB() = default;
    // The three channels as given; a non-finite channel (NaN, +-inf) is stored as 0 so that it
    // can never reach an integer conversion later.
    VLRGB(double red, double green, double blue);

    // From hexadecimal text: one leading "#" is dropped, the rest must be one signed 64-bit
    // hexadecimal integer (optional "+" or "-", then digits, nothing else). Bits 16-23, 8-15 and
    // 0-7 of it are red, green and blue over 255, so "#8C6BFF" is (140, 107, 255)/255 and
    // "#FFF" is (0, 15, 255)/255. Empty or unparsable text gives black.
    static VLRGB fromHex(QAnyStringView text);

    // From a platform colour, converted to sRGB. An invalid colour, or one whose components are
    // not finite numbers, gives mid grey (0.5, 0.5, 0.5).
    static VLRGB fromColor(const QColor &color);

    static VLRGB white() { return { 1, 1, 1 }; }

    VLPaletteCore::Triple triple() const { return { r, g, b }; }
    static VLRGB fromTriple(const VLPaletteCore::Triple &t) { return { t[0], t[1], t[2] }; }

    // "#RRGGBB", upper case: each channel clamped to 0...1, times 255, rounded half away from
    // zero. A non-finite channel counts as 0.
    QString hex() const;

    // The platform colour with these channels (sRGB) and opacity 1.
    QColor color() const;

    // WCAG 2 relative luminance.
    double luminance() const;

    // WCAG 2 contrast ratio against another colour, 1...21, symmetric.
    double contrast(const VLRGB &other) const;

    // This colour laid over `base` with opacity `a`: a * self + (1 - a) * base, per channel.
    // `a` is not clamped.
    VLRGB over(const VLRGB &base, double a) const;

    // Moves the colour in OKLab lightness, in steps of 0.01 and one way only (up: lighter, else
    // darker), until its worst contrast against every sample reaches `need`; at most 101
    // evaluations. Chroma and hue stay those of the start colour (gamut mapping may shorten the
    // chroma). Unmet, the colour at the last lightness reached comes back with `met` false. With
    // no samples the start colour (through OKLCH) comes back at once, met.
    VLFound ensure(std::span<const VLRGB> on, double need, bool up) const;

    // The same search against white alone, always darkening; only the colour is returned.
    VLRGB ensureWhite(double need) const;

    friend bool operator==(const VLRGB &, const VLRGB &) = default;
};

// The result of a lightness search: the colour where the search stopped and whether the needed
// contrast was reached there.
struct VLFound {
    VLRGB color;
    bool met = false;
};

using VLRGBList = std::vector<VLRGB>;
