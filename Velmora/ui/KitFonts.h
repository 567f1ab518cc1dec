#pragma once

#include <QFont>

// Fonts of the kit, always set by pixel size (the platform's points are our logical pixels) so that
// a text looks the same size whatever the screen's dots per inch.
namespace VLKitFonts {

// The platform's text styles that views ask for by role rather than by size.
enum class TextStyle { Body, Caption, Caption2 };

// Size in logical pixels of a text style: body 13, caption 10, caption 2 10 (medium weight).
int pixels(TextStyle style);

// A look font size: size × text scale, to the nearest whole pixel (halves away from zero), at
// least 1.
int scaledPixels(double size, double textScale);

// The system font at a pixel size and weight (not scaled by the look).
QFont system(int pixelSize, QFont::Weight weight = QFont::Normal);

// The system font of a text style.
QFont system(TextStyle style);

} // namespace VLKitFonts
