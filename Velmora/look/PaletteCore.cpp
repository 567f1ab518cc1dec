/*
 * Converts between gamma-encoded sRGB and OKLCH and measures contrast, with linear light as the
 * common middle step. Going to OKLCH decodes the channels and applies the matrices; coming back
 * shrinks the chroma until the colour fits sRGB, then clamps and encodes. The contrast functions
 * weight the same decoded channels into a luminance and compare luminances in pairs.
 */
#include "Velmora/look/PaletteCore.h"

#include "Velmora/look/VLRGB.h"

#include <algorithm>
#include <cmath>

namespace VLPaletteCore {

namespace {

// The linear result counts as inside sRGB within this slack, so that rounding noise at the
// gamut's edge does not cost chroma.
constexpr double gamutSlack = 0.0005;
// Together these bound the search: 0.92 to the power 23 is about 0.147, so a chroma of 0.4 ends no
// lower than about 0.059. Clamping deals with whatever still lies outside.
constexpr double chromaStep = 0.92;
constexpr int maxReductions = 23;

bool inGamut(const Triple &lin)
{
    return std::all_of(lin.begin(), lin.end(), [](double c) { return c >= -gamutSlack && c <= 1 + gamutSlack; });
}

// OKLab (L, a, b) to linear sRGB, with the published inverse matrices.
Triple labToLinear(double L, double a, double b)
{
    // Cubing undoes the cube root taken in to_lch. It keeps the sign, so a colour outside the
    // gamut yields negative channels that inGamut can detect.
    const double l_ = L + 0.3963377774 * a + 0.2158037573 * b;
    const double m_ = L - 0.1055613458 * a - 0.0638541728 * b;
    const double s_ = L - 0.0894841775 * a - 1.2914855480 * b;
    const double l = l_ * l_ * l_;
    const double m = m_ * m_ * m_;
    const double s = s_ * s_ * s_;
    return {
        +4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
        -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
        -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s,
    };
}

double clampUnit(double v)
{
    // NaN would pass std::clamp unchanged; the result must stay a colour.
    if (!(v >= 0))
        return 0;
    return v > 1 ? 1 : v;
}

double lumOf(const Triple &s)
{
    return lum(s);
}

double lumOf(const VLRGB &s)
{
    return lum(s.triple());
}

// White (luminance 1) against samples of luminance 0 and 0.18 gives 21 and 1.05 / 0.23, about
// 4.57, so the result is 4.57. With no samples, 99 exceeds the highest real ratio, 21, and so
// passes any contrast target.
template<typename Sample> double worstOf(const Triple &rgb, std::span<const Sample> samples)
{
    if (samples.empty())
        return 99;
    const double own = lum(rgb);
    double lowest = 0;
    bool first = true;
    for (const Sample &s : samples) {
        const double c = ratio(own, lumOf(s));
        if (first || c < lowest)
            lowest = c;
        first = false;
    }
    return lowest;
}

} // namespace

double decode(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double encode(double x)
{
    // Both branches meet near 0.04045, the threshold decode uses. Negative input takes the linear
    // branch, so pow never sees it.
    return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
}

Triple to_lch(const Triple &rgb)
{
    const double r = decode(rgb[0]);
    const double g = decode(rgb[1]);
    const double b = decode(rgb[2]);
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    const double L = 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s;
    const double A = 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s;
    const double B = 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s;
    // For a grey, A and B are close to zero, so the angle is rounding noise and carries no hue.
    return { L, std::hypot(A, B), std::atan2(B, A) };
}

Triple from_lch(double L, double C, double h)
{
    L = std::clamp(L, 0.0, 1.0);
    const double cosH = std::cos(h);
    const double sinH = std::sin(h);
    Triple lin = labToLinear(L, C * cosH, C * sinH);
    // The test precedes the first reduction, so a colour that already fits keeps its full chroma.
    // One that needs less than 0.26 goes from 0.3 through 0.276 to about 0.254 in two steps.
    for (int i = 0; i < maxReductions && !inGamut(lin); ++i) {
        C *= chromaStep;
        lin = labToLinear(L, C * cosH, C * sinH);
    }
    return { encode(clampUnit(lin[0])), encode(clampUnit(lin[1])), encode(clampUnit(lin[2])) };
}

double lum(const Triple &rgb)
{
    return 0.2126 * decode(rgb[0]) + 0.7152 * decode(rgb[1]) + 0.0722 * decode(rgb[2]);
}

double ratio(double lumA, double lumB)
{
    const double hi = std::max(lumA, lumB);
    const double lo = std::min(lumA, lumB);
    return (hi + 0.05) / (lo + 0.05);
}

double worst(const Triple &rgb, std::span<const Triple> samples)
{
    return worstOf<Triple>(rgb, samples);
}

double worst(const Triple &rgb, std::span<const VLRGB> samples)
{
    return worstOf<VLRGB>(rgb, samples);
}

double own_dark(const Triple &rgb)
{
    // Near 0.179 black and white text contrast equally: 1.05 / 0.229 and 0.229 / 0.05 are both
    // about 4.58. Below it white reads better. The limit itself counts as light.
    return lum(rgb) < 0.179 ? 1 : 0;
}

} // namespace VLPaletteCore
