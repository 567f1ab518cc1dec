/*
 * Builds the module's colours from two notations, packed hexadecimal and HSL, and hands out a
 * fixed token set for each scheme. The sets are function-local statics, built on first use and
 * returned by reference, so callers may keep the reference.
 */
#include "OrlinGlass/GlassPalette.h"

#include <algorithm>
#include <cmath>

namespace GlassPalette {

QColor fromHex(quint32 rgb, double alpha)
{
    return QColor::fromRgbF(float(((rgb >> 16) & 0xFF) / 255.0), float(((rgb >> 8) & 0xFF) / 255.0),
        float((rgb & 0xFF) / 255.0), float(std::clamp(alpha, 0.0, 1.0)));
}

QColor fromHsl(double hue, double saturation, double lightness)
{
    if (!std::isfinite(hue))
        hue = 0;
    const double s = std::isfinite(saturation) ? std::clamp(saturation, 0.0, 1.0) : 0.0;
    const double l = std::isfinite(lightness) ? std::clamp(lightness, 0.0, 1.0) : 0.0;
    // Wraps the hue to 0…360, 360 excluded, and turns it into a sector number with a fraction. The
    // inner fmod keeps the sign, hence the added 360 and second fmod: −30 becomes 330 and then
    // 5.5, while 360 becomes 0.
    const double h = std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0) / 60.0;
    // c is the strongest channel's height above the weakest, x the middle channel's, and m lifts
    // all three to the lightness. For hue −30, saturation 1 and lightness 0.5: c = 1, x = 0.5, m =
    // 0, and the last sector gives red 1, green 0, blue 0.5.
    const double c = s * (1 - std::abs(2 * l - 1));
    const double x = c * (1 - std::abs((h - 2 * std::trunc(h / 2)) - 1));
    const double m = l - c / 2;
    double r = 0, g = 0, b = 0;
    switch (int(h)) {
    case 0:
        r = c, g = x;
        break;
    case 1:
        r = x, g = c;
        break;
    case 2:
        g = c, b = x;
        break;
    case 3:
        g = x, b = c;
        break;
    case 4:
        r = x, b = c;
        break;
    default:
        r = c, b = x;
        break;
    }
    return QColor::fromRgbF(float(r + m), float(g + m), float(b + m), 1.0f);
}

QColor accent()
{
    return fromHex(0x3D7BFFu);
}

QColor accent2()
{
    return fromHex(0x1FD1A8u);
}

QColor accent3()
{
    return fromHex(0x3DB0FFu);
}

const Tokens &light()
{
    // Filled by position, so the order must follow the fields of Tokens. Opacities are written as
    // bytes over 255: 0x1A / 255 is about 0.10.
    static const Tokens tokens {
        fromHex(0xECECF1u),
        fromHex(0xFFFFFFu),
        fromHex(0x1D1D1Fu),
        fromHex(0x6E6E73u),
        fromHex(0xF5F5F7u),
        fromHex(0xEEF0F6u),
        fromHex(0x3C3C43u, 0x1A / 255.0),
        fromHex(0xFFFFFFu, 0x59 / 255.0),
        fromHex(0x3C3C43u, 0x29 / 255.0),
    };
    return tokens;
}

const Tokens &dark()
{
    static const Tokens tokens {
        fromHex(0x0B1020u),
        fromHex(0x161F36u),
        fromHex(0xF2F4FAu),
        fromHex(0x98A2BDu),
        fromHex(0x0F1628u),
        fromHex(0x070B16u),
        fromHex(0xFFFFFFu, 0x1F / 255.0),
        fromHex(0xFFFFFFu, 0x26 / 255.0),
        fromHex(0xFFFFFFu, 0x1F / 255.0),
    };
    return tokens;
}

const Tokens &tokens(GlassScheme scheme)
{
    return scheme == GlassScheme::dark ? dark() : light();
}

} // namespace GlassPalette
