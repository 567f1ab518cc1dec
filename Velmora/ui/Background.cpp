/*
 * Paints what lies behind a window's content, from the bottom up: material or drawn desktop,
 * backdrop picture, palette colour, tint. VLBackground::paintEvent() sends the layers straight to
 * the widget or, for rounded corners, through an image that then serves as a brush. The desktop
 * and the picture are costly because of their blurs, so they are kept as images under a string key
 * and drawn again only when the key changes. VLSnapshotDesktop keeps its own image in the same
 * way, and both get the desktop from vlSnapshotDesktopImage().
 */
#include "Velmora/ui/Background.h"

#include "Velmora/draw/Material.h"
#include "Velmora/look/Look.h"
#include "Velmora/look/PaletteBox.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/KitGeometry.h"
#include "Velmora/ui/KitImage.h"
#include "Velmora/ui/SystemColors.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

void vlPaintMaterial(QPainter &painter, const QRectF &rect, bool dark)
{
    QPainterPath area;
    area.addRect(rect);
    VLMaterial::paint(painter, area, VLMaterial::Kind::behindWindow, dark);
}

VLVisualEffect::VLVisualEffect(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("vlVisualEffect"));
    vlFollowLook(this);
}

void VLVisualEffect::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    vlPaintMaterial(painter, QRectF(rect()), VLEnvironment::isDark(this));
}

namespace {

// A soft blob: a circle in a frame of `frame` width and the full height, moved by `offset`,
// blurred with deviation `blur` into transparency (the blur is not opaque at the edges).
void paintBlob(
    QPainter &painter, const QSizeF &size, qreal frame, QPointF offset, const QColor &color, qreal blur, qreal scale)
{
    // The circle takes the smaller of frame width and height. In a 1000 × 600 area, a frame of 500
    // moved by (550, -60) gives a diameter of 500 centred at (800, 240).
    const qreal d = std::min(frame, size.height());
    const QPointF centre(frame / 2 + offset.x(), size.height() / 2 + offset.y());
    // Three deviations hold nearly all of a Gaussian blur, so the blob fades out before the layer
    // ends; less room would show a square cut. A blur of 40 needs 120 on each side.
    const qreal margin = 3 * blur;
    // Drawn with room around it for the blur to fade out, then laid over the wall.
    QImage layer(QSize(int(std::ceil((d + 2 * margin) * scale)), int(std::ceil((d + 2 * margin) * scale))),
        QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so it must be cleared before anything is blended into
    // it.
    layer.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the layer before the
        // blur reads it.
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(margin, margin, d, d));
    }
    // The layer is in device pixels, so the deviation is scaled too: 40 at scale 2 becomes 80.
    layer = VLKitImage::blurred(layer, blur * scale);
    const QRectF target(centre.x() - d / 2 - margin, centre.y() - d / 2 - margin, d + 2 * margin, d + 2 * margin);
    painter.drawImage(target, layer);
}

} // namespace

// The size is in logical units and the result has size times scale pixels. An empty size gives a
// null image, which callers must accept.
QImage vlSnapshotDesktopImage(const QSize &size, const QString &wall, bool dark, qreal scale)
{
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    // Set before the painter opens, so that all drawing below is in logical units: an 800 × 600
    // area at scale 2 covers 1600 × 1200 pixels.
    image.setDevicePixelRatio(scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area(QPointF(0, 0), QSizeF(size));
    switch (VLKit::wall(wall)) {
    case VLKit::Wall::White:
        painter.fillRect(area, Qt::white);
        break;
    case VLKit::Wall::Black:
        painter.fillRect(area, Qt::black);
        break;
    case VLKit::Wall::Gradient: {
        QLinearGradient g(area.topLeft(), area.bottomRight());
        g.setColorAt(0, VLSystemColor::wallStart());
        g.setColorAt(1, VLSystemColor::wallEnd());
        painter.fillRect(area, g);
        const qreal w = area.width(), h = area.height();
        // Offsets are fractions of the area, so the blobs keep their places at other sizes, while
        // the blur widths of 40 and 50 stay fixed. Parts that fall outside the image are simply
        // cut off.
        paintBlob(painter, area.size(), 0.5 * w, { 0.55 * w, -0.1 * h }, VLSystemColor::wallSun(), 40, scale);
        paintBlob(painter, area.size(), 0.45 * w, { -0.1 * w, 0.55 * h }, VLSystemColor::wallSea(), 50, scale);
        break;
    }
    }
    painter.fillRect(area, VLKit::snapshotVeil(dark).color());
    return image;
}

VLSnapshotDesktop::VLSnapshotDesktop(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("vlSnapshotDesktop"));
    vlFollowLook(this);
}

void VLSnapshotDesktop::paintEvent(QPaintEvent *)
{
    const QString wall = VLEnvironment::snapshotWall(this);
    const bool dark = VLEnvironment::isDark(this);
    const qreal scale = devicePixelRatioF();
    // Size, scale, scheme and wall make up the key, so a repaint with the same four reuses the
    // image, and a change in one of them draws it anew.
    const QString key = QStringLiteral("%1x%2@%3 %4 %5").arg(width()).arg(height()).arg(scale).arg(dark).arg(wall);
    if (key != m_cacheKey) {
        m_cache = vlSnapshotDesktopImage(size(), wall, dark, scale);
        m_cacheKey = key;
    }
    QPainter(this).drawImage(QPointF(0, 0), m_cache);
}

