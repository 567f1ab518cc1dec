/*
 * Draws push buttons in the look through proxy styles shared by many buttons. The base class does
 * the common work: polish() prepares a button and remembers it, sizeFromContents() and
 * drawControl() measure and paint it, and lookChanged() brings the remembered ones up to date. The
 * primary and secondary styles supply what differs, such as font, padding, background and label
 * colour. Because one style object serves many buttons, what belongs to a single button, such as
 * the primary's shadow, is kept on that button.
 */
#include "Velmora/ui/Buttons.h"

#include "Velmora/look/Look.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Focus.h"
#include "Velmora/ui/KitGeometry.h"
#include "Velmora/ui/SystemColors.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QStyleOptionButton>

#include <cmath>

namespace {

constexpr const char *shadowName = "vlButtonShadow";

// Returns the effect only if it carries this file's name, so an effect that someone else put on
// the button is neither restyled nor removed.
QGraphicsDropShadowEffect *shadowOf(const QWidget *w)
{
    auto *fx = qobject_cast<QGraphicsDropShadowEffect *>(w->graphicsEffect());
    return fx && fx->objectName() == QLatin1String(shadowName) ? fx : nullptr;
}

} // namespace

VLButtonStyle::VLButtonStyle()
    : QProxyStyle(nullptr)
{
    // The style lives as long as the application; it follows the look for every button it holds.
    setParent(qApp);
    connect(&Look::shared(), &Look::changed, this, &VLButtonStyle::lookChanged);
}

void VLButtonStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    auto *button = qobject_cast<QAbstractButton *>(widget);
    if (!button)
        return;
    // The list holds QPointers, which turn null when a button is destroyed; such entries are
    // dropped here.
    m_buttons.removeAll(nullptr);
    // A widget can be polished more than once, and a second entry would make lookChanged() handle
    // it twice.
    if (!m_buttons.contains(widget))
        m_buttons << widget;
    button->setFont(font());
    // Must follow the base polish(), which may switch hover on. Nothing here is drawn differently
    // under the pointer, so repaints on entering and leaving would be wasted.
    button->setAttribute(Qt::WA_Hover, false);
    vlPressOnReturn(button);
    restyle(button);
}

void VLButtonStyle::unpolish(QWidget *widget)
{
    m_buttons.removeAll(widget);
    m_buttons.removeAll(nullptr);
    QProxyStyle::unpolish(widget);
}

void VLButtonStyle::lookChanged()
{
    m_buttons.removeAll(nullptr);
    for (const QPointer<QWidget> &w : std::as_const(m_buttons)) {
        auto *button = qobject_cast<QAbstractButton *>(w.data());
        // A button may have been given another style while still listed; its font and effect are
        // then no longer this style's business.
        if (!button || button->style() != this)
            continue;
        button->setFont(font());
        restyle(button);
        // The button caches its size; a style change makes it ask the style again (padding).
        QEvent styleChange(QEvent::StyleChange);
        QCoreApplication::sendEvent(button, &styleChange);
        button->updateGeometry();
        button->update();
    }
}

