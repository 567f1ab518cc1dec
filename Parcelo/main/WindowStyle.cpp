/*
 * Translates roles such as caption, warning or small button into fonts, colours and button styles,
 * so that the views name a role and not a value. Status colours take two steps: statusFor()
 * reduces a dot or a check's level to a status, and status() finds its colour in the kit's tokens.
 * Small buttons use a style defined here, which takes its measures from the same kit metrics as
 * the regular one and scales them down.
 */
#include "Parcelo/main/WindowStyle.h"

#include "Velmora/look/Look.h"
#include "Velmora/look/Tokens.h"
#include "Velmora/ui/Buttons.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/KitGeometry.h"
#include "Velmora/ui/SymbolIcons.h"
#include "Velmora/ui/SystemColors.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace {

// The secondary style at the small control size: the same fill and edge around a smaller label.
class SmallBorderedStyle final : public VLButtonStyle
{
public:
    // One instance serves all small buttons, because a widget does not take ownership of the style
    // it is given. It is made on first use, and the guarded pointer turns null if it is ever
    // deleted, so the next call makes a new one.
    static SmallBorderedStyle *shared()
    {
        static QPointer<SmallBorderedStyle> style;
        if (!style)
            style = new SmallBorderedStyle;
        return style;
    }

protected:
    QFont font() const override { return Look::shared().font(11, QFont::Medium); }
    QSizeF padding() const override
    {
        const Look &look = Look::shared();
        // Measured for the unpressed button whatever its state, so that a press cannot change its
        // size. The width is scaled by two thirds and the height by half: paddings of 12 and 6
        // become 8 and 3.
        const auto metrics = VLKit::secondaryButton(look.density(), look.radiusScale(), look.contrast(), false);
        // Two thirds of the regular padding, as a small control is to a regular one.
        return { metrics.padX * 2 / 3, metrics.padY / 2 };
    }
    void paintBackground(QPainter &painter, const QRectF &rect, bool pressed, bool dark) const override
    {
        const Look &look = Look::shared();
        const auto metrics = VLKit::secondaryButton(look.density(), look.radiusScale(), look.contrast(), pressed);
        // Half the height is the upper limit, where the ends become round. A kit radius of 10 on a
        // button 14 high gives min(8, 7) = 7.
        const qreal radius = std::min(metrics.radius * 0.8, rect.height() / 2);
        QColor raised = Look::raisedColor().resolve(dark);
        raised.setAlphaF(float(metrics.backgroundOpacity));
        painter.fillPath(VLKit::continuousRect(rect, radius), raised);
        // A pen draws to both sides of its path, so the edge gets a rectangle and radius of its
        // own instead of following the outline of the fill.
        const auto edge = VLKit::strokeInside(rect, radius, 1);
        painter.strokePath(VLKit::continuousRect(edge.rect, edge.radius),
            QPen(VLSystemColor::primary(dark, metrics.borderOpacity), 1));
    }
    QColor labelColor(const QWidget *, bool dark) const override { return VLSystemColor::label(dark); }
    qreal opacity(bool) const override { return 1; }
};

} // namespace

void WindowStyle::bordered(QAbstractButton *button, ControlSize size)
{
    if (size == ControlSize::small)
        button->setStyle(SmallBorderedStyle::shared());
    else
        VLSecondaryButtonStyle::apply(button);
}

// The size is in pixels, so it does not vary with the screen's logical DPI as a point size would.
// No family is set, which leaves the application's default.
QFont WindowStyle::font(int pixelSize, QFont::Weight weight)
{
    QFont f;
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

QFont WindowStyle::font(Text style)
{
    switch (style) {
    case Text::callout:
        return font(12, QFont::Normal);
    case Text::caption:
        return font(10, QFont::Normal);
    case Text::caption2:
        return font(10, QFont::Medium);
    case Text::headline:
        return font(13, QFont::DemiBold);
    }
    // Reached only by a value outside the enumeration, which gets a plain 13-pixel font.
    return font(13, QFont::Normal);
}

const VLLiveColor &WindowStyle::status(Status status)
{
    const VLStatusColors &colors = VLTokens::status();
    switch (status) {
    case Status::good:
        return colors.good;
    case Status::warn:
        return colors.warn;
    case Status::bad:
        return colors.bad;
    case Status::idle:
        break;
    }
    return colors.idle;
}

WindowStyle::Status WindowStyle::statusFor(AirDropState::Dot dot)
{
    switch (dot) {
    case AirDropState::Dot::red:
        return Status::bad;
    case AirDropState::Dot::yellow:
        return Status::warn;
    case AirDropState::Dot::green:
        return Status::good;
    default:
        return Status::idle;
    }
}

WindowStyle::Status WindowStyle::statusFor(Level level)
{
    switch (level) {
    case Level::ok:
        return Status::good;
    case Level::warn:
        return Status::warn;
    case Level::bad:
        return Status::bad;
    case Level::unknown:
        break;
    }
    return Status::idle;
}

bool WindowStyle::dark(const QWidget *widget)
{
    return VLEnvironment::isDark(widget);
}

QPixmap WindowStyle::symbol(const QString &name, qreal pointSize, const QColor &color, const QWidget *widget)
{
    // Without a widget the image is drawn for a double-density screen, and a ratio below 1 is
    // raised to 1. Colour and scale are fixed in the pixmap, so a caller has to ask again when the
    // scheme or the screen changes.
    const qreal scale = widget ? widget->devicePixelRatioF() : 2;
    return QPixmap::fromImage(VLSymbolIcons::image(name, pointSize, color, std::nullopt, std::max<qreal>(scale, 1)));
}
