/*
 * Turns text styles and look sizes into pixel sizes, and those into the system's general font at a
 * given weight.
 */
#include "Velmora/ui/KitFonts.h"

#include <QFontDatabase>

#include <algorithm>
#include <cmath>

namespace VLKitFonts {

int pixels(TextStyle style)
{
    switch (style) {
    case TextStyle::Body:
        return 13;
    case TextStyle::Caption:
    case TextStyle::Caption2:
        return 10;
    }
    return 13;
}

int scaledPixels(double size, double textScale)
{
    const double px = std::round(size * textScale); // std::round rounds halves away from zero
    // Qt refuses pixel sizes of 0 or less, so a tiny size or a zero scale still gives 1.
    return std::max(1, int(px));
}

QFont system(int pixelSize, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(std::max(1, pixelSize));
    font.setWeight(weight);
    return font;
}

QFont system(TextStyle style)
{
    return system(pixels(style), style == TextStyle::Caption2 ? QFont::Medium : QFont::Normal);
}

} // namespace VLKitFonts
