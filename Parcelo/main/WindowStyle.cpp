#include "Parcelo/main/WindowStyle.h"

#include "Velmora/look/Tokens.h"
#include "Velmora/ui/Environment.h"
#include "Velmora/ui/SymbolIcons.h"

#include <QWidget>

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
    const qreal scale = widget ? widget->devicePixelRatioF() : 2;
    return QPixmap::fromImage(VLSymbolIcons::image(name, pointSize, color, std::nullopt, std::max<qreal>(scale, 1)));
}
