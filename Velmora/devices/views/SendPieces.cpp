/*
 * Supplies the small parts that the send views share: a tinted capsule button, a symbol button, an
 * online dot, a QR picture, caption fonts, a plain-text label maker and a function that empties a
 * layout. The painted buttons and the dot pick their colours at each paint from the widget's
 * current dark or light look, so they store no finished colour. A capsule works in two modes:
 * without a layout it measures and draws its own title, and with one it leaves size and content to
 * the widgets inside and paints just the shape and the focus mark.
 */
#include "Velmora/devices/views/SendPieces.h"

#include "Velmora/draw/Shapes.h"
#include "Velmora/look/PaletteBox.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Focus.h"
#include "Velmora/ui/KitFonts.h"
#include "Velmora/ui/Label.h"
#include "Velmora/ui/SymbolIcons.h"
#include "Velmora/ui/SystemColors.h"

#include <QEvent>
#include <QFontDatabase>
#include <QLayout>
#include <QPainter>

VLSendCapsule::VLSendCapsule(const QString &title, Tint tint, qreal fill, qreal outline, const QFont &font,
    const QMargins &padding, QWidget *parent)
    : QAbstractButton(parent)
    , m_tint(std::move(tint))
    , m_fill(fill)
    , m_outline(outline)
    , m_padding(padding)
{
    setText(title);
    setFont(font);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Fixed both ways, so a layout gives the capsule exactly its sizeHint() and does not stretch
    // it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    vlPressOnReturn(this);
    vlFollowLook(this);
}

QFont VLSendFonts::caption(QFont::Weight weight)
{
    QFont font = VLKitFonts::system(VLKitFonts::TextStyle::Caption);
    font.setWeight(weight);
    return font;
}

QFont VLSendFonts::caption2(QFont::Weight weight)
{
    QFont font = VLKitFonts::system(VLKitFonts::TextStyle::Caption2);
    font.setWeight(weight);
    return font;
}

// The system's fixed-width face, set to the Caption2 pixel size so that it matches the text beside
// it.
QFont VLSendFonts::caption2Mono()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(VLKitFonts::pixels(VLKitFonts::TextStyle::Caption2));
    return font;
}

VLLabel *vlSendText(const QString &name, const QFont &font, bool wrap, QWidget *parent)
{
    auto *label = new VLLabel({}, parent);
    label->setObjectName(name);
    // Texts may come from tools or be addresses: as plain text, characters such as < and & appear
    // as they are and are not read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(wrap);
    return label;
}

QColor VLSendCapsule::blue(bool dark)
{
    return VLSystemColor::blue(dark);
}

QColor VLSendCapsule::orange(bool dark)
{
    return VLSystemColor::orange(dark);
}

QColor VLSendCapsule::secondary(bool dark)
{
    return VLSystemColor::secondaryLabel(dark);
}

QSize VLSendCapsule::sizeHint() const
{
    // A content layout's margins hold the padding and the point the outline takes.
    if (layout())
        return layout()->sizeHint();
    // The outline's line sits half inside, half outside the shape: one more point on every side.
    const QFontMetrics metrics(font());
    // For a title of 60 × 14 and padding of 7 and 3 this gives 74 × 20, and 76 × 22 with the
    // outline's point on each side.
    return QSize(metrics.horizontalAdvance(text()), metrics.height()).grownBy(m_padding) + QSize(2, 2);
}

void VLSendCapsule::changeEvent(QEvent *event)
{
    // A content layout's widgets draw themselves: they follow the button's enabled state's opacity.
    if (event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}

void VLSendCapsule::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = VLEnvironment::isDark(this);
    qreal opacity = shownOpacity();
    // Pressing multiplies the opacity and does not replace it, so the dimming of the button's
    // state is kept.
    if (isDown())
        opacity *= 0.7;
    p.setOpacity(opacity);
    // Takes off the extra point that sizeHint() added on each side, so the outer half of the
    // outline is not cut at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    VLKit::paintTintedCapsule(p, box, m_tint(dark), m_fill, m_outline);
    if (!layout()) {
        p.setPen(VLSystemColor::label(dark));
        p.setFont(font());
        // One point less than the padding is removed, which leaves the title some slack: in the 74
        // × 20 box, a 60 × 14 title gets 62 × 16.
        p.drawText(box.marginsRemoved(QMarginsF(m_padding) - QMarginsF(1, 1, 1, 1)),
            Qt::AlignCenter | Qt::TextSingleLine, text());
    }
    // The focus mark is drawn at full strength even when the capsule itself is dimmed.
    p.setOpacity(1);
    vlPaintFocus(p, this, box, box.height() / 2);
}

// Empties the layout but keeps it usable for new items. Nested layouts are cleared first, then
// deleted as items; a widget is deleted at once together with its children, so no pointer to a
// removed row may be used afterwards.
void vlSendClear(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QLayout *inner = item->layout())
            vlSendClear(inner);
        delete item->widget();
        delete item;
    }
}

VLSendSymbolButton::VLSendSymbolButton(const QString &symbol, qreal pointSize, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_pointSize(pointSize)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    vlPressOnReturn(this);
    vlFollowLook(this);
}

QSize VLSendSymbolButton::sizeHint() const
{
    const QSizeF glyph = VLSymbolIcons::size(m_symbol, m_pointSize);
    // Rounded up before three points are added on each side: a glyph 10.2 wide gives 11 + 6 = 17.
    return QSize(qCeil(glyph.width()) + 6, qCeil(glyph.height()) + 6);
}

void VLSendSymbolButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = VLEnvironment::isDark(this);
    const QColor ink = VLInk(VLInkLevel::secondary).resolve(dark).value_or(VLSystemColor::secondaryLabel(dark));
    // Disabled wins over pressed: 0.4 when disabled, 0.6 while held down, otherwise 1.
    p.setOpacity(isEnabled() ? (isDown() ? 0.6 : 1.0) : 0.4);
    // Rendered for the screen's pixel ratio but drawn below at its logical size, which keeps it
    // sharp on dense screens.
    const QImage glyph = VLSymbolIcons::image(m_symbol, m_pointSize, ink, std::nullopt, devicePixelRatioF());
    const QSizeF size = VLSymbolIcons::size(m_symbol, m_pointSize);
    const QPointF at((width() - size.width()) / 2, (height() - size.height()) / 2);
    p.drawImage(QRectF(at, size), glyph);
    p.setOpacity(1);
    vlPaintFocus(p, this, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4);
}

VLSendDot::VLSendDot(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(6, 6);
    vlFollowLook(this);
}

void VLSendDot::setOnline(bool online)
{
    // An unchanged state causes no repaint.
    if (m_online == online)
        return;
    m_online = online;
    update();
}

void VLSendDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = VLEnvironment::isDark(this);
    QColor color = m_online ? VLSystemColor::green(dark) : VLSystemColor::gray(dark);
    if (!m_online)
        color.setAlphaF(0.6f);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(0, 0, 6, 6));
}

VLSendQr::VLSendQr(const QImage &image, QWidget *parent)
    : QWidget(parent)
    , m_image(image)
{
    setFixedSize(100, 100);
}

void VLSendQr::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The plate is white in the dark look too, so the code keeps a light border around it.
    p.fillPath(VLKit::continuousRect(QRectF(rect()), 6), Qt::white);
    // Modules stay square: no smoothing when stretched.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Four points of margin on each side of 92 fill the fixed 100. The image is stretched to this
    // square whatever its own size: one 23 pixels wide is drawn at 4 points per pixel.
    p.drawImage(QRectF(4, 4, 92, 92), m_image);
}
