/*
 * Paints push buttons as accent-filled rounded rectangles and manages the glow behind them. polish
 * attaches a drop shadow, an event filter and signal connections to a button, and unpolish takes
 * them off again. From then on the look, enabled and pressed changes reach updateGlow, while
 * painting goes through drawControl into an image that applyState recolours when needed. Both
 * paths take their colours from stateColor, and shape serves painting as well as hit testing. The
 * style keeps no data about a button, so one instance can serve many.
 */
#include "OrlinGlass/AccentButtonStyle.h"

#include "OrlinGlass/GlassLook.h"
#include "Velmora/draw/Shapes.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

namespace {

constexpr qreal cornerRadius = 11;
constexpr int paddingX = 16;
constexpr int paddingY = 8;

// Brightness moves every channel by the same amount; saturation mixes with the colour's luminance.
QColor adjusted(const QColor &c, double brightness, double saturation)
{
    // The weights are the Rec. 709 luminance weights. With saturation 0.2, pure red has luminance
    // 0.2126 and becomes about 0.37 in red and 0.17 in green and blue, a greyish red of the same
    // luminance. Clamping keeps a brightness shift within the range fromRgbF accepts.
    const double luminance = 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
    const auto channel
        = [&](double v) { return float(std::clamp(luminance + (v - luminance) * saturation + brightness, 0.0, 1.0)); };
    return QColor::fromRgbF(channel(c.redF()), channel(c.greenF()), channel(c.blueF()), c.alphaF());
}

// Takes the font by value, so the caller's font stays as it was. Applying it twice gives the same
// result, which lets measuring and drawing call it on a font polish has already changed.
QFont semibold(QFont font)
{
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

AccentButtonStyle::AccentButtonStyle() = default;

AccentButtonStyle *AccentButtonStyle::accent()
{
    // Created on first use and kept for the life of the process. QWidget::setStyle takes no
    // ownership, so destroying a button leaves the style alive for the others.
    static auto *style = new AccentButtonStyle;
    return style;
}

QList<QColor> AccentButtonStyle::fillColors()
{
    return { GlassPalette::accent2(), GlassPalette::accent3(), GlassLook::shared().accent() };
}

QColor AccentButtonStyle::stateColor(const QColor &color, bool enabled, bool pressed)
{
    // White drops to 0.92 in each channel while pressed. A disabled colour keeps a fifth of its
    // distance from grey, and alpha passes through unchanged in every state.
    return adjusted(color, pressed ? -0.08 : 0, enabled ? 1 : 0.2);
}

QPainterPath AccentButtonStyle::shape(const QRectF &rect)
{
    return VLKit::continuousRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius);
}

void AccentButtonStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    auto *button = qobject_cast<QAbstractButton *>(widget);
    if (!button)
        return;
    button->setFont(semibold(button->font()));
    button->setCursor(Qt::PointingHandCursor);
    // The button takes ownership of the effect. It has to be in place before updateGlow runs
    // below, since that returns early when it finds no drop shadow.
    button->setGraphicsEffect(new QGraphicsDropShadowEffect(button));
    button->installEventFilter(this);
    // The button is the context object, so the connection ends with it and the lambda cannot run
    // on a destroyed button.
    connect(&GlassLook::shared(), &GlassLook::changed, button, [button] {
        updateGlow(button);
        button->update();
    });
    // The glow darkens with the rest of the button while it is held down.
    connect(button, &QAbstractButton::pressed, this, [button] { updateGlow(button); });
    connect(button, &QAbstractButton::released, this, [button] { updateGlow(button); });
    updateGlow(button);
}

void AccentButtonStyle::unpolish(QWidget *widget)
{
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        button->removeEventFilter(this);
        // Setting a null effect also deletes the one installed by polish.
        button->setGraphicsEffect(nullptr);
        disconnect(&GlassLook::shared(), nullptr, button, nullptr);
        // The press and release lambdas were connected with the style as context, so they are
        // found by naming the style as receiver. Without this, polishing the same button again
        // would stack a second pair.
        disconnect(button, nullptr, this, nullptr);
    }
    QProxyStyle::unpolish(widget);
}

