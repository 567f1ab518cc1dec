#pragma once

#include <QColor>
#include <QImage>
#include <QSizeF>

#include <optional>

// Measures of a menu-bar icon, in points, and the drawing of an icon image from a glyph and an
// optional status dot. Images carry a device pixel ratio: their size in points is
// QImage::deviceIndependentSize().
namespace VLBarIconStyle {

inline constexpr qreal height = 16;
inline constexpr qreal symbolPoint = 13;
inline constexpr QSizeF symbolMax { 16, 14 };
inline constexpr qreal width = 21; // a status-item image with a dot
inline constexpr qreal dotDiameter = 5.5;
inline constexpr qreal dotInset = 0.5;

// The glyph (scaled to fit 16 × 14, at most 1.6 times) in the label colour, followed on the
// right by the dot when one is given. Not a template image: the colours are kept.
QImage image(const QImage &glyph, std::optional<QColor> dot, const QColor &label, qreal scale = 2);

// The point size `image` gives for a glyph of this size.
QSizeF imageSize(QSizeF glyph, bool dot);

// Keeps a status-item image at the bar's height: an image whose height is off 16 by more than
// half a point, and which is at most 2.5 times as wide as high, is resized to 16 high (width in
// proportion, to the nearest whole point). Wider images (banners, texts) keep their size.
void fit(std::optional<QImage> &image);
QImage fitted(const QImage &image);

} // namespace VLBarIconStyle
