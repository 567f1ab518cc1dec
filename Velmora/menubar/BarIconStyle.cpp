/*
 * Composes a menu-bar icon from a glyph and an optional status dot, and brings finished images to
 * the bar's height. Drawing and measuring share one scale function, so `imageSize` predicts the
 * size `image` draws.
 */
#include "Velmora/menubar/BarIconStyle.h"

#include "Velmora/ui/SymbolIcons.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace VLBarIconStyle {

namespace {

// The tighter side decides: 20 × 20 gives min(0.8, 0.7, 1.6) = 0.7, and 8 × 8 stops at 1.6. Sides
// below 1 count as 1, which avoids dividing by zero for an empty glyph.
qreal glyphScale(QSizeF glyph)
{
    return std::min({ symbolMax.width() / std::max<qreal>(glyph.width(), 1),
        symbolMax.height() / std::max<qreal>(glyph.height(), 1), 1.6 });
}

} // namespace

// A 14 × 14 glyph has scale 1, so with a dot the width is 4.5 + 14 + 2 = 20.5, rounded up to 21.
QSizeF imageSize(QSizeF glyph, bool dot)
{
    const qreal s = glyphScale(glyph);
    return { std::ceil((dot ? 4.5 : 0) + s * glyph.width() + 2), height };
}

QImage image(const QImage &glyph, std::optional<QColor> dot, const QColor &label, qreal scale)
{
    const QSizeF glyphPoints = glyph.isNull() ? QSizeF(0, 0) : glyph.deviceIndependentSize();
    const qreal s = glyphScale(glyphPoints);
    const QSizeF drawn = glyphPoints * s;
    const QSizeF points = imageSize(glyphPoints, dot.has_value());

    QImage out = VLSymbolIcons::canvas(points, scale);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    if (!glyph.isNull()) {
        // A tinted copy: only the glyph's own pixels take the label colour.
        QImage tinted = VLSymbolIcons::canvas(drawn, scale);
        QPainter t(&tinted);
        t.setRenderHint(QPainter::SmoothPixmapTransform);
        t.drawImage(QRectF(QPointF(0, 0), drawn), glyph);
        // This mode keeps the alpha already drawn, so soft glyph edges stay soft under the label
        // colour.
        t.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        t.fillRect(QRectF(QPointF(0, 0), drawn), label);
        t.end();
        // Centred vertically: the same from the top as from the bottom.
        p.drawImage(QPointF(1, (height - drawn.height()) / 2), tinted);
    }

    if (dot) {
        // The dot sits 1 point above the bottom edge (measured upwards) and 0.5 from the right.
        const QRectF rect(points.width() - dotDiameter - dotInset, height - 1 - dotDiameter, dotDiameter, dotDiameter);
        p.setPen(Qt::NoPen);
        // A translucent disc 0.8 larger on each side goes down first and remains visible as a rim
        // around the dot.
        p.setBrush(QColor(0, 0, 0, 64));
        p.drawEllipse(rect.adjusted(-0.8, -0.8, 0.8, 0.8));
        p.setBrush(*dot);
        p.drawEllipse(rect);
    }
    return out;
}

QImage fitted(const QImage &image)
{
    if (image.isNull())
        return image;
    const QSizeF size = image.deviceIndependentSize();
    // The zero-height test also protects the division below. A 44 × 22 image is twice as wide as
    // high, so it becomes 32 × 16.
    if (size.height() <= 0 || std::abs(size.height() - height) <= 0.5 || size.width() > 2.5 * size.height())
        return image;
    const qreal width = std::round(size.width() * height / size.height());
    const qreal ratio = image.devicePixelRatio();
    QImage out = image.scaled(QSize(int(std::round(width * ratio)), int(std::round(height * ratio))),
        Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Scaling worked in pixels: at ratio 2 the 32 × 16 result has 64 × 32 of them, and the ratio
    // makes them read as points again.
    out.setDevicePixelRatio(ratio);
    return out;
}

void fit(std::optional<QImage> &image)
{
    if (image)
        *image = fitted(*image);
}

} // namespace VLBarIconStyle
