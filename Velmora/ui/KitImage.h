#pragma once

#include <QColor>
#include <QImage>

// Picture maths of the kit: blurs and tones, on images only (no widgets).
namespace VLKitImage {

// A Gaussian blur with standard deviation `radius` pixels whose edges stay opaque: pixels beyond
// the border repeat the border pixel, so an opaque picture never fades in at its sides. A radius
// of 0 or less returns the picture unchanged. Large radii blur a reduced copy and scale it back.
QImage blurred(const QImage &image, qreal radius);

// The picture fully desaturated (Rec. 709 luminance) and then multiplied by `tone`, keeping its
// alpha: a one-colour picture in that tone.
QImage toned(const QImage &image, const QColor &tone);

} // namespace VLKitImage