VLBackground::VLBackground(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("vlBackground"));
    vlFollowLook(this);
}

QImage VLBackground::backdropLayer(const QSize &pixels, qreal scale)
{
    const Look &look = Look::shared();
    const QImage picture = look.backdrop();
    // cacheKey() changes with the picture's contents, so a new backdrop is noticed without
    // comparing pixels. Its opacity is not in the key because paintLayers() applies it while
    // drawing.
    const QString key = QStringLiteral("%1 %2x%3 %4")
                            .arg(picture.cacheKey())
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(look.imageBlur());
    if (key == m_backdropKey)
        return m_backdrop;
    // Filled to the area keeping the aspect ratio, cropped to it, then blurred with opaque edges.
    const QRectF source = VLKit::aspectFillSource(QSizeF(picture.size()), QSizeF(pixels));
    QImage framed(pixels, QImage::Format_ARGB32_Premultiplied);
    framed.fill(Qt::transparent);
    {
        QPainter p(&framed);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF(0, 0), QSizeF(pixels)), picture, source);
    }
    m_backdrop = VLKitImage::blurred(framed, look.imageBlur() * scale);
    // Set on the blurred result, because paintLayers() draws it at (0, 0) in logical units and it
    // must cover the widget exactly once.
    m_backdrop.setDevicePixelRatio(scale);
    m_backdropKey = key;
    return m_backdrop;
}

QImage VLBackground::desktopLayer(const QSize &size, const QString &wall, bool dark, qreal scale)
{
    const QString key
        = QStringLiteral("%1x%2@%3 %4 %5").arg(size.width()).arg(size.height()).arg(scale).arg(dark).arg(wall);
    if (key != m_desktopKey) {
        m_desktop = vlSnapshotDesktopImage(size, wall, dark, scale);
        m_desktopKey = key;
    }
    return m_desktop;
}

void VLBackground::setCornerRadius(qreal radius)
{
    radius = std::max<qreal>(0, radius);
    // qFuzzyCompare is relative and fails for tiny differences from 0, the default radius; adding
    // 1 to both sides makes it usable there. An unchanged radius causes no repaint.
    if (qFuzzyCompare(radius + 1, m_cornerRadius + 1))
        return;
    m_cornerRadius = radius;
    update();
}

void VLBackground::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // An empty widget also goes this way, since an image of that size would be null and could not
    // be painted on.
    if (m_cornerRadius <= 0 || size().isEmpty()) {
        paintLayers(painter);
        return;
    }
    // A clip would cut the corners pixel by pixel; the layers are drawn aside and then laid into
    // the rounded shape with a smooth edge.
    const qreal scale = devicePixelRatioF();
    QImage layers(size() * scale, QImage::Format_ARGB32_Premultiplied);
    layers.setDevicePixelRatio(scale);
    layers.fill(Qt::transparent);
    {
        // This painter must end before the image is used as a brush below.
        QPainter aside(&layers);
        paintLayers(aside);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The brush's texture starts at the painter's origin, here the widget's top left corner, so
    // the layers land where direct painting would put them.
    painter.setBrush(layers);
    painter.drawPath(VLKit::continuousRect(QRectF(rect()), m_cornerRadius));
}

void VLBackground::paintLayers(QPainter &painter)
{
    const Look &look = Look::shared();
    const bool dark = VLEnvironment::isDark(this);
    const VLPalette palette = VLPaletteBox::shared().palette(dark);
    const QRectF area(rect());
    // The list describes a single paint, so it starts empty each time.
    m_layers.clear();

    // From 0.999 up, the palette colour laid on below covers the base in practice, so painting it
    // would be wasted. At 0.8, a fifth of what lies beneath still shows.
    if (palette.scrim < 0.999) {
        if (VLEnvironment::snapshot(this)) {
            painter.drawImage(
                QPointF(0, 0), desktopLayer(size(), VLEnvironment::snapshotWall(this), dark, devicePixelRatioF()));
            m_layers << QStringLiteral("snapshot");
        } else {
            vlPaintMaterial(painter, area, dark);
            m_layers << QStringLiteral("material");
        }
    }

    if (!look.backdrop().isNull() && !size().isEmpty()) {
        const qreal scale = devicePixelRatioF();
        painter.setOpacity(look.backdropOpacity());
        painter.drawImage(QPointF(0, 0), backdropLayer(size() * scale, scale));
        // Opacity stays on the painter until changed; without this reset the colour fill would be
        // faded as well.
        painter.setOpacity(1);
        m_layers << QStringLiteral("picture");
    }

    QColor bg = palette.bg.color();
    // The scrim replaces the colour's own alpha. It is clamped because setAlphaF() accepts only 0
    // to 1: a scrim of 1.2 counts as 1.
    bg.setAlphaF(float(std::clamp(palette.scrim, 0.0, 1.0)));
    painter.fillRect(area, bg);
    m_layers << QStringLiteral("colour");

    if (palette.tintOn > 0) {
        const auto [a, b] = look.pair();
        QLinearGradient tint(area.topLeft(), area.bottomRight());
        tint.setColorAt(0, a);
        tint.setColorAt(1, b);
        painter.setOpacity(std::min(1.0, palette.tintOn));
        painter.fillRect(area, tint);
        painter.setOpacity(1);
        m_layers << QStringLiteral("tint");
    }
}
