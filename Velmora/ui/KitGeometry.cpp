/*
 * Computes the kit's measures from plain numbers: lengths and radii scaled by the look, opacities
 * that rise with contrast, signal bars, the snapshot veil and the placing of images. The functions
 * keep no state, so equal arguments give equal results. Scale factors below 0, bar levels out of
 * range and empty sizes are caught here, while contrast is used as given.
 */
#include "Velmora/ui/KitGeometry.h"

#include "Velmora/look/VLRGB.h"

#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>

namespace VLKit {

qreal corner(qreal base, double radiusScale)
{
    return base * std::max(0.0, radiusScale);
}

qreal space(qreal base, double density)
{
    return base * std::max(0.0, density);
}

PanelFillStyle panelFill(double contrast, bool dark)
{
    PanelFillStyle s;
    s.borderOpacity = contrast * 0.3 + (dark ? 0.12 : 0.10);
    s.borderWidth = contrast + 1;
    // Stays half a pixel less than the border's width at any contrast: at contrast 1 the border is
    // 2 wide and the inset 1.5.
    s.highlightInset = contrast + 0.5;
    s.highlightWidth = 1;
    s.highlightTop = dark ? 0.22 : 0.9;
    s.highlightBottom = dark ? 0.04 : 0.25;
    return s;
}

ButtonMetrics primaryButton(double density, double radiusScale, bool pressed)
{
    ButtonMetrics s;
    s.padX = space(16, density);
    s.padY = space(9, density);
    s.radius = corner(10, radiusScale);
    s.opacity = pressed ? 0.75 : 1;
    s.shadowRadius = pressed ? 2 : 8;
    s.shadowOpacity = 0.35;
    s.shadowOffsetY = 3;
    return s;
}

ButtonMetrics secondaryButton(double density, double radiusScale, double contrast, bool pressed)
{
    ButtonMetrics s;
    s.padX = space(12, density);
    s.padY = space(8, density);
    s.radius = corner(10, radiusScale);
    s.backgroundOpacity = pressed ? 1 : 0.62;
    s.borderOpacity = contrast * 0.3 + 0.1;
    return s;
}

qreal chipOpacity(double contrast)
{
    return contrast * 0.08 + 0.12;
}

int litBars(int level)
{
    return std::clamp(level, 0, signalBarCount);
}

bool barLit(int index, int level)
{
    return index >= 0 && index < litBars(level);
}

QSizeF barSize(int index)
{
    return { 4, 5 + 3.0 * index };
}

QSizeF signalBarsSize()
{
    // Four bars of 4 and three gaps of 2 make 22 wide; the last bar sets the height, 5 + 3 × 3 =
    // 14.
    return { signalBarCount * barSize(0).width() + (signalBarCount - 1) * barSpacing,
        barSize(signalBarCount - 1).height() };
}

Wall wall(const QString &word)
{
    if (word == u"white")
        return Wall::White;
    if (word == u"black")
        return Wall::Black;
    return Wall::Gradient;
}

Veil snapshotVeil(bool dark)
{
    const VLRGB A = VLRGB::fromHex(dark ? u"#221E1C" : u"#898786");
    const VLRGB B = VLRGB::fromHex(dark ? u"#B5B4B2" : u"#F3F0EF");
    const std::array<double, 3> ca { A.r, A.g, A.b };
    const std::array<double, 3> cb { B.r, B.g, B.b };
    std::array<double, 3> a {};
    std::array<double, 3> c {};
    for (int k = 0; k < 3; ++k) {
        // Over black the veil shows c × a = A, over white c × a + 1 − a = B; subtracting gives a =
        // A − B + 1. Dark red: A is 34/255 and B 181/255, so a = 108/255, about 0.42, and c =
        // 34/108, about 0.31.
        a[k] = ca[k] - cb[k] + 1;
        c[k] = a[k] > 0 ? ca[k] / a[k] : 0;
    }
    return { c[0], c[1], c[2], a[0] };
}

QColor Veil::color() const
{
    return QColor::fromRgbF(float(std::clamp(r, 0.0, 1.0)), float(std::clamp(g, 0.0, 1.0)),
        float(std::clamp(b, 0.0, 1.0)), float(std::clamp(a, 0.0, 1.0)));
}

QRectF aspectFillSource(const QSizeF &image, const QSizeF &area)
{
    if (image.isEmpty() || area.isEmpty())
        return {};
    // The larger ratio covers both sides: a 200 × 100 image over 100 × 100 has scale 1, so its
    // middle 100 columns show, from x = 50.
    const qreal scale = std::max(area.width() / image.width(), area.height() / image.height());
    const QSizeF shown(area.width() / scale, area.height() / scale);
    return { (image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2, shown.width(),
        shown.height() };
}

QRectF aspectFit(const QSizeF &image, const QRectF &box)
{
    if (image.isEmpty() || box.isEmpty())
        return {};
    // The smaller ratio keeps both sides inside: 200 × 100 in a 100 × 100 box becomes 100 × 50,
    // with 25 free above and below.
    const qreal scale = std::min(box.width() / image.width(), box.height() / image.height());
    const QSizeF size = image * scale;
    return { box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(), size.height() };
}

} // namespace VLKit