int VLButtonStyle::styleHint(
    StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *returnData) const
{
    // Buttons take focus by Tab but not by click, so pressing one leaves the focus in the field
    // being edited.
    if (hint == SH_Button_FocusPolicy)
        return Qt::TabFocus;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QSize VLButtonStyle::sizeFromContents(
    ContentsType type, const QStyleOption *option, const QSize &contents, const QWidget *widget) const
{
    if (type != CT_PushButton)
        return QProxyStyle::sizeFromContents(type, option, contents, widget);
    // The label's own extent (text and any icon), then the look's padding around it.
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    // Qt allows a style to be asked without a widget; the style's own font is then measured.
    const QFontMetrics fm = widget ? widget->fontMetrics() : QFontMetrics(font());
    QSizeF label(fm.horizontalAdvance(button ? button->text : QString()), fm.height());
    if (button && !button->icon.isNull()) {
        // The gap of 6 between icon and text must match the one in drawControl(). A text 60 × 16
        // with an icon 20 × 20 makes a label of 86 × 20; padding of 12 and 6 then gives a button
        // of 110 × 32.
        label.rwidth() += button->iconSize.width() + (button->text.isEmpty() ? 0 : 6);
        label.setHeight(std::max<qreal>(label.height(), button->iconSize.height()));
    }
    const QSizeF pad = padding();
    // Rounded up, so that fractional padding does not cost the label a pixel.
    return QSize(int(std::ceil(label.width() + 2 * pad.width())), int(std::ceil(label.height() + 2 * pad.height())));
}

void VLButtonStyle::drawControl(
    ControlElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    // The whole button is drawn here, so the base style's separate bevel, label and focus steps do
    // not run for it.
    if (element != CE_PushButton) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (!button)
        return;
    // A checked button counts as pressed and keeps that appearance until it is unchecked.
    const bool pressed = button->state & (State_Sunken | State_On);
    const bool dark = widget ? VLEnvironment::isDark(widget) : VLEnvironment::systemDark();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Holds until restore(), so background, icon, text and focus ring all fade together.
    painter->setOpacity(opacity(pressed));
    paintBackground(*painter, QRectF(option->rect), pressed, dark);

    // The label: icon then text, centred as one.
    painter->setPen(labelColor(widget, dark));
    painter->setFont(widget ? widget->font() : font());
    const QFontMetrics fm = painter->fontMetrics();
    const int textWidth = fm.horizontalAdvance(button->text);
    const bool icon = !button->icon.isNull();
    const int gap = icon && !button->text.isEmpty() ? 6 : 0;
    const int total = textWidth + (icon ? button->iconSize.width() + gap : 0);
    // QRect::center() rounds down, hence the 1. In a rectangle 100 wide starting at 0 the centre
    // is 49, so a label 60 wide starts at 49 - 30 + 1 = 20 and leaves 20 on each side.
    int x = option->rect.center().x() - total / 2 + 1;
    if (icon) {
        // Centred vertically by the same sum: in a height of 32 the centre is 15, so an icon 20
        // high starts at 6 and leaves 6 above and below.
        const QRect at(x, option->rect.center().y() - button->iconSize.height() / 2 + 1, button->iconSize.width(),
            button->iconSize.height());
        button->icon.paint(painter, at);
        x += button->iconSize.width() + gap;
    }
    painter->drawText(QRect(x, option->rect.top(), textWidth + 1, option->rect.height()),
        Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, button->text);
    if (widget) {
        const QRectF area(option->rect);
        // The ring's radius is capped at half the height, beyond which the corners would meet: at
        // most 16 for a button 32 high.
        vlPaintFocus(*painter, widget, area,
            std::min(VLKit::corner(10, Look::shared().radiusScale()), area.height() / 2));
    }
    painter->restore();
}

// Primary

VLPrimaryButtonStyle *VLPrimaryButtonStyle::vlPrimary()
{
    // The style belongs to the application object and is deleted with it; the QPointer then turns
    // null, and the next call builds a new one instead of returning a dangling pointer.
    static QPointer<VLPrimaryButtonStyle> style;
    if (!style)
        style = new VLPrimaryButtonStyle;
    return style;
}

void VLPrimaryButtonStyle::apply(QAbstractButton *button)
{
    button->setStyle(vlPrimary());
}

QFont VLPrimaryButtonStyle::font() const
{
    return Look::shared().font(13, QFont::DemiBold);
}

QSizeF VLPrimaryButtonStyle::padding() const
{
    // Always measured as not pressed, so the button keeps its size while it is held down.
    const auto metrics = VLKit::primaryButton(Look::shared().density(), Look::shared().radiusScale(), false);
    return { metrics.padX, metrics.padY };
}

void VLPrimaryButtonStyle::paintBackground(QPainter &painter, const QRectF &rect, bool pressed, bool dark) const
{
    const Look &look = Look::shared();
    const auto metrics = VLKit::primaryButton(look.density(), look.radiusScale(), pressed);
    QLinearGradient fill(rect.topLeft(), rect.bottomRight());
    fill.setColorAt(0, Look::fillColor().resolve(dark));
    fill.setColorAt(1, Look::fill2Color().resolve(dark));
    painter.fillPath(VLKit::continuousRect(rect, metrics.radius), fill);
}

QColor VLPrimaryButtonStyle::labelColor(const QWidget *, bool) const
{
    return Qt::white;
}

qreal VLPrimaryButtonStyle::opacity(bool pressed) const
{
    // Only the opacity is used, with density and radius scale fixed at 1, so the look's settings
    // for those two have no effect on it.
    return VLKit::primaryButton(1, 1, pressed).opacity;
}

void VLPrimaryButtonStyle::polish(QWidget *widget)
{
    auto *button = qobject_cast<QAbstractButton *>(widget);
    // The check keeps a repeated polish from adding a second effect and a second pair of
    // connections. A foreign effect already on the button is deleted by setGraphicsEffect(), as a
    // widget holds only one.
    if (button && !shadowOf(button)) {
        // The shadow is drawn outside the button's own rectangle, as a glow under it.
        auto *fx = new QGraphicsDropShadowEffect;
        fx->setObjectName(QLatin1String(shadowName));
        button->setGraphicsEffect(fx);
        // The effect is the context object, so both connections vanish with it when unpolish()
        // removes it.
        connect(button, &QAbstractButton::pressed, fx, [this, button] { restyle(button); });
        connect(button, &QAbstractButton::released, fx, [this, button] { restyle(button); });
    }
    // Comes last because the base polish() calls restyle(), which does nothing until the shadow is
    // in place.
    VLButtonStyle::polish(widget);
}

void VLPrimaryButtonStyle::unpolish(QWidget *widget)
{
    // Clearing the effect also deletes it, so only the style's own one is touched.
    if (shadowOf(widget))
        widget->setGraphicsEffect(nullptr);
    VLButtonStyle::unpolish(widget);
}

void VLPrimaryButtonStyle::restyle(QAbstractButton *button) const
{
    QGraphicsDropShadowEffect *fx = shadowOf(button);
    if (!fx)
        return;
    // isDown() is already up to date when the pressed and released signals arrive, so the shadow
    // follows the press at once.
    const auto metrics = VLKit::primaryButton(1, 1, button->isDown());
    QColor c = Look::fillColor().resolve(VLEnvironment::isDark(button));
    c.setAlphaF(float(metrics.shadowOpacity));
    fx->setColor(c);
    // The effect's radius spans the whole blur, about two deviations.
    fx->setBlurRadius(VLKit::shadowBlur(metrics.shadowRadius));
    fx->setOffset(0, metrics.shadowOffsetY);
}

// Secondary

VLSecondaryButtonStyle *VLSecondaryButtonStyle::vlSecondary()
{
    // Shared and rebuilt in the same way as the primary style.
    static QPointer<VLSecondaryButtonStyle> style;
    if (!style)
        style = new VLSecondaryButtonStyle;
    return style;
}

void VLSecondaryButtonStyle::apply(QAbstractButton *button)
{
    button->setStyle(vlSecondary());
}

QFont VLSecondaryButtonStyle::font() const
{
    return Look::shared().font(13, QFont::Medium);
}

QSizeF VLSecondaryButtonStyle::padding() const
{
    const Look &look = Look::shared();
    const auto metrics = VLKit::secondaryButton(look.density(), look.radiusScale(), look.contrast(), false);
    return { metrics.padX, metrics.padY };
}

void VLSecondaryButtonStyle::paintBackground(QPainter &painter, const QRectF &rect, bool pressed, bool dark) const
{
    const Look &look = Look::shared();
    const auto metrics = VLKit::secondaryButton(look.density(), look.radiusScale(), look.contrast(), pressed);
    QColor raised = Look::raisedColor().resolve(dark);
    // The metrics decide how solid the fill is; the colour's own alpha is overwritten.
    raised.setAlphaF(float(metrics.backgroundOpacity));
    painter.fillPath(VLKit::continuousRect(rect, metrics.radius), raised);
    // A pen of width 1 straddles its path, so the path is moved inwards to keep the border within
    // the button's rectangle.
    const auto edge = VLKit::strokeInside(rect, metrics.radius, 1);
    painter.strokePath(
        VLKit::continuousRect(edge.rect, edge.radius), QPen(VLSystemColor::primary(dark, metrics.borderOpacity), 1));
}

QColor VLSecondaryButtonStyle::labelColor(const QWidget *widget, bool dark) const
{
    // The label takes the text colour its surroundings set, as any text does; where none is set,
    // the scheme's own label colour.
    if (widget) {
        const QPalette &own = widget->palette();
        // This is the application's default for this kind of widget. A role that differs from it
        // was set on the button or inherited from a parent, and ButtonText is tried before
        // WindowText. A colour set to the same value as the default goes unnoticed and gives the
        // scheme's label colour.
        const QPalette plain = QApplication::palette(widget);
        for (const QPalette::ColorRole role : { QPalette::ButtonText, QPalette::WindowText }) {
            if (own.color(role) != plain.color(role))
                return own.color(role);
        }
    }
    return VLSystemColor::label(dark);
}
