/*
 * Gives fields their colours through the palette and their outline through one shared proxy style.
 * The style function sets both; follow adds an event filter that calls it again with the scheme
 * then in force. While painting, framed line edits have their panel replaced, whereas spin boxes
 * and combo boxes are first drawn by the base style; both ways end in drawEdge, which adds the
 * outline and, when focused, the ring.
 */
#include "Velmora/ui/Field.h"

#include "Velmora/draw/FocusRing.h"
#include "Velmora/draw/Shapes.h"
#include "Velmora/look/Look.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/Focus.h"
#include "Velmora/ui/SystemColors.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QWidget>

namespace {

// Draws the edge of a field over what the platform's style drew: the platform's own frame is a
// shade of the window colour and all but vanishes on the look's backgrounds.
class FieldStyle final : public QProxyStyle
{
public:
    static FieldStyle *shared()
    {
        static QPointer<FieldStyle> style;
        // The application owns the style, since QWidget::setStyle takes no ownership. The QPointer
        // turns null once the style is destroyed with it, and the next call then builds a new one.
        if (!style) {
            style = new FieldStyle;
            style->setParent(qApp);
        }
        return style;
    }

    void drawPrimitive(
        PrimitiveElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const override
    {
        const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
        // A line edit inside a spin box or editable combo box has its frame off, so its line width
        // is 0 and it falls through to the base style; the outer control draws the single edge.
        if (element == PE_PanelLineEdit && frame && frame->lineWidth > 0) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->fillPath(
                VLKit::continuousRect(QRectF(option->rect), VLField::radius), option->palette.brush(QPalette::Base));
            painter->restore();
            drawEdge(option, painter, widget);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
        const QWidget *widget) const override
    {
        // The base style paints first, as it would otherwise cover the edge.
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if (control == CC_SpinBox || control == CC_ComboBox)
            drawEdge(option, painter, widget);
    }

private:
    FieldStyle()
        : QProxyStyle(nullptr)
    { }

    static void drawEdge(const QStyleOption *option, QPainter *painter, const QWidget *widget)
    {
        // A style may be asked to draw without a widget; there is then no tree to look up, so the
        // desktop's scheme decides.
        const bool dark = widget ? VLEnvironment::isDark(widget) : VLEnvironment::systemDark();
        const QRectF area(option->rect);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The outline takes its radius from the inset shape, while the focus ring below is given
        // the full area and radius.
        const VLKit::InsetShape edge = VLKit::strokeInside(area, VLField::radius, 1);
        painter->setPen(QPen(VLField::edge(dark), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(VLKit::continuousRect(edge.rect, edge.radius));
        // A spin box's or menu's focus sits on the line edit inside it.
        if (widget
            && (widget->hasFocus() || (widget->focusProxy() && widget->focusProxy()->hasFocus())
                || widget->isAncestorOf(QApplication::focusWidget())))
            VLKit::paintFocusRing(*painter, area, VLField::radius, Look::accentColor().resolve(dark));
        painter->restore();
    }
};

} // namespace

namespace VLField {

QColor edge(bool dark)
{
    return VLSystemColor::primary(dark, dark ? 0.42 : 0.45);
}

void style(QWidget *field, bool dark)
{
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Look::raisedColor().resolve(dark));
    palette.setColor(QPalette::Button, Look::raisedColor().resolve(dark));
    palette.setColor(QPalette::Text, Look::textColor().resolve(dark));
    palette.setColor(QPalette::ButtonText, Look::textColor().resolve(dark));
    palette.setColor(QPalette::WindowText, Look::textColor().resolve(dark));
    palette.setColor(QPalette::PlaceholderText, Look::dimColor().resolve(dark));
    palette.setColor(QPalette::Window, Look::surfaceColor().resolve(dark));
    palette.setColor(QPalette::Highlight, Look::fillColor().resolve(dark));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    field->setPalette(palette);
    // Setting a style polishes the widget again, so this is skipped when the shared one is already
    // in place; followed fields come through here on every Show.
    if (field->style() != FieldStyle::shared())
        field->setStyle(FieldStyle::shared());
}

void follow(QWidget *field)
{
    // Lives as the field's child, so it ends with the field.
    class Follower final : public QObject
    {
    public:
        using QObject::QObject;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            // The field may have moved under another host while hidden, so Show looks the scheme
            // up again.
            if (event->type() == QEvent::Show || event->type() == VLEnvironment::changeEvent()) {
                auto *widget = static_cast<QWidget *>(watched);
                style(widget, VLEnvironment::isDark(widget));
            }
            return false;
        }
    };
    // Each call installs one more filter, so one call per field is enough.
    field->installEventFilter(new Follower(field));
    style(field, VLEnvironment::isDark(field));
}

} // namespace VLField
