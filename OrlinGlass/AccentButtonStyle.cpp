#include "OrlinGlass/AccentButtonStyle.h"

#include "OrlinGlass/GlassLook.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLinearGradient>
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
    const double luminance = 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
    const auto channel
        = [&](double v) { return float(std::clamp(luminance + (v - luminance) * saturation + brightness, 0.0, 1.0)); };
    return QColor::fromRgbF(channel(c.redF()), channel(c.greenF()), channel(c.blueF()), c.alphaF());
}

QFont semibold(QFont font)
{
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

AccentButtonStyle::AccentButtonStyle() = default;

AccentButtonStyle *AccentButtonStyle::accent()
{
    static auto *style = new AccentButtonStyle;
    return style;
}

QList<QColor> AccentButtonStyle::fillColors(bool enabled, bool pressed)
{
    const double brightness = pressed ? -0.08 : 0;
    const double saturation = enabled ? 1 : 0.2;
    QList<QColor> colors;
    for (const QColor &c : { GlassPalette::accent2(), GlassPalette::accent3(), GlassLook::shared().accent() })
        colors << adjusted(c, brightness, saturation);
    return colors;
}

void AccentButtonStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    auto *button = qobject_cast<QAbstractButton *>(widget);
    if (!button)
        return;
    button->setFont(semibold(button->font()));
    button->setCursor(Qt::PointingHandCursor);
    button->setGraphicsEffect(new QGraphicsDropShadowEffect(button));
    button->installEventFilter(this);
    connect(&GlassLook::shared(), &GlassLook::changed, button, [button] {
        updateGlow(button);
        button->update();
    });
    updateGlow(button);
}

void AccentButtonStyle::unpolish(QWidget *widget)
{
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        button->removeEventFilter(this);
        button->setGraphicsEffect(nullptr);
        disconnect(&GlassLook::shared(), nullptr, button, nullptr);
    }
    QProxyStyle::unpolish(widget);
}

bool AccentButtonStyle::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        updateGlow(static_cast<QWidget *>(watched));
    return QProxyStyle::eventFilter(watched, event);
}

void AccentButtonStyle::updateGlow(QWidget *widget)
{
    auto *effect = qobject_cast<QGraphicsDropShadowEffect *>(widget->graphicsEffect());
    if (!effect)
        return;
    QColor glow = GlassLook::shared().accent();
    glow.setAlphaF(widget->isEnabled() ? 0.38f : 0.0f);
    effect->setColor(glow);
    effect->setBlurRadius(10);
    effect->setOffset(0, 4);
    effect->setEnabled(widget->isEnabled());
}

void AccentButtonStyle::drawControl(
    ControlElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (element != CE_PushButton || !button) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const bool enabled = option->state & State_Enabled;
    const bool pressed = option->state & (State_Sunken | State_On);
    const QRectF area = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(area, cornerRadius, cornerRadius);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(area.topLeft(), area.topRight());
    const QList<QColor> colors = fillColors(enabled, pressed);
    for (int i = 0; i < colors.size(); ++i)
        fill.setColorAt(qreal(i) / (colors.size() - 1), colors[i]);
    painter->fillPath(shape, fill);
    painter->strokePath(shape, QPen(QColor::fromRgbF(1, 1, 1, 0.22f), 1));

    painter->setPen(Qt::white);
    painter->setFont(semibold(widget ? widget->font() : painter->font()));
    QRect label = option->rect.adjusted(paddingX, paddingY, -paddingX, -paddingY);
    if (!button->icon.isNull()) {
        const QPixmap icon = button->icon.pixmap(button->iconSize, enabled ? QIcon::Normal : QIcon::Disabled);
        const int width
            = icon.width() + (button->text.isEmpty() ? 0 : 6) + painter->fontMetrics().horizontalAdvance(button->text);
        const int left = label.left() + (label.width() - width) / 2;
        painter->drawPixmap(left, label.top() + (label.height() - icon.height()) / 2, icon);
        label.setLeft(left + icon.width() + 6);
        painter->drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, button->text);
    } else {
        painter->drawText(label, Qt::AlignCenter | Qt::TextShowMnemonic, button->text);
    }
    painter->restore();
}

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
