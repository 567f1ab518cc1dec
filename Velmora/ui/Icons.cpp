/*
 * Colours symbols and pictures with the look's accent and shows them in a widget of fixed size.
 * The free functions take the scheme as an argument; the widget finds its scheme as it paints and
 * calls one of them each time, so no coloured image is kept between paints.
 */
#include "Velmora/ui/Icons.h"

#include "Velmora/look/Look.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/KitGeometry.h"
#include "Velmora/ui/KitImage.h"
#include "Velmora/ui/SymbolIcons.h"

#include <QPainter>

#include <cmath>

QImage vlIcon(const QString &symbol, qreal pointSize, bool dark, qreal scale)
{
    return VLSymbolIcons::image(symbol, pointSize, Look::accentColor().resolve(dark), std::nullopt, scale);
}

QImage vlToned(const QImage &picture, bool dark)
{
    QImage toned = VLKitImage::toned(picture, Look::accentColor().resolve(dark));
    // The ratio decides the logical size the view fits: 40 pixels at ratio 2 count as 20.
    toned.setDevicePixelRatio(picture.devicePixelRatio());
    return toned;
}

VLIconView::VLIconView(const QString &symbol, qreal pointSize, QWidget *parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_pointSize(pointSize)
{
    setObjectName(QStringLiteral("vlIcon"));
    const QSizeF s = VLSymbolIcons::size(symbol, pointSize);
    m_size = QSize(int(std::ceil(s.width())), int(std::ceil(s.height())));
    setFixedSize(m_size);
    vlFollowLook(this);
}

VLIconView::VLIconView(const QImage &picture, const QSize &size, QWidget *parent)
    : QWidget(parent)
    , m_picture(picture)
    , m_size(size)
{
    setObjectName(QStringLiteral("vlToned"));
    setFixedSize(m_size);
    vlFollowLook(this);
}

QSize VLIconView::sizeHint() const
{
    return m_size;
}

void VLIconView::paintEvent(QPaintEvent *)
{
    const bool dark = VLEnvironment::isDark(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Only the picture constructor leaves the symbol unset, so an empty symbol selects the
    // picture. Constructing the view with an empty symbol would therefore tone a null image and
    // draw nothing.
    const QImage image
        = m_symbol.isEmpty() ? vlToned(m_picture, dark) : vlIcon(m_symbol, m_pointSize, dark, devicePixelRatioF());
    if (image.isNull())
        return;
    const QSizeF logical = QSizeF(image.size()) / image.devicePixelRatio();
    painter.drawImage(VLKit::aspectFit(logical, QRectF(rect())), image);
}
