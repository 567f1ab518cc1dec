/*
 * Fills a path with a two-colour gradient chosen by kind and dark mode.
 */
#include "Velmora/draw/Material.h"

#include <QLinearGradient>
#include <QPainter>

namespace VLMaterial {

namespace {

QColor withKind(QColor c, Kind kind)
{
    // The colours come in fully opaque; the other kind keeps them so, and nothing beneath shows
    // through.
    if (kind == Kind::thin)
        c.setAlphaF(0.35f);
    return c;
}

} // namespace

QColor top(Kind kind, bool dark)
{
    return withKind(dark ? QColor(0x2C, 0x2B, 0x2E) : QColor(0xEE, 0xEC, 0xEE), kind);
}

QColor bottom(Kind kind, bool dark)
{
    return withKind(dark ? QColor(0x22, 0x21, 0x24) : QColor(0xE2, 0xE0, 0xE3), kind);
}

void paint(QPainter &painter, const QPainterPath &path, Kind kind, bool dark)
{
    const QRectF bounds = path.boundingRect();
    // Both ends share one x, so the colour changes only with height.
    QLinearGradient sheen(bounds.topLeft(), bounds.bottomLeft());
    sheen.setColorAt(0, top(kind, dark));
    sheen.setColorAt(1, bottom(kind, dark));
    painter.fillPath(path, sheen);
}

} // namespace VLMaterial
