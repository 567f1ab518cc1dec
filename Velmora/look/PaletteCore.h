#pragma once

#include <array>
#include <span>

struct VLRGB;

// Colour functions over plain number triples: sRGB <-> OKLCH with gamut mapping, WCAG 2
// luminance and contrast, and the darkness test for an own background colour.
//
// An sRGB triple is (r, g, b) in 0...1, gamma encoded. An OKLCH triple is (L, C, h): OKLab
// lightness (0 black ... 1 white), chroma (0 grey, about 0.4 at most inside sRGB) and the hue
// angle in radians as atan2 gives it (-pi ... pi).
//
// Everything here is pure, allocation free and callable from any thread.
namespace VLPaletteCore {

using Triple = std::array<double, 3>;

// sRGB transfer (IEC 61966-2-1): gamma-encoded channel to linear light and back.
double decode(double c);
double encode(double x);

// sRGB triple to OKLCH triple (published OKLab matrices, real cube root, C by hypot).
Triple to_lch(const Triple &rgb);

// OKLCH to an sRGB triple inside 0...1. L is clamped to 0...1; while the linear result leaves
// -0.0005...1.0005 the chroma is multiplied by 0.92 (at most 23 times); L and h never change.
Triple from_lch(double L, double C, double h);

// WCAG 2 relative luminance of an sRGB triple.
double lum(const Triple &rgb);

// WCAG 2 contrast ratio of two luminances, 1...21.
double ratio(double lumA, double lumB);

// Lowest WCAG 2 contrast of `rgb` against each sample; 99 when there are no samples.
double worst(const Triple &rgb, std::span<const Triple> samples);
double worst(const Triple &rgb, std::span<const VLRGB> samples);

// 1 when the colour's relative luminance is below 0.179 (it calls for a dark theme), else 0.
// A number on purpose: callers compare it with 1.
double own_dark(const Triple &rgb);

} // namespace VLPaletteCore
