#pragma once

#include <QColor>

// The colour scheme a glass view is drawn in.
enum class GlassScheme { light, dark };

// The glass module's fixed colours (three accents and a token set per colour scheme) and the two
// colour constructors its colours are built with.
namespace GlassPalette {

// Colour from a hexadecimal RRGGBB value (low 24 bits) and an opacity, in sRGB.
QColor fromHex(quint32 rgb, double alpha = 1.0);

// Colour from hue in degrees (any finite value; −30 reads as 330), saturation and lightness
// (0 to 1), opacity 1. A hue that is not a finite number is read as 0.
QColor fromHsl(double hue, double saturation, double lightness);

struct Tokens {
    QColor panel; // toolbar, sidebar and window zones of a glass background
    QColor card; // cards zone of a glass background
    QColor text;
    QColor secondary;
    QColor window;
    QColor auroraBase; // base of the aurora background
    QColor stroke; // hairline border of a glass background
    QColor highlight; // top highlight of the card designs
    QColor separator;
};

QColor accent();
QColor accent2();
QColor accent3();
const Tokens &light();
const Tokens &dark();
const Tokens &tokens(GlassScheme scheme);

} // namespace GlassPalette