bool AccentButtonStyle::eventFilter(QObject *watched, QEvent *event)
{
    // The base style watches other objects too: only the buttons this style polished are handled.
    auto *button = qobject_cast<QAbstractButton *>(watched);
    if (!button || button->style() != this)
        return QProxyStyle::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // The second press of a quick pair arrives as a double click instead of a press, so both types
    // need the same hit test.
    case QEvent::MouseButtonDblClick: {
        // Only the rounded rectangle takes clicks: a press in a corner outside it is not the button's.
        const QPointF at = static_cast<QMouseEvent *>(event)->position();
        if (!shape(QRectF(button->rect())).contains(at)) {
            // Returning true keeps the press from the button, and accepting it keeps Qt from
            // passing it on to the parent widget.
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::EnabledChange:
        updateGlow(button);
        break;
    default:
        break;
    }
    return QProxyStyle::eventFilter(watched, event);
}

void AccentButtonStyle::updateGlow(QWidget *widget)
{
    auto *effect = qobject_cast<QGraphicsDropShadowEffect *>(widget->graphicsEffect());
    if (!effect)
        return;
    const auto *button = qobject_cast<const QAbstractButton *>(widget);
    // QAbstractButton sets its down state before it emits pressed and clears it before released,
    // so isDown is already current when those signals lead here.
    QColor glow = stateColor(GlassLook::shared().accent(), widget->isEnabled(), button && button->isDown());
    glow.setAlphaF(widget->isEnabled() ? 0.38f : 0.0f);
    effect->setColor(glow);
    effect->setBlurRadius(VLKit::shadowBlur(10));
    effect->setOffset(0, 4);
    effect->setEnabled(widget->isEnabled());
}

void AccentButtonStyle::drawControl(
    ControlElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    // CE_PushButton covers bevel and label together. Handling it whole means the base style draws
    // neither; other elements, or an option of another type, go to the base unchanged.
    if (element != CE_PushButton || !button) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const bool enabled = option->state & State_Enabled;
    // A checked button carries State_On and is painted like a held one.
    const bool pressed = option->state & (State_Sunken | State_On);
    // The button is drawn whole into an image first, so that pressing and disabling change the
    // label and the border as much as the fill.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1;
    // The image is sized in device pixels: a 100 by 36 button at ratio 2 gets 200 by 72. Setting
    // the same ratio on the image lets the code below draw in logical units and keeps the final
    // drawImage at the button's size.
    QImage image(option->rect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The image starts at its own origin, while the option's rectangle may lie elsewhere, so its
    // top left corner is moved to 0, 0.
    p.translate(-option->rect.topLeft());
    const QPainterPath outline = shape(QRectF(option->rect));
    QLinearGradient fill(option->rect.topLeft(), option->rect.topRight());
    const QList<QColor> colors = fillColors();
    // Spreads the stops evenly from 0 to 1: three colours land at 0, 0.5 and 1. The division needs
    // at least two colours in the list.
    for (int i = 0; i < colors.size(); ++i)
        fill.setColorAt(qreal(i) / (colors.size() - 1), colors[i]);
    p.fillPath(outline, fill);
    const auto edge = VLKit::strokeInside(QRectF(option->rect), cornerRadius, 1);
    p.strokePath(VLKit::continuousRect(edge.rect, edge.radius), QPen(QColor::fromRgbF(1, 1, 1, 0.22f), 1));
    drawLabel(p, *button, widget);
    // Painting must end before applyState writes to the image's pixels directly.
    p.end();
    if (pressed || !enabled)
        applyState(image, enabled, pressed);
    painter->drawImage(option->rect.topLeft(), image);
}

// Recolours each visible pixel through stateColor. The image must be in a premultiplied 32-bit
// format, since rows are read as QRgb and converted on that assumption.
void AccentButtonStyle::applyState(QImage &image, bool enabled, bool pressed)
{
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(line[x]);
            if (alpha == 0)
                continue;
            // The colour maths needs the straight colour; on premultiplied values a half
            // transparent edge pixel would count as darker than it is. Multiplying by alpha again
            // afterwards keeps every channel within the limit the format requires, and the
            // unchanged alpha keeps the edges smooth.
            const QColor plain = QColor::fromRgba(qUnpremultiply(line[x]));
            line[x] = qPremultiply(stateColor(plain, enabled, pressed).rgba());
        }
    }
}

void AccentButtonStyle::drawLabel(QPainter &painter, const QStyleOptionButton &button, const QWidget *widget)
{
    const bool enabled = button.state & State_Enabled;
    painter.setPen(Qt::white);
    painter.setFont(semibold(widget ? widget->font() : painter.font()));
    QRect label = button.rect.adjusted(paddingX, paddingY, -paddingX, -paddingY);
    if (!button.icon.isNull()) {
        const QPixmap icon = button.icon.pixmap(button.iconSize, enabled ? QIcon::Normal : QIcon::Disabled);
        // Icon, gap and text are centred as one group. With an icon width of 16, text 50 wide and
        // a label rectangle 120 wide, the group is 72 wide, starts 24 in, and the text starts at
        // 46. The gap of 6 is left out of the sum when there is no text, so a lone icon sits in
        // the middle.
        const int width
            = icon.width() + (button.text.isEmpty() ? 0 : 6) + painter.fontMetrics().horizontalAdvance(button.text);
        const int left = label.left() + (label.width() - width) / 2;
        painter.drawPixmap(left, label.top() + (label.height() - icon.height()) / 2, icon);
        label.setLeft(left + icon.width() + 6);
        painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, button.text);
    } else {
        painter.drawText(label, Qt::AlignCenter | Qt::TextShowMnemonic, button.text);
    }
}

// Measures the text and icon itself and ignores the size passed in. The font, gap and padding must
// match drawLabel or the label no longer fits: text 60 wide with a 16 wide icon gives 60 + 16 + 6
// + 32 = 114.
QSize AccentButtonStyle::sizeFromContents(
    ContentsType type, const QStyleOption *option, const QSize &size, const QWidget *widget) const
{
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (type != CT_PushButton || !button)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    const QFontMetrics metrics(semibold(widget ? widget->font() : QFont()));
    int width = metrics.horizontalAdvance(button->text);
    int height = metrics.height();
    if (!button->icon.isNull()) {
        width += button->iconSize.width() + (button->text.isEmpty() ? 0 : 6);
        height = std::max(height, button->iconSize.height());
    }
    return { width + 2 * paddingX, height + 2 * paddingY };
}
