/*
 * Blurs and tones images pixel by pixel. A blur runs three box passes each way, which together
 * come close to a Gaussian at a cost per pixel that does not grow with the radius; wide blurs
 * first shrink the picture, then blur it by a proportionally smaller radius and enlarge the
 * result. Blurring works on premultiplied colour and toning on plain colour, and each converts its
 * input itself.
 */
#include "Velmora/ui/KitImage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace VLKitImage {

namespace {

// Three box widths whose repeated box blur approximates a Gaussian of deviation sigma.
std::array<int, 3> boxesFor(double sigma)
{
    constexpr int n = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int wl = int(std::floor(ideal));
    // Boxes need an odd width to have a centre pixel; an even one would shift the picture.
    if (wl % 2 == 0)
        --wl;
    const int wu = wl + 2;
    // Counts how many of the three boxes take the smaller width so that their summed variance
    // comes nearest sigma². For sigma 2 the ideal width is 4.12, so the widths are 3 and 5; the
    // count 1.5 rounds to 2, giving 3, 3, 5.
    const double mIdeal = (12 * sigma * sigma - n * wl * wl - 4 * n * wl - 3 * n) / (-4.0 * wl - 4);
    const int m = int(std::lround(mIdeal));
    std::array<int, 3> sizes {};
    for (int i = 0; i < n; ++i)
        sizes[i] = i < m ? wl : wu;
    return sizes;
}

// One box pass of half-width r along rows (stride 1) or columns, edges clamped.
void boxPass(const std::vector<float> &in, std::vector<float> &out, int w, int h, int r, bool horizontal)
{
    // The input and output must be separate buffers, since the sliding window later drops input
    // pixels whose places in the output are already written.
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    const float scale = 1.0f / float(2 * r + 1);
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) {
            const int c = std::clamp(i, 0, length - 1);
            return horizontal ? (line * w + c) * 4 : (c * w + line) * 4;
        };
        std::array<float, 4> sum {};
        // Fills the window as it would stand one pixel before the line. With r = 1 it holds −2,
        // −1, 0; the first step adds 1 and drops −2, leaving −1, 0, 1 around pixel 0.
        for (int i = -r - 1; i < r; ++i) {
            const int s = at(i);
            for (int k = 0; k < 4; ++k)
                sum[k] += in[s + k];
        }
        for (int i = 0; i < length; ++i) {
            const int add = at(i + r);
            const int drop = at(i - r - 1);
            const int dst = at(i);
            for (int k = 0; k < 4; ++k) {
                sum[k] += in[add + k] - in[drop + k];
                out[dst + k] = sum[k] * scale;
            }
        }
    }
}

QImage blurDirect(const QImage &src, double sigma)
{
    // Premultiplied channels weigh each colour by its alpha, so the hidden colour of transparent
    // pixels does not bleed into their neighbours.
    QImage image = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width(), h = image.height();
    std::vector<float> a(size_t(w) * h * 4), b(a.size());
    for (int y = 0; y < h; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            float *p = &a[(size_t(y) * w + x) * 4];
            p[0] = qRed(line[x]);
            p[1] = qGreen(line[x]);
            p[2] = qBlue(line[x]);
            p[3] = qAlpha(line[x]);
        }
    }
    for (int box : boxesFor(sigma)) {
        const int r = (box - 1) / 2;
        // A box of width 1 changes nothing. Skipping both passes together keeps the latest result
        // in `a`, which is read below.
        if (r <= 0)
            continue;
        boxPass(a, b, w, h, r, true);
        boxPass(b, a, w, h, r, false);
    }
    for (int y = 0; y < h; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float *p = &a[(size_t(y) * w + x) * 4];
            auto c = [](float v) { return std::clamp(int(std::lround(v)), 0, 255); };
            const int alpha = c(p[3]);
            // Rounding could lift a colour above its alpha, which a premultiplied pixel must not
            // have.
            line[x] = qRgba(std::min(c(p[0]), alpha), std::min(c(p[1]), alpha), std::min(c(p[2]), alpha), alpha);
        }
    }
    return image;
}

} // namespace

QImage blurred(const QImage &image, qreal radius)
{
    if (image.isNull() || !(radius > 0))
        return image;
    // Beyond a deviation of 8 pixels the detail lost by blurring a smaller copy is invisible.
    const qreal factor = std::clamp(radius / 8, 1.0, 8.0);
    if (factor <= 1)
        return blurDirect(image, radius);
    // Radius 20 gives factor 2.5 and a blur of 8 on the smaller copy. At least one pixel is kept
    // each way, or a very thin picture would shrink to nothing.
    const QSize small(std::max(1, int(image.width() / factor)), std::max(1, int(image.height() / factor)));
    const QImage reduced = image.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return blurDirect(reduced, radius / factor)
        .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage toned(const QImage &image, const QColor &tone)
{
    if (image.isNull())
        return image;
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    const QColor t = tone.toRgb();
    const float tr = t.redF(), tg = t.greenF(), tb = t.blueF();
    for (int y = 0; y < out.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            // The weights add up to 1, so white becomes the tone itself and black stays black.
            const float grey = (0.2126f * qRed(p) + 0.7152f * qGreen(p) + 0.0722f * qBlue(p));
            line[x] = qRgba(
                int(std::lround(grey * tr)), int(std::lround(grey * tg)), int(std::lround(grey * tb)), qAlpha(p));
        }
    }
    return out;
}

} // namespace VLKitImage
