/*
 * Turns hex text, platform colours and plain doubles into one colour value and back, and searches
 * for a lighter or darker shade that reaches a wanted contrast. Text and platform colours are
 * reduced to three finite doubles on the way in. Output goes through a byte per channel or a
 * platform colour. Luminance, contrast and the OKLCH conversions are delegated to `VLPaletteCore`,
 * with `triple` and `fromTriple` as the bridge.
 */
#include "Velmora/look/VLRGB.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

// Used both when a colour is built and when it is written out, because the channels are public and
// can be assigned a NaN or infinity after construction.
double finiteOrZero(double v)
{
    return std::isfinite(v) ? v : 0;
}

int hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// One signed 64-bit hexadecimal integer: an optional sign, at least one digit, nothing else
// (no spaces, no "0x"); a value outside the 64-bit range does not parse.
std::optional<std::int64_t> parseHex64(QStringView s)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    if (i == s.size())
        return std::nullopt;
    // The magnitude may reach 2^63 only for a negative number.
    const std::uint64_t limit
        = negative ? std::uint64_t(1) << 63 : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    std::uint64_t magnitude = 0;
    for (; i < s.size(); ++i) {
        const int d = hexDigit(s[i].unicode());
        if (d < 0)
            return std::nullopt;
        // Tested before multiplying, so the unsigned value cannot wrap. Without a sign,
        // "7FFFFFFFFFFFFFFF" passes, while "8000000000000000" stops at its last digit: 2^59 is
        // above (2^63 - 1) / 16, which rounds down to 2^59 - 1.
        if (magnitude > (limit - std::uint64_t(d)) / 16)
            return std::nullopt;
        magnitude = magnitude * 16 + std::uint64_t(d);
    }
    // Two's complement negation in unsigned arithmetic keeps the low bits a signed parse has.
    const std::uint64_t bits = negative ? ~magnitude + 1 : magnitude;
    return static_cast<std::int64_t>(bits);
}

// NaN has to go before the clamp, which would let it through to `lround`. For example, 0.5 gives
// 127.5 and so 128.
int channelByte(double c)
{
    return int(std::lround(std::clamp(finiteOrZero(c), 0.0, 1.0) * 255));
}

} // namespace

VLRGB::VLRGB(double red, double green, double blue)
    : r(finiteOrZero(red))
    , g(finiteOrZero(green))
    , b(finiteOrZero(blue))
{ }

VLRGB VLRGB::fromHex(QAnyStringView text)
{
    const QString s = text.toString();
    QStringView digits(s);
    if (digits.startsWith(u'#'))
        digits = digits.mid(1);
    // Bits above the low 24 are ignored, so "#FF8C6BFF" equals "#8C6BFF", and "-1" has all bits
    // set and gives white.
    const std::uint64_t v = static_cast<std::uint64_t>(parseHex64(digits).value_or(0));
    return { double((v >> 16) & 0xFF) / 255, double((v >> 8) & 0xFF) / 255, double(v & 0xFF) / 255 };
}

VLRGB VLRGB::fromColor(const QColor &color)
{
    if (!color.isValid())
        return { 0.5, 0.5, 0.5 };
    // Extended-range colours can hold infinities that the conversion to sRGB would quietly clamp
    // into a real-looking colour; treat them as unconvertible.
    if (color.spec() == QColor::ExtendedRgb
        && !(std::isfinite(color.redF()) && std::isfinite(color.greenF()) && std::isfinite(color.blueF())))
        return { 0.5, 0.5, 0.5 };
    const QColor srgb = color.toRgb();
    const double red = srgb.redF();
    const double green = srgb.greenF();
    const double blue = srgb.blueF();
    if (!srgb.isValid() || !std::isfinite(red) || !std::isfinite(green) || !std::isfinite(blue))
        return { 0.5, 0.5, 0.5 };
    return { red, green, blue };
}

QString VLRGB::hex() const
{
    return QString::asprintf("#%02X%02X%02X", channelByte(r), channelByte(g), channelByte(b));
}

QColor VLRGB::color() const
{
    return QColor::fromRgbF(float(finiteOrZero(r)), float(finiteOrZero(g)), float(finiteOrZero(b)), 1.0f);
}

double VLRGB::luminance() const
{
    return VLPaletteCore::lum(triple());
}

double VLRGB::contrast(const VLRGB &other) const
{
    return VLPaletteCore::ratio(luminance(), other.luminance());
}

// The mix is done on gamma-encoded values: white over black with `a` 0.25 gives 0.25 in each
// channel.
VLRGB VLRGB::over(const VLRGB &base, double a) const
{
    return { a * r + (1 - a) * base.r, a * g + (1 - a) * base.g, a * b + (1 - a) * base.b };
}

VLFound VLRGB::ensure(std::span<const VLRGB> on, double need, bool up) const
{
    constexpr int maxEvaluations = 101;
    constexpr double step = 0.01;
    const VLPaletteCore::Triple lch = VLPaletteCore::to_lch(triple());
    const double C = lch[1];
    const double h = lch[2];
    double L = lch[0];
    VLPaletteCore::Triple rgb {};
    // The test comes before the move, so a colour that already passes keeps its lightness. From a
    // start within 0...1, a hundred steps of 0.01 span the range.
    for (int i = 0; i < maxEvaluations; ++i) {
        rgb = VLPaletteCore::from_lch(L, C, h);
        if (VLPaletteCore::worst(rgb, on) >= need)
            return { fromTriple(rgb), true };
        if (up) {
            if (L >= 1)
                break;
            // Clamping makes the end itself a candidate: 0.995 goes to 1, which is tested before
            // the loop stops.
            L = std::min(L + step, 1.0);
        } else {
            if (L <= 0)
                break;
            L = std::max(L - step, 0.0);
        }
    }
    return { fromTriple(rgb), false };
}

// Drops the `met` flag, so a caller cannot tell an unreachable `need`, such as one above 21, from
// success.
VLRGB VLRGB::ensureWhite(double need) const
{
    const VLRGB white = VLRGB::white();
    return ensure(std::span<const VLRGB>(&white, 1), need, false).color;
}
