#pragma once

#include "Velmora/draw/Shapes.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>

// The plain maths behind the view kit: shapes, sizes, opacities and thresholds. Views call these
// and only paint; tests call them directly.
namespace VLKit {

// Look scaling: a corner radius is the base radius × the look's radius scale, a padding or
// spacing the base length × the look's density. Negative factors count as 0.
qreal corner(qreal base, double radiusScale);
qreal space(qreal base, double density);

// The three layers of the panel surface for a look contrast (0 normal … 1 highest) and scheme.
struct PanelFillStyle {
    qreal fillOpacity = 0.62; // surface colour
    qreal borderOpacity = 0; // primary colour
    qreal borderWidth = 1;
    qreal highlightInset = 0.5; // the highlight layer is padded in this much …
    qreal highlightWidth = 1; // … and stroked inside its own edge at this width
    qreal highlightTop = 0; // white, opacity at the top edge …
    qreal highlightBottom = 0; // … and at the bottom edge
};
PanelFillStyle panelFill(double contrast, bool dark);

// Buttons: padding (horizontal, vertical) × density, radius 10 × radius scale; pressing changes
// only the primary button's opacity and shadow.
struct ButtonMetrics {
    qreal padX = 0;
    qreal padY = 0;
    qreal radius = 0;
    qreal opacity = 1; // of the whole button
    qreal shadowRadius = 0; // primary only: blur radius of the fill-coloured shadow
    qreal shadowOpacity = 0;
    qreal shadowOffsetY = 0;
    qreal backgroundOpacity = 1; // secondary only: raised colour
    qreal borderOpacity = 0; // secondary only: primary colour, 1-point border inside the edge
};
ButtonMetrics primaryButton(double density, double radiusScale, bool pressed);
ButtonMetrics secondaryButton(double density, double radiusScale, double contrast, bool pressed);

// A chip's background opacity: contrast × 0.08 + 0.12.
qreal chipOpacity(double contrast);

// Signal bars: four bars, the first `level` of them lit (level clamped to 0…4).
inline constexpr int signalBarCount = 4;
int litBars(int level);
bool barLit(int index, int level);
QSizeF barSize(int index); // 4 wide, 5 + 3 × index high
inline constexpr qreal barSpacing = 2;
inline constexpr qreal barCorner = 1.5;
inline constexpr qreal unlitBarOpacity = 0.22; // primary colour
QSizeF signalBarsSize(); // the four bars side by side, bottom-aligned

// The snapshot desktop's wall: exactly "white", exactly "black", else the painted gradient.
enum class Wall { White, Black, Gradient };
Wall wall(const QString &word);

// The veil laid over the snapshot wall: a colour and an opacity such that, over black, the veil
// gives A and, over white, B (exact in the red channel; the other channels share its opacity).
// Dark: A "#221E1C", B "#B5B4B2"; light: A "#898786", B "#F3F0EF".
struct Veil {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 0;
    QColor color() const; // the colour with its opacity
};
Veil snapshotVeil(bool dark);

// The part of an image of `image` size that fills `area` while keeping its aspect ratio, centred
// (the rest is cropped). An empty size gives an empty rectangle.
QRectF aspectFillSource(const QSizeF &image, const QSizeF &area);

// Where a picture of `image` size sits when fitted inside `box` keeping its aspect ratio, centred.
QRectF aspectFit(const QSizeF &image, const QRectF &box);

} // namespace VLKit
